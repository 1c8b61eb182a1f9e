// The analysis window's view of the editor's form.
#pragma once

#include "analysis/anedlink.h"

#include <memory>
#include <string>

namespace kx {

class TEditorForm;
class TAnalyseLink;

std::unique_ptr<TAnEditorSeam> MakeEditorSeam(TEditorForm* form);
// The editor's factory of its analysis window: created at the editor's first
// show, owned by it, with the program's folder (empty: the running
// program's) for the package programs and the scheme file.
TAnalyseLink* CreateAnalyseWindow(TEditorForm* editor, const std::string& programFolder = "");

}  // namespace kx
