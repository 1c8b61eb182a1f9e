#include "foundations/bytetext_gui.h"
#include "foundations/msgsink_gui.h"
#include "platform/textutil.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace kx {
namespace {

constexpr const char* kHolderProperty = "kxTextHolder";
constexpr const char* kHolderWhyProperty = "kxTextHolderWhy";
// Why a window that names no holder of its own refuses the character: its
// names and texts end in files or settings.
constexpr const char* kBytesWhy =
    "Names and texts here are kept as single-byte (Latin-1) text, which has no such character: type it "
    "otherwise (such as \"EUR\" for \"\u20ac\") or leave it out.";

struct PlainForm {
  char16_t typographic;
  const char* plain;
};
// Typographic forms that word processors put in for the plain ones.
constexpr PlainForm kPlainForms[] = {
    {u'\u2212', "-"}, {u'\u2013', "-"},  {u'\u2014', "-"},  {u'\u201C', "\""}, {u'\u201D', "\""},
    {u'\u201E', "\""}, {u'\u2018', "'"}, {u'\u2019', "'"}, {u'\u2026', "..."},
};

const char* PlainFormOf(QChar c) {
  for (const PlainForm& p : kPlainForms)
    if (c.unicode() == p.typographic) return p.plain;
  return nullptr;
}

bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

// The characters outside one byte, whole (a surrogate pair stays together),
// and with controls the control characters, which no line holds.
QStringList Unholdable(const QString& text, bool controls = false) {
  QStringList out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (controls && IsControl(text[i])) {
      const std::string name = FirstControlCharName(std::string(1, static_cast<char>(text[i].unicode())));
      const QString named = QStringLiteral("the control character ") + QString::fromLatin1(name.c_str());
      if (!out.contains(named)) out << named;
      continue;
    }
    if (text[i].unicode() <= 0xFF) continue;
    QString ch(text[i]);
    if (text[i].isHighSurrogate() && i + 1 < text.size()) ch += text[++i];
    if (!out.contains(ch)) out << ch;
  }
  return out;
}

QString HoldMessage(const QString& text, bool controls, const QString& holder, const QString& why);
void Refuse(QWidget* w, const QString& text, bool controls);

// Collects the refusals of one widget until its box shows.
class TRefusal : public QObject {
 public:
  TRefusal(QObject* parent, QWidget* w) : QObject(parent), w_(w) { setObjectName("kxRefusal"); }
  void Add(const QString& text, bool controls) {
    const bool first = pending_.isEmpty();
    pending_ += text;
    controls_ = controls_ || controls;
    if (first) QTimer::singleShot(0, this, [this] { Show(); });
  }

 private:
  void Show() {
    const QString text = pending_;
    const bool controls = controls_;
    pending_.clear();
    controls_ = false;
    if (text.isEmpty()) return;
    // A control that still holds the mouse (a press or a drag whose release it
    // never saw) would take every click meant for the box.
    if (QWidget* g = QWidget::mouseGrabber()) g->releaseMouse();
    if (QWidget* g = QWidget::keyboardGrabber()) g->releaseKeyboard();
    // The holder of the text that the window or one of its owners names.
    QString holder, why;
    for (QWidget* p = w_; p != nullptr && holder.isEmpty(); p = p->parentWidget()) {
      holder = p->property(kHolderProperty).toString();
      why = p->property(kHolderWhyProperty).toString();
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), HoldMessage(text, controls, holder, why),
                    QMessageBox::Ok, w_ ? w_->window() : BoxOwner());
    if (why.isEmpty()) box.setInformativeText(QString::fromUtf8(kBytesWhy));
    box.exec();
  }
  QPointer<QWidget> w_;
  QString pending_;
  bool controls_ = false;
};

class TByteTextValidator : public QValidator {
 public:
  TByteTextValidator(QWidget* owner, const QValidator* inner)
      : QValidator(owner), owner_(owner), inner_(inner) {}
  State validate(QString& input, int& pos) const override {
    // A line holds no control character either (a tab or an escape pasted
    // from elsewhere), which its file or picture could not carry.
    if (!CanHoldText(input) || std::any_of(input.begin(), input.end(), IsControl)) {
      Refuse(owner_, input, true);
      return Invalid;
    }
    return inner_ ? inner_->validate(input, pos) : Acceptable;
  }
  void fixup(QString& input) const override {
    if (inner_) inner_->fixup(input);
  }

 private:
  QWidget* owner_;
  QPointer<const QValidator> inner_;
};

bool HoldsText(const QMimeData* m) { return !m || !m->hasText() || CanHoldText(m->text()); }

}  // namespace

QString BytesText(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string TextBytes(const QString& text) { return text.toLatin1().toStdString(); }

QString EditorText(const QPlainTextEdit* editor) {
  if (editor == nullptr) return {};
  // The document's own plain text makes every no-break space (byte A0, a
  // letter of a UTF-8 text read as Latin-1) a blank; only the marks between
  // lines and frames are line breaks.
  QString text = editor->document()->toRawText();
  for (QChar& c : text)
    switch (c.unicode()) {
      case 0xfdd0:
      case 0xfdd1:
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
        c = QLatin1Char('\n');
        break;
      default:
        break;
    }
  return text;
}

bool CanHoldText(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

QString CannotHoldMessage(const QString& text, const QString& holder, const QString& why) {
  return HoldMessage(text, false, holder, why);
}

namespace {

QString HoldMessage(const QString& text, bool controls, const QString& holder, const QString& why) {
  const QStringList chars = Unholdable(text, controls);
  QStringList named, plain;
  for (const QString& c : chars) {
    if (c.size() > 2) {  // a control character, named in words
      named << c;
      continue;
    }
    named << "\"" + c + "\"";
    if (const char* p = PlainFormOf(c[0]))
      plain << "\"" + QString::fromLatin1(p) + "\" for \"" + c + "\"";
  }
  QString msg = (holder.isEmpty() ? QStringLiteral("The file") : holder) + " cannot hold: " + named.join(", ");
  if (!plain.isEmpty()) msg += "; type " + plain.join(", ");
  if (!why.isEmpty()) msg += "\n" + why;
  return msg;
}

void Refuse(QWidget* w, const QString& text, bool controls) {
  if (!w) w = BoxOwner();
  QObject* owner = w ? static_cast<QObject*>(w) : QCoreApplication::instance();
  if (!owner) return;
  auto* r = owner->findChild<TRefusal*>("kxRefusal", Qt::FindDirectChildrenOnly);
  if (!r) r = new TRefusal(owner, w);
  r->Add(text, controls);
}

}  // namespace

void SetTextHolder(QWidget* window, const QString& holder, const QString& why) {
  if (window == nullptr) return;
  window->setProperty(kHolderProperty, holder);
  window->setProperty(kHolderWhyProperty, why);
}

void RefuseText(QWidget* w, const QString& text) { Refuse(w, text, false); }

bool AcceptText(QWidget* w, const QString& text) {
  if (CanHoldText(text)) return true;
  RefuseText(w, text);
  return false;
}

void GuardByteText(QLineEdit* edit) {
  if (!edit || dynamic_cast<const TByteTextValidator*>(edit->validator())) return;
  edit->setValidator(new TByteTextValidator(edit, edit->validator()));
}

void GuardByteText(QComboBox* box) {
  if (box && box->lineEdit()) GuardByteText(box->lineEdit());
}

void TByteTextEdit::keyPressEvent(QKeyEvent* e) {
  if (!isReadOnly() && !e->text().isEmpty() && !AcceptText(this, e->text())) {
    e->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

void TByteTextEdit::inputMethodEvent(QInputMethodEvent* e) {
  if (!isReadOnly() && !AcceptText(this, e->commitString())) {
    e->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(e);
}

void TByteTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!HoldsText(source)) {
    RefuseText(this, source->text());
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace kx
