// The text inside files is bytes, shown as Latin-1. A character that those
// bytes cannot hold is refused where it is typed, pasted, dropped or chosen,
// with a message naming it: it never becomes "?" on the way to a file.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <string>
#include <string_view>

class QComboBox;
class QLineEdit;
class QMimeData;
class QWidget;

namespace kx {

QString BytesText(std::string_view bytes);
// The bytes of a text that CanHoldText accepted.
std::string TextBytes(const QString& text);
// The text of a plain-text editor as it stands, lines joined by '\n': the one
// way an editor's text is read (its own toPlainText turns each no-break
// space, byte A0, into a blank).
QString EditorText(const QPlainTextEdit* editor);
bool CanHoldText(const QString& text);
// Names each character that cannot be held, once, and the plain form of the
// typographic ones: The file cannot hold: "–"; type "-" for "–". A holder
// other than the file ("The chart") and a line saying why and what to do
// follow where a window names them.
QString CannotHoldMessage(const QString& text, const QString& holder = QString(), const QString& why = QString());

// What the refusals over window (and the windows and dialogs it owns) call
// the text's holder, with why it holds no such character and what to do: a
// program whose texts are not first of all a file's.
void SetTextHolder(QWidget* window, const QString& holder, const QString& why);

// Shows CannotHoldMessage in a box over w's window (none: the active one) once
// the current event is done; refusals that come before it join the same box.
void RefuseText(QWidget* w, const QString& text);
// False, with the refusal shown, when the text cannot be held.
bool AcceptText(QWidget* w, const QString& text);

// Line edits and editable combo boxes whose text ends in a file or a setting:
// typing, pasting or dropping such a character changes nothing and says why.
void GuardByteText(QLineEdit* edit);
void GuardByteText(QComboBox* box);

// A plain-text editor whose text ends in a file or a setting.
class TByteTextEdit : public QPlainTextEdit {
 public:
  explicit TByteTextEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace kx
