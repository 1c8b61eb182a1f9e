#include "editor/xrefform_gui.h"
#include "foundations/bytetext_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundations/formfont_gui.h"

namespace kx {

int XRefJumpLine = -1;
int XRefFontSize = 0;

namespace {

constexpr int kLinkIndicator = 9;

}  // namespace

TXRefForm::TXRefForm(QWidget* parent) : QDialog(parent) {
  setObjectName("XRefForm");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  XRefJumpLine = -1;
  memo_ = new QsciScintilla(this);
  memo_->setObjectName("SyntaxMemo1");
  memo_->setUtf8(false);
  memo_->setReadOnly(true);
  // 18 pixels, given in points: the text control sizes its styles by points.
  QFont f(kFixedFontName);
  f.setPointSize(std::max(1, static_cast<int>(std::lround(18 * 72.0 / std::max(1, logicalDpiY())))));
  memo_->setFont(FixedPitchFont(f));
  memo_->setEdgeMode(QsciScintilla::EdgeLine);
  memo_->setEdgeColumn(80);
  memo_->setTabWidth(4);
  memo_->setMarginWidth(1, 0);
  memo_->clear();
  memo_->setIndicatorDrawUnder(false, kLinkIndicator);
  memo_->indicatorDefine(QsciScintilla::PlainIndicator, kLinkIndicator);
  memo_->setIndicatorForegroundColor(Qt::red, kLinkIndicator);
  memo_->setIndicatorHoverStyle(QsciScintilla::ThickCompositionIndicator, kLinkIndicator);
  memo_->installEventFilter(this);
  memo_->viewport()->installEventFilter(this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(memo_);
  vScrollWidth_ = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  hScrollHeight_ = vScrollWidth_;

  spin_ = new QWidget(this);
  spin_->setObjectName("FontSpin");
  spin_->setToolTip("Alter font size");
  auto* up = new QToolButton(spin_);
  up->setObjectName("FontUp");
  up->setArrowType(Qt::UpArrow);
  auto* down = new QToolButton(spin_);
  down->setObjectName("FontDown");
  down->setArrowType(Qt::DownArrow);
  auto* sl = new QVBoxLayout(spin_);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(0);
  sl->addWidget(up);
  sl->addWidget(down);
  connect(up, &QToolButton::clicked, this, [this] { SpinFont(1); });
  connect(down, &QToolButton::clicked, this, [this] { SpinFont(-1); });

}

TXRefForm::~TXRefForm() = default;

std::vector<std::pair<int, int>> TXRefForm::Links() const {
  std::vector<std::pair<int, int>> out;
  const std::string t = TextBytes(memo_->text());
  const int size = static_cast<int>(t.size());
  int lineStart = 0;
  while (lineStart < size) {
    int i = lineStart;
    while (i < size && t[i] != '~' && t[i] != '\n') ++i;
    if (i < size && t[i] == '~') {
      int j = i + 1;
      while (j < size && t[j] == '~') ++j;
      int k = j;
      while (k < size && t[k] >= '0' && t[k] <= '9') ++k;
      if (k > j && k < size && t[k] == ':') out.emplace_back(i, k + 1 - i);
    }
    const std::size_t nl = t.find('\n', static_cast<std::size_t>(lineStart));
    if (nl == std::string::npos) break;
    lineStart = static_cast<int>(nl) + 1;
  }
  return out;
}

void TXRefForm::SetText(const std::string& text) {
  memo_->setText(BytesText(text));
  memo_->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kLinkIndicator);
  for (auto [start, len] : Links())
    memo_->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), len);
}

void TXRefForm::SyntaxMemo1HyperlinkClick(const std::string& linkText) {
  std::string s = linkText;
  const auto t = s.find('~');
  if (t != std::string::npos) {
    s.erase(0, t + 1);
    if (!s.empty() && s[0] == '~') s.erase(0, 1);
  }
  const auto colon = s.find(':');
  if (colon == std::string::npos) return;
  s.erase(colon, 1);
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  int n = 0;
  auto [p, ec] = std::from_chars(s.data() + b, s.data() + e, n);
  if (ec != std::errc() || p != s.data() + e || b == e) return;
  XRefJumpLine = n;
  accept();
}

void TXRefForm::SpinFont(int delta) {
  QFont f = memo_->font();
  const int pt = f.pointSize() > 0 ? f.pointSize() : QFontInfo(f).pointSize();
  f.setPointSize(std::max(1, pt + delta));
  memo_->setFont(f);
}

void TXRefForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  memo_->setCursorPosition(2, 0);
  memo_->setFocus();
}

void TXRefForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  spin_->setGeometry(width() * 2 / 3, 0, hScrollHeight_, vScrollWidth_);
  spin_->raise();
}

bool TXRefForm::eventFilter(QObject* obj, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Space) {
      reject();
      return true;
    }
    if (k->key() == Qt::Key_Insert && k->modifiers() & Qt::ControlModifier) {
      memo_->copy();
      return true;
    }
  }
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    reject();
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease && obj == memo_->viewport() &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
    const long pos = memo_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                          static_cast<unsigned long>(p.x()), static_cast<long>(p.y()));
    for (auto [start, len] : Links())
      if (pos >= start && pos < start + len) {
        SyntaxMemo1HyperlinkClick(
            TextBytes(memo_->text()).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(len)));
        return true;
      }
  }
  if (e->type() == QEvent::ContextMenu) return true;
  return QDialog::eventFilter(obj, e);
}

void TXRefForm::done(int r) {
  QFont f = memo_->font();
  XRefFontSize = f.pointSize() > 0 ? f.pointSize() : QFontInfo(f).pointSize();
  QDialog::done(r);
}

}  // namespace kx
