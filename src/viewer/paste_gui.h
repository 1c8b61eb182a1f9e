// The clipboard's plain text for pasting, its bytes read as Latin-1.
#pragma once

#include <string>

class QWidget;

namespace kx {

// A text that the file cannot hold is refused with a box over w (err stays
// empty then): it never reaches the table as "?".
bool GetClipboardText(std::string& text, std::string& err, QWidget* w = nullptr);

}  // namespace kx
