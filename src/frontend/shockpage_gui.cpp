/*
 * Keeps the Shocks page's controls and the composed shock statement in step. BindShocksPage makes
 * the connections: a new variable refills the element and type lists, and a change in any of these
 * or in the value leads to SetShockLineLabel, which composes the statement again. The statement
 * label is the only place the finished line is kept, and AddShockButtonClick copies it from there
 * to the shock list. Lists are filled with their signals blocked, because a signal from a
 * half-filled list would compose from incomplete choices. Entry 0 of the variable list stands for
 * no choice, and the page then returns to its empty state.
 */
#include "frontend/shockpage_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>

#include "foundations/solinfo.h"
#include "frontend/guards.h"
#include "frontend/mainform_gui.h"
#include "frontend/shockpage.h"
#include "frontend/simcheck.h"
#include "frontend/smallwin.h"
#include "frontend/subtuser_gui.h"
#include "hardata/mystrucs.h"
#include "platform/textutil.h"

namespace kx {

namespace {

QString ShockpageL1(const std::string& s) { return BytesText(s); }
std::string FromL1(const QString& s) { return TextBytes(s); }

std::vector<std::string> ShockpageMemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> v;
  // Splitting an empty text gives one empty line, so an empty memo is answered with no lines here.
  if (EditorText(memo).isEmpty()) return v;
  for (const QString& l : EditorText(memo).split(QLatin1Char('\n'))) v.push_back(FromL1(l));
  return v;
}

// The key filter of the value edit.
class ValueKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning false lets the key go on to the edit, true swallows it. Keys without exactly one
  // character, such as the arrows, and characters above 126 are not filtered.
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (ev->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(ev);
    const QString t = k->text();
    if (t.size() != 1 || t[0].unicode() > 126) return false;
    const char c = static_cast<char>(t[0].unicode());
    const char out = FilterShockValueKey(c);
    if (out == c) return false;
    if (out == 0) {
      QApplication::beep();
      return true;
    }
    // The new event goes to the same edit and so passes this filter again. A comma has become a
    // point, which the filter leaves unchanged, so the second pass lets it through and there is no
    // endless loop.
    QKeyEvent replaced(QEvent::KeyPress, k->key(), k->modifiers(), QString(QLatin1Char(out)));
    QApplication::sendEvent(obj, &replaced);
    return true;
  }
};

// 0 means no choice, but a variable whose number was never looked up also carries 0. Callers
// therefore test the list index to learn whether something is chosen.
int ChosenVar(TMainForm& f) {
  if (f.ExoVarComboBox->currentIndex() <= 0) return 0;
  return f.ExoVarComboBox->currentData().toInt();
}

std::string ChosenVarName(TMainForm& f) { return FromL1(f.ExoVarComboBox->currentText()); }

QList<QLabel*> RateLabels(TMainForm& f) {
  return {f.LibShockLabel, f.InitRateLabel, f.FinalRateLabel, f.PerCentPowerLabel};
}

}  // namespace

void FillExoCombo(TMainForm& form) {
  // Without the blocker, clearing and adding would run ExoVarComboBoxChange for passing states. As
  // no signal comes out, the page has to be reset by a separate call to ShockPageInit.
  QSignalBlocker block(form.ExoVarComboBox);
  form.ExoVarComboBox->clear();
  form.ExoVarComboBox->addItem(QStringLiteral("None Selected"), 0);
  for (const auto& [name, number] : form.State.ExoVarList)
    form.ExoVarComboBox->addItem(ShockpageL1(name), number);
  form.ExoVarComboBox->setCurrentIndex(0);
}

// Hides the element lists, the rate labels and the shock entry controls, and leaves one plain type
// in the type list, so that there is a text ComposeShockLine knows.
void ShockPageInit(TMainForm& f) {
  for (int i = 1; i <= 3; ++i) f.ExoDimCombo[static_cast<std::size_t>(i)]->hide();
  for (QLabel* l : RateLabels(f)) l->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{f.ShockElementsLabel, f.ShockValueEdit,
                                                    f.ShockValueLabel, f.ShockTypeLabel,
                                                    f.ShockTypeComboBox})
    w->hide();
  f.ShockLineLabel->clear();
  f.ShockVarDescLabel->clear();
  f.ShockVarSizeLabel->clear();
  // A signal from here would reach SetShockLineLabel, which calls this function again while no
  // variable is chosen.
  QSignalBlocker block(f.ShockTypeComboBox);
  f.ShockTypeComboBox->clear();
  f.ShockTypeComboBox->addItem(QStringLiteral("%change variable"));
  f.ShockTypeComboBox->setCurrentIndex(0);
}

void ExoVarComboBoxChange(TMainForm& f) {
  // All three are hidden first, since a variable with fewer arguments than the last one would
  // otherwise keep a list it does not use.
  for (int i = 1; i <= 3; ++i) f.ExoDimCombo[static_cast<std::size_t>(i)]->hide();
  const int v = ChosenVar(f);
  if (f.ExoVarComboBox->currentIndex() <= 0) {
    SetShockLineLabel(f);
    ShockPageInit(f);
    return;
  }
  TMainState& s = f.State;
  const SolInfoRec& si = s.SolInfo;
  // A variable without a valid number skips this part: it gets no element lists, but its statement
  // can still be composed from the name.
  if (si.NKalVar >= 1 && v >= 1 && v < static_cast<int>(si.SVarData.size())) {
    const TVarRec& r = si.SVarData[static_cast<std::size_t>(v)];
    f.ShockVarDescLabel->setText(ShockpageL1(r.Label));
    std::string dims;
    // The page has three element lists, so arguments beyond the third get none.
    const int nargs = std::min(r.NArgs, 3);
    for (int i = 1; i <= nargs; ++i) {
      QComboBox* c = f.ExoDimCombo[static_cast<std::size_t>(i)];
      QSignalBlocker block(c);
      c->clear();
      const int set = r.ArgSets[static_cast<std::size_t>(i)];
      for (const TElemItem& item : ElementItems(si, set)) c->addItem(ShockpageL1(item.Text), item.ElementNo);
      // A list that is shown counts as an argument of the statement: SetShockLineLabel tells them
      // apart by this state alone.
      c->show();
      c->setCurrentIndex(0);
      if (set >= 1 && set < static_cast<int>(si.SetData.size()) && si.SetData[static_cast<std::size_t>(set)])
        dims += (i > 1 ? "*" : "") + si.SetData[static_cast<std::size_t>(set)]->Name;
    }
    f.ShockVarSizeLabel->setText(ShockpageL1("Dimensions: " + dims));
    f.ShockElementsLabel->setVisible(r.NArgs > 0);
  }
  const std::string name = ChosenVarName(f);
  // The result is not needed, because the mode is read from the page state next. The call must
  // come before the type list is filled, which depends on that mode.
  LoadShockRates(s, name);
  const bool rateMode = s.ShockPage.RateShockMode;
  {
    // Clearing the list with signals on would call SetShockLineLabel with an empty type text,
    // which ComposeShockLine refuses, and that ends the program. The braces release the blocker as
    // soon as the list is complete.
    QSignalBlocker block(f.ShockTypeComboBox);
    f.ShockTypeComboBox->clear();
    for (const auto& t : ShockTypeItems(s.VersionDir, name, rateMode))
      f.ShockTypeComboBox->addItem(ShockpageL1(t));
    f.ShockTypeComboBox->setCurrentIndex(0);
  }
  f.ShockTypeComboBox->setVisible(rateMode);
  f.ShockTypeLabel->setVisible(rateMode);
  f.ShockValueLabel->setText(rateMode ? QStringLiteral("Shock Value")
                                      : QStringLiteral("% Change Shock"));
  // One composition at the end, when the element lists, types and rates all belong to the new
  // variable. It also brings back the value edit that ShockPageInit hid.
  SetShockLineLabel(f);
}

void SetShockLineLabel(TMainForm& f) {
  for (QLabel* l : RateLabels(f)) l->clear();
  if (f.ExoVarComboBox->currentIndex() <= 0) {
    ShockPageInit(f);
    return;
  }
  std::vector<TElemItem> chosen;
  for (int i = 1; i <= 3; ++i) {
    QComboBox* c = f.ExoDimCombo[static_cast<std::size_t>(i)];
    // isHidden tells only of the list's own state. isVisible would also be false while the page
    // itself is not on show, and the arguments would be lost.
    if (c->isHidden()) continue;
    chosen.push_back({FromL1(c->currentText()), c->currentData().toInt()});
  }
  std::string line;
  TShockLabels labels;
  const TShockPageState& p = f.State.ShockPage;
  // Entries go over in argument order, since the lists are shown from the first one on. A refusal
  // means the type list and ComposeShockLine no longer agree on the wording, which is treated as a
  // program error.
  if (!ComposeShockLine(ChosenVarName(f), chosen, FromL1(f.ShockTypeComboBox->currentText()),
                        FromL1(f.ShockValueEdit->text().trimmed()), p.RateShockMode,
                        p.ShockRates.get(), line, labels)) {
    ShowLuskMessage("Program Error:", "Cannot interpret shock type", 0);
    std::exit(1);
  }
  f.LibShockLabel->setText(ShockpageL1(labels.Lib));
  f.InitRateLabel->setText(ShockpageL1(labels.InitRate));
  f.FinalRateLabel->setText(ShockpageL1(labels.FinalRate));
  f.PerCentPowerLabel->setText(ShockpageL1(labels.PerCentPower));
  for (QLabel* l : RateLabels(f)) l->setVisible(labels.RatesShown);
  // A prepared file brings its own values, so the statement does not use the edit and it is
  // hidden.
  f.ShockValueEdit->setVisible(!labels.ValueHidden);
  f.ShockValueLabel->setVisible(!labels.ValueHidden);
  f.ShockLineLabel->setText(ShockpageL1(line));
}

void AddShockButtonClick(TMainForm& f) {
  if (f.ExoVarComboBox->currentIndex() <= 0) {
    ShowLuskMessage("Error:", "You have not selected a variable to shock !", 0);
    return;
  }
  const QString typed = f.ShockValueEdit->text().trimmed();
  // An empty edit counts as 0, the same rule ComposeShockLine follows, so the check and the
  // statement agree.
  const std::string value = typed.isEmpty() ? std::string(1, '0') : FromL1(typed);
  float v = 0;
  std::int32_t code = 0;
  ShortStrToSingle(value, v, code);
  if (code != 0) {
    f.ShockValueEdit->setFocus();
    ShowLuskMessage("Error:", "bad numeric format !", 0);
    return;
  }
  // The label already follows every edit, so its text is the statement for the value just checked.
  f.ShockMemo->appendPlainText(f.ShockLineLabel->text());
  MarkChanged(f.State, "Shocks list");
}

// The hooks live as long as the program and hold a plain pointer to the form, so they must not be
// called after the form is gone. The connections have the form as their context and end with it.
void BindShocksPage(TMainForm& form) {
  TMainForm* w = &form;
  auto& h = ShockPageHooks();
  h.FillExoCombo = [w](TMainState&) { FillExoCombo(*w); };
  h.ShockPageInit = [w](TMainState&) { ShockPageInit(*w); };
  h.ClearClosureModified = [w](TMainState&) { w->ClosureMemo->document()->setModified(false); };
  auto& check = SimCheckHooks();
  // The closure is read from the memo at the time of the call, so unsaved typing is included.
  check.CheckClosure = [w](TMainState& s) { return CheckClosure(s, ShockpageMemoLines(w->ClosureMemo)); };
  check.RefreshShocksPage = [w](TMainState&) {
    FillExoCombo(*w);
    ShockPageInit(*w);
  };
  QObject::connect(form.ExoVarComboBox, qOverload<int>(&QComboBox::currentIndexChanged), w,
                   [w](int) { ExoVarComboBoxChange(*w); });
  for (int i = 1; i <= 3; ++i)
    QObject::connect(form.ExoDimCombo[static_cast<std::size_t>(i)],
                     qOverload<int>(&QComboBox::currentIndexChanged), w,
                     [w](int) { SetShockLineLabel(*w); });
  QObject::connect(form.ShockTypeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), w,
                   [w](int) { SetShockLineLabel(*w); });
  QObject::connect(form.ShockValueEdit, &QLineEdit::textChanged, w,
                   [w](const QString&) { SetShockLineLabel(*w); });
  // The edit is the filter's parent and deletes it.
  form.ShockValueEdit->installEventFilter(new ValueKeyFilter(form.ShockValueEdit));
  QObject::connect(form.AddShockButton, &QPushButton::clicked, w, [w] { AddShockButtonClick(*w); });
  form.RunSubtotalDialog = [](TMainForm& f, std::vector<std::string>& lines) {
    TSubtForm d(&f);
    SetUpSubtForm(d, f.State.SolInfo, ShockpageMemoLines(f.ShockMemo), 94862814);
    // The caller's lines change only when the dialog is accepted.
    if (d.exec() != QDialog::Accepted) return false;
    lines = d.MemoLines();
    return true;
  };
}

}  // namespace kx
