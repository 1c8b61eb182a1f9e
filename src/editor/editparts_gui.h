// What the files of the editor's window share beside its class.
#pragma once

#include <string>

class QsciScintilla;

namespace kx {

// The indicator that marks the translator's messages on a model page.
inline constexpr int kMarkerIndicator = 8;

// A line of a page (0-based) without its line end, as the page's bytes.
std::string MemoLineBytes(QsciScintilla* m, int line);

}  // namespace kx
