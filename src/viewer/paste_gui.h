// The clipboard's plain text for pasting, its bytes read as Latin-1.
#pragma once

#include <string>

namespace kx {

bool GetClipboardText(std::string& text, std::string& err);

}  // namespace kx
