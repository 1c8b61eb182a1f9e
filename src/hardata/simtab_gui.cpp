/*
 * Turns a string table, or one row or column of it, into tab-separated text and hands that to the
 * Qt clipboard, with err carrying the message of whichever step failed.
 */
#include "hardata/simtab_gui.h"
#include "foundations/bytetext_gui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "hardata/simtab.h"

namespace kx {

bool PutTextOnClipboard(const std::string& text, std::string& err) {
  // Qt requires the application object to exist before its clipboard is requested, so this test
  // must come first.
  if (QGuiApplication::instance() == nullptr) {
    err = "Clipboard not available";
    return false;
  }
  QClipboard* cb = QGuiApplication::clipboard();
  if (cb == nullptr) {
    err = "Clipboard not available";
    return false;
  }
  cb->clear();
  cb->setText(BytesText(text));
  return true;
}

bool CopySimTabToClipboard(const SimTab& t, std::int32_t flags, std::string& err) {
  std::string text;
  // && stops at a failed conversion, so the clipboard then keeps its previous contents and err
  // stays the converter's.
  return SimTabAsTabText(t, flags, text, err) && PutTextOnClipboard(text, err);
}

bool CopySimTabRowToClipboard(const SimTab& t, std::int32_t row, std::int32_t flags,
                              std::string& err) {
  std::string text;
  return SimTabRowAsTabText(t, row, flags, text, err) && PutTextOnClipboard(text, err);
}

bool CopySimTabColToClipboard(const SimTab& t, std::int32_t col, std::int32_t flags,
                              std::string& err) {
  std::string text;
  return SimTabColAsTabText(t, col, flags, text, err) && PutTextOnClipboard(text, err);
}

}  // namespace kx
