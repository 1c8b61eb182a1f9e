/*
 * Passes a memo's text through CleanLine line by line, converting each line to bytes and back; a
 * null memo is left alone.
 */
#include "hardata/anutil_gui.h"
#include "foundations/bytetext_gui.h"

#include <QPlainTextEdit>
#include <QStringList>

#include "hardata/anutil.h"

namespace kx {

void CleanMemoLines(QPlainTextEdit* memo) {
  if (memo == nullptr) return;
  QStringList lines = EditorText(memo).split(QLatin1Char('\n'));
  for (QString& l : lines) l = BytesText(CleanLine(TextBytes(l)));
  memo->setPlainText(lines.join(QLatin1Char('\n')));
  memo->document()->setModified(false);
}

}  // namespace kx
