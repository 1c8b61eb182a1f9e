/*
 * Shows a modal question with a column of answer buttons, each beside its explanation, and returns
 * the number of the one chosen. ShowVYDialog checks the prompts and splits them into captions and
 * explanations, Build creates and places the widgets, and exec waits for an answer. Answers count
 * from 1, since 0 or less means that none was given; Escape and the close button share one
 * optional answer, which is set after Build and before exec.
 */
#include "hardata/vydialogs_gui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "foundations/msgsink.h"
#include "platform/pathname_gui.h"
#include "foundations/msgsink_gui.h"

namespace kx {

namespace {

// Without a primary screen a size of 1024 by 768 is assumed, so the layout still has something to
// measure against.
QRect VydialogsScreenRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s != nullptr ? s->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

float ClampWidthFraction(float fraction) { return std::clamp(fraction, 0.2f, 0.7f); }

Tvydialog::Tvydialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("vydialog"));
  // CustomizeWindowHint turns off the default title-bar buttons; ShowVYDialog adds the close
  // button only when there is an Escape answer.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // Must be set before Build, which derives its margins, button sizes and text widths from this
  // font.
  setFont(QApplication::font("QMessageBox"));
  setWindowIcon(QApplication::windowIcon());
  MessLabel = new QLabel(this);
  MessLabel->setObjectName(QStringLiteral("MessLabel"));
  MessLabel->setWordWrap(true);
  MessLabel->setTextFormat(Qt::PlainText);
}

// QDialog calls this for the Escape key. Without an Escape answer nothing happens and the dialog
// stays open.
void Tvydialog::reject() {
  if (EscapeAnswer > 0) done(EscapeAnswer);
}

// The frame's close button answers as Escape does; without an Escape
// answer only a button closes the dialog.
void Tvydialog::closeEvent(QCloseEvent* e) {
  // QDialog's own close goes through reject(), which gives the Escape answer
  if (result() > 0 || EscapeAnswer > 0)
    QDialog::closeEvent(e);
  else
    e->ignore();
}

void Tvydialog::Build(const std::string& caption, const std::string& question, int helpContext,
                      float widthFraction, const std::vector<std::string>& captions,
                      const std::vector<std::string>& explanations) {
  helpContext_ = helpContext;
  setWindowTitle(MessageText(caption));
  const QFontMetrics fm(font());
  const int avg = fm.horizontalAdvance(
                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
  const int hm = 2 * avg;
  const int vm = fm.height();
  const int bh = static_cast<int>(std::lround(1.75 * fm.height()));
  const QRect screen = VydialogsScreenRect();
  const int width = static_cast<int>(std::lround(screen.width() * widthFraction));

  std::vector<std::string> caps = captions, texts = explanations;
  // Help goes last and into copies of the lists, so the answers keep their numbers and only the
  // last button can be Help.
  if (helpContext > 0) {
    caps.push_back("Help");
    texts.push_back("View Help topic");
  }
  NumButtons = static_cast<int>(caps.size());

  MessLabel->setText(MessageText(question));
  const int messWidth = width - 2 * hm;
  MessLabel->setGeometry(hm, vm, messWidth, MessLabel->heightForWidth(messWidth));

  int bw = 12;
  for (const std::string& c : caps) bw = std::max(bw, fm.horizontalAdvance(MessageText(c)) + 8);
  const int labelLeft = 2 * hm + bw;
  const int labelWidth = width - labelLeft - hm;

  // QRect::bottom() is top + height - 1, hence the 1 added here.
  int labelTop = MessLabel->geometry().bottom() + 1 + vm;
  int prevButtonTop = -1;
  int bottom = 0;
  for (int k = 0; k < NumButtons; ++k) {
    auto* label = new QLabel(MessageText(texts[static_cast<std::size_t>(k)]), this);
    label->setObjectName(QStringLiteral("Explanation%1").arg(k + 1));
    label->setWordWrap(true);
    const int lh = label->heightForWidth(labelWidth);
    auto* button = new QPushButton(MessageText(caps[static_cast<std::size_t>(k)]), this);
    const bool isHelp = helpContext > 0 && k == NumButtons - 1;
    button->setObjectName(isHelp ? QStringLiteral("HelpButton") : QStringLiteral("Button%1").arg(k + 1));
    int buttonTop = labelTop + lh / 2 - bh / 2;
    // Short explanations would let the buttons crowd each other. With bh = 28, vm = 16 and
    // one-line labels 16 high, a first labelTop of 100 gives a button at 94; the second would land
    // at 129 and is pushed to 138.
    if (prevButtonTop >= 0) buttonTop = std::max(buttonTop, prevButtonTop + bh + vm);
    button->setGeometry(hm, buttonTop, bw, bh);
    // The label is centred again on its button, which may just have been pushed down.
    const int centredTop = buttonTop + bh / 2 - lh / 2 - 1;
    label->setGeometry(labelLeft, centredTop, labelWidth, lh);
    if (isHelp) {
      // Help does not call done, so the question stays open while help is shown.
      connect(button, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
    } else {
      button->setProperty("tag", k + 1);
      connect(button, &QPushButton::clicked, this, [this, k] { done(k + 1); });
    }
    Buttons.push_back(button);
    Labels.push_back(label);
    bottom = std::max(centredTop + lh, buttonTop + bh);
    prevButtonTop = buttonTop;
    labelTop = centredTop + std::max(bh, lh) + vm / 2;
  }
  // The height must be fixed before the move below, which uses it to centre the dialog.
  setFixedSize(width, bottom + vm);
  move(screen.left() + (screen.width() - width) / 2, screen.top() + (screen.height() - this->height()) / 2);
}

int ShowVYDialog(const std::string& caption, const std::string& question, int helpContext,
                 float widthFraction, const std::vector<std::string>& prompts, int escapeAnswer) {
  widthFraction = ClampWidthFraction(widthFraction);
  if (prompts.size() % 2 != 0) {
    ShowMsg(MsgKind::Error, "program error: expected an even number of prompts");
    return -1;
  }
  // The Help button takes one of the places, leaving one answer fewer.
  const std::size_t places = static_cast<std::size_t>(helpContext > 0 ? kMaxVYButtons - 1 : kMaxVYButtons);
  if (prompts.size() / 2 > places) {
    ShowMsg(MsgKind::Error, "program error: more prompts than answer buttons");
    return -1;
  }
  std::vector<std::string> captions, explanations;
  // Prompts alternate: "Yes", "Save it", "No", "Drop it" gives the captions Yes and No with the
  // other two as their explanations.
  for (std::size_t i = 0; i < prompts.size(); ++i) (i % 2 == 0 ? captions : explanations).push_back(prompts[i]);
  Tvydialog dlg(BoxOwner());
  dlg.Build(caption, question, helpContext, widthFraction, captions, explanations);
  // captions does not include Help, so Escape cannot stand for it. A number out of range leaves
  // the dialog without an Escape answer or close button.
  if (escapeAnswer > 0 && static_cast<std::size_t>(escapeAnswer) <= captions.size()) {
    dlg.EscapeAnswer = escapeAnswer;
    dlg.setWindowFlag(Qt::WindowCloseButtonHint, true);
  }
  return dlg.exec();
}

}  // namespace kx
