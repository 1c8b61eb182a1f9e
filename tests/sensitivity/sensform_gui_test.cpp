/*
 * Drives the sensitivity set-up form the way a user does, by picking, ticking, typing and
 * clicking, then checks the messages, labels, shared state and files that result. The input files
 * are put in the work folder first, because the set-up call takes the original shocks or the
 * parameter ties from there. An accepted Add raises VaryCount in the SSA state and extends both
 * sensanal.dat and the memo, so the expected numbers build up from step to step within a test. OK
 * then writes the closing list files. The last test calls the number codes, the word comparison
 * and TSensSetup directly, with no form.
 */
#include "sensitivity/sensform_gui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/mainstate.h"
#include "platform/textutil.h"
#include "sensitivity/ssasolinfo.h"
#include "support/qtenv.h"
#include "support/testutil.h"
#include "sensitivity/sensstate.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::WriteAll;

struct SensFormTest : ::testing::Test {
  testutil::TempFolder dir{"sensform"};
  TMainState st;
  std::vector<MsgRequest> msgs;
  // Declared after msgs so that it is destroyed first: the lambda writes into msgs for as long as
  // the sink is in place.
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  void SetUp() override {
    st.WorkDir = dir.Path();
    ssatest::SmallSolInfo(st);
  }
  std::string W(const std::string& f) { return ReadAll(dir.File(f)); }
  // Goes by the visible text, so a changed order of entries does no harm. A failed ASSERT leaves
  // only this helper, and the calling test runs on with the old choice.
  static void Pick(QComboBox* c, const QString& text) {
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
  }
  // Sends real key events instead of setting the text, so the form's own handling of typed
  // characters is tested too.
  static void Amount(TSensForm& f, const QString& keys) {
    f.ShockValueEdit->clear();
    QTest::keyClicks(f.ShockValueEdit, keys);
  }
};

TEST_F(SensFormTest, ShockChoicesAndFiles) {
  WriteAll(dir.File("ssashk.lis"),
           "! shocks of the simulation\n Shock tms 2 = 1.5 ;\n Shock tms 4 = -2 ;\n"
           " Shock x = 3 ;\n Shock tms 6 = 0.25 ;\n");
  TSensForm f(st);
  ASSERT_TRUE(f.SetUpShocks("Set up Shock sensitivity calculation", dir.File("ULVO.sin")));
  f.show();
  EXPECT_EQ(f.windowTitle(), "Set up Shock sensitivity calculation");
  EXPECT_EQ(f.ShockVarLabel->text(), "Shocks to vary");
  EXPECT_TRUE(f.VaryTypeF->isHidden());  // no "F" for shocks
  EXPECT_FALSE(f.LoadShockFileButton->isVisible());
  EXPECT_EQ(f.ExoVarComboBox->itemText(0), "None Selected");
  // "None Selected" and the four items big, unk, tms and x.
  EXPECT_EQ(f.ExoVarComboBox->count(), 5);

  // Nothing chosen.
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "You have not selected an item to vary !");

  // An item of four arguments and one over a set of unknown elements.
  msgs.clear();
  Pick(f.ExoVarComboBox, "big");
  // The choice alone brings the message, before any click on Add.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_TRUE(f.ExoDimCombo[0]->isHidden());
  Pick(f.ExoVarComboBox, "unk");
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[1].text,
            "Argument number 1 ranges over set HIDDEN.\r\nThe elements of this set are not know so\r\n"
            "Systematic Sensitivity Analysis with respect to variations here is not allowed.");

  // All REG (each its own quantity) by one element of DEST.
  msgs.clear();
  Pick(f.ExoVarComboBox, "tms");
  EXPECT_EQ(f.ShockVarDescLabel->text(), "Import tax");
  EXPECT_EQ(f.ShockVarSizeLabel->text(), "Dimensions: REG*DEST");
  // Two whole-set entries, REG and its subset SUB, then the three elements food, mnfcs and svces.
  ASSERT_EQ(f.ExoDimCombo[0]->count(), 5);
  EXPECT_EQ(f.ExoDimCombo[0]->itemText(0), "All REG");
  EXPECT_EQ(f.ExoDimCombo[0]->itemText(1), "All SUB");
  EXPECT_EQ(f.ExoDimCombo[0]->itemText(2), "food");
  Pick(f.ExoDimCombo[1], "eu");
  f.VaryTypeC->click();
  Amount(f, "1,5x");  // "," becomes ".", "x" is dropped
  EXPECT_EQ(f.ShockValueEdit->text(), "1.5");
  EXPECT_EQ(f.ShockValueLabel->text(), "Amount of variation");
  EXPECT_EQ(f.ShockLineLabel->text(),
            "Vary tms(REG,\"eu\") = 1.5;CII TD\ni.e., Vary shocks between\nS - 1.5 and  S + 1.5\n"
            "where S is original shock value.");
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  EXPECT_TRUE(msgs.empty());
  // With the box unticked each element of REG gets a quantity of its own, so one Add takes the
  // count from 0 to 3.
  EXPECT_EQ(SensState(st).SSA.VaryCount, 3);
  // The first argument runs fastest: eu is the second of DEST and REG has three elements, so
  // (food,eu) is 1 + 1*3 = 4. Components 4 and 6 take their shocks from ssashk.lis, while 5 is not
  // listed there and gets 0.0. The number after C is the quantity's.
  EXPECT_EQ(W("sensanal.dat"),
            " Shock tms 4  * C 1 =  -2  ; tms(\"food\",\"eu\")\n"
            " Shock tms 5  * C 2 = 0.0 ; tms(\"mnfcs\",\"eu\")\n"
            " Shock tms 6  * C 3 =  0.25  ; tms(\"svces\",\"eu\")\n");

  // The same component again.
  Pick(f.ExoDimCombo[0], "food");
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text,
            "tms(\"food\",\"eu\") has already been declared to vary.\r\nNothing added to the list of "
            "those varying.");
  EXPECT_EQ(SensState(st).SSA.VaryCount, 3);

  // The subset, ticked: one quantity shared by its two components.
  msgs.clear();
  Pick(f.ExoDimCombo[0], "All SUB");
  Pick(f.ExoDimCombo[1], "usa");
  f.CheckBox[0]->click();
  f.VaryTypeP->click();
  f.DistUniform->click();
  Amount(f, "10");
  // For a percentage the bounds are factors of S: 1 - 10/100 = 0.900 and 1 + 10/100 = 1.100.
  EXPECT_EQ(f.ShockLineLabel->text(),
            "Vary tms(SUB,\"usa\") = 10;PTI UD\ni.e., Vary shocks between\n 0.900* S  and   1.100* S\n"
            "where S is original shock value.");
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  EXPECT_EQ(SensState(st).SSA.VaryCount, 4);
  // The arrays are indexed by quantity number starting at 1, so the fourth quantity is at 4.
  EXPECT_EQ(SensState(st).SSA.VaryDists[4], 'u');
  EXPECT_EQ(SensState(st).SSA.VaryAmounts[4], 10.0f);

  // A scalar: an empty amount reads as 0 and is refused.
  Pick(f.ExoVarComboBox, "x");
  EXPECT_TRUE(f.ExoDimCombo[0]->isHidden());
  f.ShockValueEdit->clear();
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  // The messages were last cleared before the subset was added, so a count of one also shows that
  // that Add said nothing.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Amount of variation must be a positive number.\r\nPlease change it.");
  EXPECT_EQ(f.ShockValueEdit->text(), "0");
  Amount(f, "4");
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  EXPECT_EQ(SensState(st).SSA.VaryCount, 5);

  const std::string sensanal = W("sensanal.dat");
  // Both components carry P 4, the shared quantity. Component 2 is mnfcs, which is not in SUB, so
  // it is not varied.
  EXPECT_NE(sensanal.find(" Shock tms 1  * P 4 = 0.0 ; tms(\"food\",\"usa\")\n"
                          " Shock tms 3  * P 4 = 0.0 ; tms(\"svces\",\"usa\")\n"),
            std::string::npos);
  EXPECT_NE(sensanal.find(" Shock x 1  * P 5 =  3  ; x\n"), std::string::npos) << sensanal;
  // The type and distribution stay as chosen for the previous item.
  EXPECT_EQ(f.ShockMemo->toPlainText().toStdString(),
            "Vary tms(REG,\"eu\") = 1.5;CII TD\nVary tms(SUB,\"usa\") = 10;PTI UD\nVary x = 4;P UD");
  QImage png = f.grab().toImage();
  png.save(QString(KX_BINARY_DIR) + "/sensform_shocks.png");

  QTest::mouseClick(f.OkBitBtn, Qt::LeftButton);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  // Only the shocks that do not vary are left here: tms 4, tms 6 and x went to sensanal.dat.
  EXPECT_EQ(W("ssacshk.lis"), " Shock tms 2 = 1.5 ;\n");
  EXPECT_EQ(W("ssashkv.lis"),
            "Vary tms(REG,\"eu\") = 1.5;CII TD\nVary tms(SUB,\"usa\") = 10;PTI UD\nVary x = 4;P UD\n");

  // Clear list starts again.
  QTest::mouseClick(f.ClearShocksButton, Qt::LeftButton);
  // The count, the file and the memo have to be reset together, or the next Add would number its
  // quantity out of step with the lines already written.
  EXPECT_EQ(SensState(st).SSA.VaryCount, 0);
  EXPECT_EQ(W("sensanal.dat"), "");
  EXPECT_TRUE(f.ShockMemo->toPlainText().isEmpty());
}

TEST_F(SensFormTest, ParametersWithATieAndFactors) {
  TParTable& p = SensState(st).SSA.SSAParams;
  // Records are numbered from 1, so three parameters need four places and place 0 stays unused.
  p.Pars.resize(4);
  InitRBTree(p.Tree);
  // Fills record k and enters its lower-case name in the tree with k as the value, so that a name
  // leads back to its record. ArgSets also counts from 1.
  auto add = [&](int k, const std::string& name, const std::string& header, bool eligible,
                 std::vector<int> sets) {
    TParRec& r = p.Pars[k];
    r.Name = name;
    r.Description = name + " elasticity";
    r.NArgs = static_cast<int>(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) r.ArgSets[i + 1] = sets[i];
    r.LogicalFile = "ULVOPARM            ";
    r.ReadKind = 'h';
    r.Header = header;
    r.Eligible = eligible;
    RBNode* node = nullptr;
    InsertKeyInRBTree(p.Tree, LowerAscii(name), node);
    node->Value = k;
  };
  add(1, "ESUBT", "ESBT", false, {1});
  add(2, "ESUBD", "ESBD", true, {1});
  add(3, "SIGMA", "SG", true, {});
  p.Count = 3;
  // Ties ESUBT to ESUBD, so varying ESUBD must vary ESUBT by the same quantity.
  WriteAll(dir.File("parsai1.lis"), "ESBT ESUBT * ESBD ESUBD = s ULVOPARM            \n");
  TSensForm f(st);
  ASSERT_TRUE(f.SetUpParameters("Set up Parameter sensitivity calculation", dir.File("x.sin")));
  f.show();
  EXPECT_EQ(f.ShockVarLabel->text(), "Parameters to vary");
  ASSERT_EQ(f.ExoVarComboBox->count(), 3);  // ESUBT is tied, not offered
  EXPECT_EQ(f.ExoVarComboBox->itemText(1), "ESUBD");
  EXPECT_FALSE(f.VaryTypeF->isHidden());

  Pick(f.ExoVarComboBox, "ESUBD");
  f.CheckBox[0]->click();
  f.VaryTypeF->click();
  Amount(f, "1");
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  ASSERT_EQ(msgs.size(), 1u);
  // A factor of 1 would give P/1 and P*1, which is no range at all.
  EXPECT_EQ(msgs[0].text, "Factor must be larger than 1.\r\nPlease change it.");
  Amount(f, "2");
  EXPECT_EQ(f.ShockLineLabel->text(),
            "Vary ESUBD(REG) = 2;FT TD\ni.e., Vary values between\nP/2  and  P*2\n"
            "where P is original parameter value.");
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  EXPECT_EQ(SensState(st).SSA.VaryCount, 1);
  // A factor is kept as its natural logarithm, about 0.693 for 2, which makes P/2 to P*2 an even
  // step either way on the log scale.
  EXPECT_FLOAT_EQ(SensState(st).SSA.VaryAmounts[1], static_cast<float>(std::log(2.0)));
  Pick(f.ExoVarComboBox, "SIGMA");
  f.VaryTypeC->click();
  Amount(f, "0.5");
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  // One quantity, F 1, covers six lines: three components of ESUBD and three of the tied ESUBT.
  // SIGMA therefore gets number 2. The header is padded to four characters, as SG shows, and the
  // logical file keeps its trailing blanks.
  EXPECT_EQ(W("sensanal.dat"),
            " Vary ESUBD 1 \\ 1  * F 1 = h ESBD ULVOPARM             ; ESUBD(\"food\")\n"
            " Vary ESUBD 1 \\ 2  * F 1 = h ESBD ULVOPARM             ; ESUBD(\"mnfcs\")\n"
            " Vary ESUBD 1 \\ 3  * F 1 = h ESBD ULVOPARM             ; ESUBD(\"svces\")\n"
            " Vary ESUBT 1 \\ 1  * F 1 = h ESBT ULVOPARM             ; ESUBT(\"food\")\n"
            " Vary ESUBT 1 \\ 2  * F 1 = h ESBT ULVOPARM             ; ESUBT(\"mnfcs\")\n"
            " Vary ESUBT 1 \\ 3  * F 1 = h ESBT ULVOPARM             ; ESUBT(\"svces\")\n"
            " Vary SIGMA 0 \\ 1  * C 2 = h SG   ULVOPARM             ; SIGMA\n");
  f.grab().toImage().save(QString(KX_BINARY_DIR) + "/sensform_parameters.png");
  QTest::mouseClick(f.OkBitBtn, Qt::LeftButton);
  // The list of unvaried shocks belongs to a shock analysis only; ssashkv.lis is written for both
  // kinds.
  EXPECT_FALSE(std::filesystem::exists(dir.File("ssacshk.lis")));
  EXPECT_EQ(W("ssashkv.lis"), "Vary ESUBD(REG) = 2;FT TD\nVary SIGMA = 0.5;C TD\n");
}

TEST(SensFormData, CodesWordsAndTheQuantityLimit) {
  for (int v : {0, 1, 7, -1, -4}) EXPECT_EQ(ZKObjToInt(ZKIntToObj(v)), v);
  EXPECT_EQ(ZKIntToObj(-4), 7);
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[&](const MsgRequest& r) { msgs.push_back(r); }};
  // A code that stands for no integer is reported and read as 0.
  EXPECT_EQ(ZKObjToInt(-3), 0);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Internal error in ZKObjToInt\r\n[int2 is -3]\r\nPlease tell the suppliers of this code.");
  // Letter case and extra blanks do not count, but the breaks between words do: "x 11" and "x1 1"
  // have the same characters and still differ.
  EXPECT_TRUE(SameWords(" Shock X 11", "shock  x 11 "));
  EXPECT_FALSE(SameWords(" Shock x 11", " Shock x1 1"));
  // Place 0 is unused. Positions 2, 1, 2 in sizes 3, 2, 4 give 2 + (1-1)*3 + (2-1)*3*2 = 8.
  EXPECT_EQ(CompNumber(3, {0, 2, 1, 2}, {0, 3, 2, 4}), 2 + 0 + 6);

  // An addition past 1000 quantities changes nothing.
  testutil::TempFolder dir{"sensmax"};
  TMainState st;
  st.WorkDir = dir.Path();
  ssatest::SmallSolInfo(st);
  WriteAll(dir.File("ssashk.lis"), " Shock x1 1 = 7 ;\n Shock x 11 = 8 ;\n");
  TSensSetup s(st);
  ASSERT_TRUE(s.SetUpShocks(""));
  // The value is the text between "=" and ";" with its blanks, which is why found shocks have two
  // blanks on each side in sensanal.dat and the default 0.0 has one.
  EXPECT_EQ(s.FindOriginalShock(" Shock x 11"), " 8 ");
  EXPECT_EQ(s.FindOriginalShock(" Shock x 1"), "0.0");
  // Set by hand to leave room for a single quantity, without 999 real additions.
  SensState(st).SSA.VaryCount = 999;
  std::string amount = "1", memo;
  const TSensItem& tms = s.Items()[1];
  msgs.clear();
  // The -1 asks for a whole set, unticked, so more than one quantity is needed and the limit is
  // passed. The refusal must come before anything is counted or written, as the next checks show.
  EXPECT_FALSE(s.Add(tms, {-1, 1}, {false, false}, 'C', 't', amount, memo));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(SensState(st).SSA.VaryCount, 999);
  EXPECT_EQ(ReadAll(dir.File("sensanal.dat")), "");
}

}  // namespace

}  // namespace KX_TEST_FILE
