// The analysis window's view of the editor's form.
#pragma once

#include "analysis/anedlink.h"

#include <memory>

namespace kx {

class TEditorForm;

std::unique_ptr<TAnEditorSeam> MakeEditorSeam(TEditorForm* form);

}  // namespace kx
