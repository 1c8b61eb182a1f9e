/*
 * Turns the clipboard's text into bytes for a paste, and fills text only when every check has
 * passed.
 */
#include "viewer/paste_gui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "foundations/bytetext_gui.h"

namespace kx {

bool GetClipboardText(std::string& text, std::string& err, QWidget* w) {
  text.clear();
  err.clear();
  // With no application object, or one without a GUI, the cast gives null, so clipboard() is not
  // asked and the caller gets an error text.
  QClipboard* cb = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                       ? QGuiApplication::clipboard()
                       : nullptr;
  if (cb == nullptr) {
    err = "Cannot read from Clipboard";
    return false;
  }
  const QMimeData* m = cb->mimeData();
  if (m == nullptr || !m->hasText()) {
    err = "Clipboard contains no suitable data";
    return false;
  }
  if (!AcceptText(w, m->text())) return false;
  const std::string b = TextBytes(m->text());
  if (b.empty()) {
    err = "Clipboard is empty";
    return false;
  }
  text = b;
  return true;
}

}  // namespace kx
