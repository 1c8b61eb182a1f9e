// String tables on the clipboard as tab-separated plain text.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

struct SimTab;

// Each replaces the clipboard's contents with the table's text (bytes shown
// as Latin-1). They need a running QGuiApplication; without one they fail
// with "Clipboard not available".
bool CopySimTabToClipboard(const SimTab& t, std::int32_t flags, std::string& err);
bool CopySimTabRowToClipboard(const SimTab& t, std::int32_t row, std::int32_t flags,
                              std::string& err);
bool CopySimTabColToClipboard(const SimTab& t, std::int32_t col, std::int32_t flags,
                              std::string& err);

// Puts text on the clipboard as it is.
bool PutTextOnClipboard(const std::string& text, std::string& err);

}  // namespace kx
