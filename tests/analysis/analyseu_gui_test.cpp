// The analysis window driven as a user would: its start, a load through the
// stand-ins of the package programs, statements evaluated into the viewer,
// the settings file and the close-down; the editor is a recording double.
#include "analysis/analyseu_gui.h"
#include "platform/msgchannel.h"
#include "analysis/aboutan_gui.h"
#include "analysis/andectype_gui.h"
#include "analysis/condval_gui.h"
#include "analysis/anwindow.h"
#include "analysis/savedriver.h"
#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "hardata/harfile.h"
#include "hardata/vydialogs_gui.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/readonly.h"
#include "viewer/orvane1_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
using kx::testutil::ReadAll;
using kx::testutil::WriteAll;
namespace fs = std::filesystem;
using anwin::Fatal;
using anwin::OnModal;

struct SaveRig : anwin::Rig {
  std::vector<std::string> ViewerHeaders() const {
    std::vector<std::string> n;
    const THarData* f = w->Viewer()->Doc().FData;
    if (!f) return n;
    for (std::int32_t i = 1; i <= f->NHeaders; ++i)
      if (f->Headers[static_cast<std::size_t>(i)]) n.push_back(f->Headers[static_cast<std::size_t>(i)]->Name);
    return n;
  }
  const THeadRec* Header(const std::string& name) const {
    const THarData* f = w->Viewer()->Doc().FData;
    for (std::int32_t i = 1; f && i <= f->NHeaders; ++i)
      if (const THeadRec* h = f->Headers[static_cast<std::size_t>(i)].get(); h && h->Name == name) return h;
    return nullptr;
  }
  // Types a statement into the memo and presses Evaluate; the new results header.
  const THeadRec* Evaluate(const std::string& statement) {
    w->ExpressionMemo->setPlainText(QString::fromStdString(statement));
    QTest::mouseClick(w->Parse1Btn, Qt::LeftButton);
    const std::vector<std::string> names = ViewerHeaders();
    return names.empty() || names.back()[0] != 'R' ? nullptr : Header(names.back());
  }
  std::size_t Told(const std::string& part) const {
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
      return m.find(part) != std::string::npos;
    }));
  }
};

// The README's statement whose condition is false in every region.
constexpr const char* kAllFalse = "(all,r,REG: qo(\"food\",r) > 1000000) qo(\"mfg\",r) ;";

void ExpectDefaultInFalseCells(const THeadRec* h, const std::string& what) {
  ASSERT_NE(h, nullptr) << what;
  ASSERT_EQ(h->HeadMat.Flat().size(), 3u) << what;
  for (float v : h->HeadMat.Flat()) EXPECT_EQ(v, DefaultConditionFalseValue) << what;
}

TEST(AnalyseWindow, LoadsASolutionAndEvaluatesIntoTheViewer) {
  SaveRig r;
  WriteAll(r.temp + "/an1.txt", "an1\n");
  TAnalyseF& w = r.Make(r.sl4);
  EXPECT_EQ(w.BaseName, "an2");
  EXPECT_EQ(ReadAll(r.temp + "/an2.txt"), "an2\n");
  EXPECT_EQ(w.windowTitle(), "Dravik");
  EXPECT_FALSE(w.Parse1Btn->isEnabled());
  EXPECT_EQ(w.PleaseWaitLabel->text(), "Please select a Solution file or a CVL file (or Exit)");
  EXPECT_TRUE(w.Viewer()->Doc().Embedded);
  EXPECT_EQ(w.Viewer()->Doc().CallerName, "Dravik");
  ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.Viewer()->isVisible());
  EXPECT_EQ(w.windowTitle().toStdString(), "Dravik - " + r.sl4);
  EXPECT_EQ(w.LoadedSolutionName(), r.sl4);
  EXPECT_EQ(w.SolutionFileLabel->text().toStdString(), "Solution file : " + r.sl4);
  EXPECT_TRUE(w.Parse1Btn->isEnabled());
  EXPECT_EQ(w.Parse1Btn->text(), "&Evaluate Presim");
  EXPECT_TRUE(w.EvaluatePostsimBtn->isEnabled());
  EXPECT_TRUE(w.Menu("View1")->isEnabled());
  EXPECT_FALSE(w.PleaseWaitLabel->isVisible());
  // The engine works on the window's tables.
  EXPECT_EQ(w.Engine.NameValueHeader, w.Names.NameValueHeader);
  EXPECT_EQ(w.Engine.SlInfo, &w.Names.SlInfo);
  EXPECT_EQ(r.ViewerHeaders(), (std::vector<std::string>{"S001"}));
  // The editor: files closed, the model text opened and indexed, colours.
  const auto& c = r.editor->calls;
  ASSERT_TRUE(r.editor->Called("closeall"));
  EXPECT_TRUE(r.editor->Called("open " + w.Names.Files.VldFile));
  EXPECT_TRUE(r.editor->Called("lineinfo"));
  EXPECT_TRUE(r.editor->Called("flash " + r.sl4 + " 1000"));
  EXPECT_TRUE(r.editor->Called("colours kald-an.txt high-an.txt"));
  EXPECT_LT(std::find(c.begin(), c.end(), "closeall"), std::find(c.begin(), c.end(), "open " + w.Names.Files.VldFile));
  EXPECT_NE(std::find(r.editor->colours.begin(), r.editor->colours.end(), "'qo'   _non_alpha_    pt_Endog"),
            r.editor->colours.end());
  EXPECT_EQ(w.SaveMemo1().size(), 4u);
  EXPECT_EQ(w.SaveMemo1()[2], "\"" + r.sl4 + "\" (Dv)!");

  // A statement typed and evaluated: its results and expression headers.
  w.ExpressionMemo->setPlainText("(all,r,REG) SHR(r) * 100 ;");
  QTest::mouseClick(w.Parse1Btn, Qt::LeftButton);
  EXPECT_EQ(r.ViewerHeaders(), (std::vector<std::string>{"S001", "E001", "R001"}))
      << ::testing::PrintToString(r.messages);
  EXPECT_EQ(w.Stmts.ResultsCounter, 1);
  w.resize(1200, 900);
  const QImage shot = w.grab().toImage();
  EXPECT_TRUE(shot.save(QString(KX_BINARY_DIR) + "/analyseu_window.png"));

  // The close-down: "No" saves nothing, clears the run's files, writes the settings.
  w.close();
  EXPECT_TRUE(w.ClosingDown);
  EXPECT_FALSE(fs::exists(r.temp + "/an2.txt"));
  const std::string ini = ReadAll(r.keep + "/dravik.ini");
  EXPECT_NE(ini.find("Solution file=" + r.sl4 + "\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[MRUFiles]\nMRU1=" + fs::path(r.sl4).lexically_normal().string()), std::string::npos)
      << ini;
  EXPECT_TRUE(r.editor->Called("ini write"));
  EXPECT_TRUE(kx::testutil::WaitUntil([&] { return r.editor->Called("closefromanalysis"); }));
}

// The option read from the settings is the one the load obeys: the menu's
// tick and the second model check agree, both ways.
TEST(AnalyseWindow, LinearisedCheckFollowsTheOptionFromTheSettings) {
  for (const bool on : {true, false}) {
    SaveRig r;
    r.env.Set("PEMRICKWA_LEVELS", "3");
    WriteAll(r.data + "/model-lin.vld", "linearised\n");
    WriteAll(r.keep + "/dravik.ini", "[Environment]\nTempDir=" + r.temp +
                                         "\n[Options]\nDravikVersion=294\nLoad Lin VLD File If Are Levels Eq=" +
                                         (on ? "1" : "0") + "\n");
    TAnalyseF& w = r.Make(r.sl4);
    EXPECT_EQ(w.Action("LoadLinVLDFileIfAreLevEq1")->isChecked(), on);
    ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
    EXPECT_EQ(fs::exists(r.temp + "/c1an1-lin.rpt"), on) << on;
    EXPECT_EQ(w.Names.Files.VldFile, r.temp + (on ? "/an1-lin.vld" : "/an1.vld"));
    // Switching it from the menu changes what the next load does.
    w.Action("LoadLinVLDFileIfAreLevEq1")->trigger();
    EXPECT_EQ(w.LoadLinVldOption(), !on);
  }
}

// Saving at the close-down proposes the run's base name in the solution's
// folder, not in the program's.
TEST(AnalyseWindow, CloseDownSaveProposesTheSolutionsFolder) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  EXPECT_EQ(fs::path(w.Viewer()->Saver().ResultsFileName).lexically_normal(),
            fs::path(r.dir.File("an1")).lexically_normal());
  w.ExpressionMemo->setPlainText("gdp ;");
  QTest::mouseClick(w.Parse1Btn, Qt::LeftButton);
  w.CloseDownAnswerHook = [] { return 2; };
  w.SaveDialogHook = [](const std::string&, std::string&) { return false; };
  r.answer = kMbYes;
  std::string folder, name, title;
  OnModal([&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    title = fd->windowTitle().toStdString();
    folder = fd->directory().absolutePath().toStdString();
    name = fd->findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
    fd->reject();
  });
  // Cancel in that dialog: the results were not written, Dravik stays open.
  EXPECT_FALSE(w.close());
  EXPECT_FALSE(w.ClosingDown);
  EXPECT_EQ(title, "Save Dravik calculations as .HAR file");
  EXPECT_EQ(fs::path(folder).lexically_normal(), fs::path(r.dir.Path()).lexically_normal());
  EXPECT_EQ(name, "an1.HAR");
}

// The close-down save and the viewer's save of the results never take the
// session's own inputs: the solution and its coefficient values, by any
// name (other letters too), are refused in the dialog, which stays for
// another name; the files stay as they were.
TEST(AnalyseWindow, ASessionsInputsAreRefusedInItsSaveDialogs) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  w.ExpressionMemo->setPlainText("gdp ;");
  QTest::mouseClick(w.Parse1Btn, Qt::LeftButton);
  const std::string sl4 = ReadAll(r.sl4), slc = ReadAll(r.dir.File("run.slc"));
  const std::vector<std::string> inputs = {r.sl4, r.dir.File("run.slc"), r.dir.File("RUN.SLC")};
  // Types each input in turn into the dialog in front, then cancels it.
  std::vector<std::string> refused;
  std::function<void(std::size_t)> tryNames = [&](std::size_t i) {
    OnModal([&, i](QWidget* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(fd, nullptr) << d->metaObject()->className();
      if (i == inputs.size()) {
        fd->reject();
        return;
      }
      const std::size_t before = r.messages.size();
      tryNames(i + 1);
      auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
      edit->setText(QString::fromStdString(inputs[i]));
      QTest::keyClick(edit, Qt::Key_Return);
      if (r.messages.size() > before) refused.push_back(r.messages.back());
    });
  };
  const std::string why = "is one that this session has read (its solution or coefficient values), which a save "
                          "must never replace.\nChoose another name.";
  w.CloseDownAnswerHook = [] { return 2; };
  w.SaveDialogHook = [](const std::string&, std::string&) { return false; };
  r.answer = kMbYes;
  tryNames(0);
  EXPECT_FALSE(w.close());
  ASSERT_EQ(refused.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_NE(refused[i].find(inputs[i] + " " + why), std::string::npos) << refused[i];
  // The viewer's Save (Ctrl+S) of the results, through its save options.
  refused.clear();
  OnModal([&](QWidget* d) {
    auto* options = qobject_cast<QDialog*>(d);
    ASSERT_NE(options, nullptr);
    tryNames(0);
    options->accept();
  });
  w.Viewer()->Save1Click();
  ASSERT_EQ(refused.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_NE(refused[i].find(why), std::string::npos) << refused[i];
  EXPECT_EQ(ReadAll(r.sl4), sl4);
  EXPECT_EQ(ReadAll(r.dir.File("run.slc")), slc);
  // The session's temporary folder is known to the user's other programs
  // while it lives (their writers refuse its work files), and no longer.
  const std::vector<LiveRecordText> live = LiveRecordTexts("kxwork");
  ASSERT_EQ(live.size(), 1u);
  EXPECT_NE(live[0].Text.find("\nan1\nDravik\n" + fs::path(r.temp).lexically_normal().string() + "\n"),
            std::string::npos) << live[0].Text;
  r.w.reset();
  EXPECT_TRUE(LiveRecordTexts("kxwork").empty());
}

// The division notice's box leaves the analysis window active; the viewer
// with the new result is brought back in front of it.
TEST(AnalyseWindow, ViewerComesForwardAfterTheDivisionNotice) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  bool noticed = false;
  ScopedMessageSink box([&](const MsgRequest& m) {
    r.messages.push_back(m.text);
    if (m.text.rfind("At present, Dravik does not know", 0) != 0) return;
    noticed = true;
    EXPECT_TRUE(kx::testutil::ActivateAndWait(&w));
  });
  w.ExpressionMemo->setPlainText("(all,r,REG) SHR(r) / 0 ;");
  QTest::mouseClick(w.Parse1Btn, Qt::LeftButton);
  ASSERT_TRUE(noticed) << ::testing::PrintToString(r.messages);
  EXPECT_EQ(r.ViewerHeaders().back(), "R001");
  EXPECT_TRUE(kx::testutil::WaitActive(w.Viewer()));
  EXPECT_EQ(QApplication::activeWindow(), w.Viewer());
}

// The close-down question: its four answers in order, each beside its
// explanation, no caption or explanation cut short; Cancel keeps Dravik open.
TEST(AnalyseWindow, CloseDownQuestionShowsItsAnswersInOrderUncut) {
  SaveRig r;
  TAnalyseF& w = r.Make();
  w.JustAfterStarting();
  w.CloseDownAnswerHook = nullptr;
  std::vector<std::string> captions, explanations;
  std::string title, question;
  auto answer = [&](const char* button) {
    OnModal([&, button](QWidget* d) {
      auto* dlg = qobject_cast<Tvydialog*>(d);
      ASSERT_NE(dlg, nullptr);
      title = dlg->windowTitle().toStdString();
      question = dlg->MessLabel->text().toStdString();
      captions.clear();
      explanations.clear();
      for (std::size_t k = 0; k < dlg->Buttons.size(); ++k) {
        QPushButton* b = dlg->Buttons[k];
        QLabel* l = dlg->Labels[k];
        captions.push_back(b->text().toStdString());
        explanations.push_back(l->text().toStdString());
        QStyleOptionButton opt;
        opt.initFrom(b);
        const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), room.width()) << captions.back();
        EXPECT_LE(l->heightForWidth(l->width()), l->height()) << explanations.back();
        EXPECT_TRUE(dlg->rect().contains(b->geometry()) && dlg->rect().contains(l->geometry()));
      }
      const std::string shot = kx::testutil::ShotName("closedown_question.png");
      EXPECT_TRUE(dlg->grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(shot)));
      QTest::mouseClick(dlg->findChild<QPushButton*>(button), Qt::LeftButton);
    });
  };
  answer("Button3");
  EXPECT_FALSE(w.close());
  EXPECT_FALSE(w.ClosingDown);
  EXPECT_EQ(title, "Closing down Dravik");
  EXPECT_EQ(question, "Do you want to save any results (Header Array or instructions) from this session?");
  EXPECT_EQ(captions, (std::vector<std::string>{"No", "Yes", "Cancel", "Never again", "Help"}));
  EXPECT_EQ(explanations, (std::vector<std::string>{"I do not want to save any results",
                                                    "I do want to save some results",
                                                    "I do not want to close Dravik",
                                                    "I never want to be asked this question again",
                                                    "View Help topic"}));
  answer("Button1");
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(w.ClosingDown);
}

// Of several coefficient-values files the user picks one in an open-file
// dialog that shows just those, proposes the first and offers Help.
TEST(AnalyseWindow, SeveralCompanionsAreChosenInTheOpenFileDialog) {
  SaveRig r;
  fs::copy_file(r.dir.File("run.slc"), r.dir.File("run.avc"));
  TAnalyseF& w = r.Make();
  w.JustAfterStarting();
  std::vector<int> helps;
  const HelpSink prevHelp = SetHelpSink([&](int c) { helps.push_back(c); });
  std::string title, proposed, folder;
  QStringList filters;
  std::vector<std::string> shownFiles;
  auto pick = [](QFileDialog* fd, const std::string& file) {
    QLineEdit* edit = fd->findChild<QLineEdit*>("fileNameEdit");
    kx::testutil::TypeFileName(fd, QString::fromStdString(file));
    QTest::keyClick(edit, Qt::Key_Return);
  };
  OnModal([&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->windowTitle(), "Select Solution or CVL file");
    EXPECT_EQ(fd->nameFilters(), QStringList{"Solution or CVL Files (*.SL4,*.CVL) (*.sl4 *.cvl)"});
    OnModal([&](QWidget* d2) {
      auto* cd = qobject_cast<QFileDialog*>(d2);
      ASSERT_NE(cd, nullptr);
      title = cd->windowTitle().toStdString();
      proposed = cd->findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
      folder = cd->directory().absolutePath().toStdString();
      filters = cd->nameFilters();
      auto* buttons = cd->findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      ASSERT_NE(buttons->button(QDialogButtonBox::Help), nullptr);
      QTest::mouseClick(buttons->button(QDialogButtonBox::Help), Qt::LeftButton);
      EXPECT_TRUE(cd->isVisible());
      // A double click on the file in the dialog's list.
      auto* list = cd->findChild<QListView*>("listView");
      ASSERT_NE(list, nullptr);
      QModelIndex at;
      kx::testutil::WaitUntil([&] {
        const QModelIndex root = list->rootIndex();
        for (int k = 0; k < list->model()->rowCount(root); ++k)
          if (list->model()->index(k, 0, root).data().toString() == "run.avc") at = list->model()->index(k, 0, root);
        return at.isValid();
      });
      ASSERT_TRUE(at.isValid());
      for (int k = 0; k < list->model()->rowCount(list->rootIndex()); ++k) {
        const std::string n = list->model()->index(k, 0, list->rootIndex()).data().toString().toStdString();
        if (fs::is_regular_file(r.dir.File(n))) shownFiles.push_back(n);
      }
      list->scrollTo(at);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    });
    pick(fd, r.sl4);
  });
  QTest::mouseClick(w.ChangeSolMinFileBtn, Qt::LeftButton);
  SetHelpSink(prevHelp);
  EXPECT_EQ(title, "Please Select Associated Coefficient Values File");
  EXPECT_EQ(proposed, "run.slc");
  EXPECT_EQ(fs::path(folder).lexically_normal(), fs::path(r.dir.Path()).lexically_normal());
  EXPECT_EQ(filters, QStringList{"Associated Coeff Values Files (SLC/UDC/AVC) (run.slc run.avc)"});
  EXPECT_EQ(helps, std::vector<int>{8010});
  std::sort(shownFiles.begin(), shownFiles.end());
  EXPECT_EQ(shownFiles, (std::vector<std::string>{"run.avc", "run.slc"}));  // not run.sl4
  anwin::RunJobChain(w);
  EXPECT_EQ(w.Loader.LoadedKind, "sl4") << ::testing::PrintToString(r.messages);
  EXPECT_EQ(fs::path(w.Names.Files.CoeffValuesFile).lexically_normal(),
            fs::path(r.dir.File("run.avc")).lexically_normal());
}

// While a load runs no other load can start; a load that fails leaves the
// window waiting for another file, and one that ends gives the commands back.
TEST(AnalyseWindow, ALoadHoldsTheLoadCommandsUntilItEnds) {
  SaveRig r;
  TAnalyseF& w = r.Make();
  w.JustAfterStarting();
  w.OpenDialogHook = [&](const std::string&, const std::string&, std::string& chosen) {
    chosen = r.sl4;
    return true;
  };
  auto runChain = [&] {
    anwin::RunJobChain(w);
  };
  QTest::mouseClick(w.ChangeSolMinFileBtn, Qt::LeftButton);
  ASSERT_TRUE(w.Loader.TimerOn);
  EXPECT_FALSE(w.ChangeSolMinFileBtn->isEnabled());
  EXPECT_FALSE(w.Menu("File1")->isEnabled());
  EXPECT_FALSE(w.Menu("Options1")->isEnabled());
  EXPECT_EQ(w.SolutionFileLabel->text().toStdString(), "Solution file : " + r.sl4);
  EXPECT_TRUE(w.CoeffValuesFileLabel->isVisibleTo(&w));
  EXPECT_EQ(w.PleaseWaitLabel->text(), "Please wait - Running VELDO to Check VLD file");
  runChain();
  EXPECT_EQ(w.Loader.LoadedKind, "sl4");
  EXPECT_TRUE(w.ChangeSolMinFileBtn->isEnabled());
  EXPECT_TRUE(w.Menu("File1")->isEnabled());

  r.env.Set("PEMRICKWA_FAIL", "status");
  r.editor->calls.clear();
  QTest::mouseClick(w.ChangeSolMinFileBtn, Qt::LeftButton);
  EXPECT_FALSE(w.ChangeSolMinFileBtn->isEnabled());
  runChain();
  // With what the model check itself said.
  EXPECT_NE(std::find(r.messages.begin(), r.messages.end(),
                      "VELDO check job failed.\npemrickwa said:\n  %% pemrickwa: the run ended with an error (status)"),
            r.messages.end())
      << ::testing::PrintToString(r.messages);
  EXPECT_TRUE(w.ChangeSolMinFileBtn->isEnabled());
  EXPECT_TRUE(w.Menu("File1")->isEnabled());
  EXPECT_TRUE(w.Menu("Options1")->isEnabled());
  EXPECT_FALSE(w.Menu("View1")->isEnabled());
  EXPECT_EQ(w.PleaseWaitLabel->text(), "Please select a Solution file or a CVL file (or Exit)");
  EXPECT_EQ(w.SolutionFileLabel->text(), "Solution file : ");
  EXPECT_EQ(w.windowTitle(), "Dravik");
  EXPECT_TRUE(r.editor->Called("closeall"));
}

TEST(AnalyseWindow, NeverAgainIsRememberedAndCancelKeepsTheWindow) {
  SaveRig r;
  {
    TAnalyseF& w = r.Make();
    w.JustAfterStarting();
    w.CloseDownAnswerHook = [] { return 3; };
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.ClosingDown);
    int asked = 0;
    w.CloseDownAnswerHook = [&] {
      ++asked;
      return 4;
    };
    EXPECT_TRUE(w.close());
    EXPECT_EQ(asked, 1);
  }
  EXPECT_NE(ReadAll(r.keep + "/dravik.ini").find("No More Close Down Save Questions=1"), std::string::npos);
  TAnalyseF& w2 = r.Make();
  int asked = 0;
  w2.CloseDownAnswerHook = [&] {
    ++asked;
    return 3;
  };
  w2.JustAfterStarting();
  EXPECT_TRUE(w2.close());
  EXPECT_EQ(asked, 0);
}

TEST(AnalyseWindow, NoTemporaryFolderEndsTheStart) {
  SaveRig r;
  r.temp = r.dir.File("missing");
  TAnalyseF& w = r.Make();
  w.JustAfterStarting();
  EXPECT_TRUE(w.ExitWithoutQuestions);
  EXPECT_EQ(w.TempFolder, "??");
  EXPECT_FALSE(w.isVisible());
  const bool told = std::any_of(r.messages.begin(), r.messages.end(), [](const std::string& m) {
    return m.find("Dravik cannot identify a suitable directory for temporary files.") != std::string::npos;
  });
  EXPECT_TRUE(told) << ::testing::PrintToString(r.messages);
  // and which folder refused, and why
  const std::string why = "temporary files.\r\n" + r.temp + ": No such file or directory\r\nYou need";
  EXPECT_TRUE(std::any_of(r.messages.begin(), r.messages.end(),
                          [&](const std::string& m) { return m.find(why) != std::string::npos; }))
      << ::testing::PrintToString(r.messages);
}

TEST(AnalyseWindow, BatchFailuresEndWithExitCodeOne) {
  SaveRig r;
  TDravikCmdLine cmd;
  cmd.Eval = "gdp";
  cmd.SaveAs = r.dir.File("out.txt");
  TAnalyseF& w = r.Make(r.dir.File("missing.sl4"), cmd);
  try {
    w.JustAfterStarting();
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, 1);
  }
  EXPECT_TRUE(w.BatchMode);
  EXPECT_TRUE(r.messages.empty()) << r.messages[0];  // nothing shown in batch mode
}

TEST(AnalyseWindow, TextSwitchWithoutSaveHarEvaluatesAndStaysOpen) {
  SaveRig r;
  const std::string stmts = r.dir.File("s.txt");
  WriteAll(stmts, "(all,r,REG) SHR(r) ;\r\ngdp ;\r\n");
  TDravikCmdLine cmd;
  cmd.Text = stmts;
  TAnalyseF& w = r.Make(r.sl4, cmd);
  ASSERT_TRUE(r.StartAndLoad());
  EXPECT_FALSE(w.BatchMode);
  EXPECT_EQ(w.ExpressionMemo->toPlainText().toStdString(), "(all,r,REG) SHR(r) ;\ngdp ;");
  EXPECT_EQ(r.ViewerHeaders().size(), 5u);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.ClosingDown);
}

TEST(AnalyseWindow, SecondLoadOffersToSaveTheResults) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  w.ExpressionMemo->setPlainText("gdp ;");
  w.Parse1BtnClick();
  r.asks.clear();
  r.answer = kMbNo;
  w.OpenDialogHook = [&](const std::string&, const std::string&, std::string& chosen) {
    chosen = r.sl4;
    return true;
  };
  w.ChangeSolMinFileBtnClick();
  ASSERT_FALSE(r.asks.empty());
  EXPECT_EQ(r.asks[0],
            "Do you want to save the results of all calculations so far in a Header Array file?\n"
            "[If not, results from this new Solution file will be appended to those so far.]");
  anwin::RunJobChain(w);
  // Appended: the second solution is S002.
  const auto h = r.ViewerHeaders();
  EXPECT_EQ(h.back(), "S002") << ::testing::PrintToString(h);
}

TEST(AnalyseWindow, LoadsOneSubtotalChosenFromTheList) {
  SaveRig r;
  TAnalyseF& w = r.Make();
  w.JustAfterStarting();
  w.OpenDialogHook = [&](const std::string& filter, const std::string&, std::string& chosen) {
    EXPECT_EQ(filter, "Solution Files (*.SL4)|*.sl4");
    chosen = r.sl4;
    return true;
  };
  w.Action("LoadSubtotal1")->trigger();
  ASSERT_TRUE(w.SubtotListBox1->isVisible());
  ASSERT_EQ(w.SubtotListBox1->count(), 3);
  EXPECT_EQ(w.SubtotListBox1->item(0)->text(), "None Selected");
  EXPECT_EQ(w.SubtotListBox1->item(2)->text(), "tx shock");
  w.SubtotListBox1->setCurrentRow(2);
  QTest::mouseClick(w.SubtotSelectedButton1, Qt::LeftButton);
  EXPECT_FALSE(w.SubtotListBox1->isVisible());
  anwin::RunJobChain(w);
  EXPECT_EQ(w.Loader.LoadedKind, "sl4");
  EXPECT_EQ(w.Names.SubtotalNumber, 2);
  EXPECT_NE(std::find(r.messages.begin(), r.messages.end(),
                      "You have selected subtotal number 2.\r\nThe subtotal description is \"tx shock\".\r\n"
                      "Please wait while the results from this subtotals are loaded."),
            r.messages.end());
}

TEST(AnalyseWindow, EditorHandOver) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  const std::size_t loaded = r.ViewerHeaders().size();
  // Copy: from the statement's start column, no parse, the window to the front.
  const std::vector<std::string> lines = {"formula x = 1;  formula (all,r,REG)", "  SHR(r) = SHR(r) * 2 ;"};
  r.editor->calls.clear();
  w.LoadStatementFromQuillet(lines, 1, 2, 17, 23, 2, 2, 3, 8, "fm", false, false, false, "");
  EXPECT_EQ(w.ExpressionMemo->toPlainText().toStdString(), "formula (all,r,REG)\n  SHR(r) = SHR(r) * 2 ;");
  EXPECT_EQ(w.Engine.SelStartPos, 24);  // two characters per line break
  EXPECT_EQ(r.ViewerHeaders().size(), loaded);
  // A coefficient or variable of the model.
  w.EvaluateCoeffVar("qo", false, true);
  EXPECT_EQ(w.ExpressionMemo->toPlainText().toStdString(), "(All,i1,COM)(All,i2,REG)\n qo(i1,i2) ;");
  EXPECT_EQ(r.ViewerHeaders().size(), loaded + 2) << ::testing::PrintToString(r.messages);
  r.messages.clear();
  w.EvaluateCoeffVar("nosuch", false, true);
  EXPECT_EQ(r.messages, (std::vector<std::string>{"Unknown coeff/var nosuch"}));
  // A decomposition whose dialog is cancelled leaves the statement unparsed.
  bool selection = true;
  w.DecTypeHook = [&](TDecTypeChoice&, bool sel) {
    selection = sel;
    return false;
  };
  w.LoadStatementFromQuillet(lines, 1, 2, 17, 23, 2, 2, 3, 8, "eq", false, true, false, "E E_qo");
  EXPECT_FALSE(selection);
  EXPECT_EQ(r.ViewerHeaders().size(), loaded + 2);
  // A "U" command without its kind is an internal error; nothing is parsed.
  r.messages.clear();
  w.LoadStatementFromQuillet(lines, 1, 2, 17, 23, 2, 2, 3, 8, "ud", false, true, false, "Uf");
  EXPECT_EQ(r.messages, (std::vector<std::string>{"Sorry, an unspecified internal program error has occurred."}));
  EXPECT_EQ(r.ViewerHeaders().size(), loaded + 2);
  // Linearised equations come from the model check's information file.
  std::string err;
  r.messages.clear();
  EXPECT_FALSE(w.LinEqToAnalyse("E_none", err));
  EXPECT_EQ(r.messages, (std::vector<std::string>{"Did not find this equation"}));
  WriteAll(fs::path(w.Names.Files.VldFile).replace_extension(".inf").string(),
           "header\n       !  EQUATION(LINEAR) E_lin\n          (all,r,REG) gdp(r) = 0 !\n   12 next\nlast\n");
  ASSERT_TRUE(w.LinEqToAnalyse("E_lin", err)) << err;
  EXPECT_EQ(w.ExpressionMemo->toPlainText().toStdString(), "EQUATION(LINEAR) E_lin\n(all,r,REG) gdp(r) = 0  ");
  // Complementarities and levels results write their statements and parse them.
  w.ShowComplementarityInfo("CX");
  EXPECT_EQ(w.ExpressionMemo->toPlainText().toStdString().rfind("Complementarity CX ;", 0), 0u);
  r.messages.clear();
  w.EvaluateLevelsResults("nosuch", "100", true);
  EXPECT_EQ(r.messages, (std::vector<std::string>{"Unknown variable nosuch"}));
  r.messages.clear();
  w.EvaluateLevelsResults("y", "abc", true);
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[1], "Problem converting \"abc\" to a real number.");
  w.EvaluateLevelsResults("y", "100", true);
  const std::string memo = w.ExpressionMemo->toPlainText().toStdString();
  EXPECT_EQ(memo.rfind("Xset LevSet (Linear,OrigLev,PostLev,Changes) ;", 0), 0u) << memo;
  EXPECT_NE(memo.find("  100 ;"), std::string::npos) << memo;
}

TEST(AnalyseWindow, MenusOptionsAndDeveloperMode) {
  SaveRig r;
  TAnalyseF& w = r.Make();
  w.JustAfterStarting();
  EXPECT_EQ(w.Action("BringQuillettothefront1")->shortcut(), QKeySequence("Ctrl+T"));
  EXPECT_EQ(w.Action("BringOrvanetoFront1")->shortcut(), QKeySequence("Ctrl+H"));
  EXPECT_EQ(w.Action("Open1")->text(), "&Open...");
  EXPECT_FALSE(w.Menu("Developer1")->menuAction()->isVisible());
  EXPECT_FALSE(w.Menu("View1")->isEnabled());
  w.View1Click();
  EXPECT_FALSE(w.Action("VELDOSTIfile1")->isEnabled());
  EXPECT_FALSE(w.Action("AccuracySummary1")->isEnabled());
  EXPECT_FALSE(w.Action("StSingInfo1")->isVisible());
  // The levels option switches the colouring off, both ways.
  EXPECT_TRUE(w.Action("DistinguishExogEndoginQuillet1")->isChecked());
  w.Action("LoadLinVLDFileIfAreLevEq1")->trigger();
  EXPECT_FALSE(w.Action("LoadLinVLDFileIfAreLevEq1")->isChecked());
  EXPECT_FALSE(w.Action("DistinguishExogEndoginQuillet1")->isChecked());
  EXPECT_TRUE(w.Action("DonotdistinguishExogEndoginQuillet1")->isChecked());
  EXPECT_EQ(r.messages.back(),
            "Will NOT load linearised VLD file into Quillet if original VLD file contains levels equations.");
  w.Action("DistinguishExogEndoginQuillet1")->trigger();
  w.Action("LoadLinVLDFileIfAreLevEq1")->trigger();
  EXPECT_TRUE(w.Action("LoadLinVLDFileIfAreLevEq1")->isChecked());
  EXPECT_TRUE(w.Action("DonotdistinguishExogEndoginQuillet1")->isChecked());
  // About: a click on the picture turns on developer mode, for every later About.
  w.AboutHook = [&] {
    TAboutBoxAnF box(&w, "/Opt/Dravik");
    EXPECT_EQ(box.Label4->text().toStdString(), "Version 2.94,  April 2009  (built 3/Jun/2009)");
    EXPECT_EQ(box.Label5->text(), "Runs under Linux.");
    EXPECT_EQ(box.ProgramLabel->text(), "/opt/dravik");
    box.show();
    EXPECT_TRUE(kx::testutil::WaitExposed(&box));
    // Nothing drawn over anything else, every line with room for its text.
    const std::vector<QWidget*> parts = {box.Image1, box.Label1, box.Label2, box.Label3, box.Label4,
                                         box.Label5,  box.Label6, box.ProgramLabel, box.BitBtn1};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_GE(parts[i]->height(), parts[i]->sizeHint().height()) << i;
      EXPECT_GE(parts[i]->width(), parts[i]->sizeHint().width()) << i;
      for (std::size_t j = i + 1; j < parts.size(); ++j)
        EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry())) << i << " " << j;
    }
    EXPECT_GE(box.width(), 390);
    EXPECT_GE(box.height(), 222);
    const std::string shot = kx::testutil::ShotName("about_dravik.png");
    EXPECT_TRUE(box.grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(shot)));
    QTest::mouseClick(box.Image1, Qt::LeftButton);
  };
  r.messages.clear();
  w.About1Click();
  EXPECT_TRUE(w.DeveloperMode);
  EXPECT_TRUE(w.Menu("Developer1")->menuAction()->isVisible());
  w.AboutHook = [] {};
  w.About1Click();
  EXPECT_EQ(r.messages, (std::vector<std::string>{"Going into developer mode - be careful.",
                                                  "Going into developer mode - be careful."}));
  w.Action("DontreadHASolutionfilesdirectly1")->trigger();
  EXPECT_FALSE(w.Names.ReadHaDirectly);
  EXPECT_TRUE(w.Action("DontreadHASolutionfilesdirectly1")->isChecked());
}

TEST(AnalyseWindow, CloseDuringALoadEndsTheJob) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  w.JustAfterStarting();
  ASSERT_TRUE(w.Loader.TimerOn);
  EXPECT_FALSE(w.Loader.DosJob.JobName.empty());
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.Loader.TimerOn);
  EXPECT_TRUE(w.Loader.DosJob.JobName.empty());
  EXPECT_FALSE(fs::exists(r.temp + "/an1.txt"));
}

TEST(CondValDialog, ButtonsAndInvalidNumbers) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(CondValButtonValue(1)), 0xC479C71Cu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(CondValButtonValue(2)), 0xB22BCC77u);
  std::vector<std::string> shown;
  ScopedMessageSink sink([&](const MsgRequest& m) { shown.push_back(m.text); });
  {
    TCondValF d(nullptr, 8133, -1.0e-8f);
    EXPECT_EQ(d.findChild<QGroupBox*>("GroupBox1")->title(), " Value shown where a condition is false ");
    EXPECT_TRUE(d.RadioButton1->isChecked());
    EXPECT_EQ(d.RadioButton2->text(), "-0.00000001   (good for sums)  ");
    d.OKBtnClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.ChosenValue, CondValButtonValue(1));
  }
  {
    TCondValF d(nullptr, 8133, 5.0f);
    QTest::keyClicks(d.CondValEdit1, "abc");
    EXPECT_TRUE(d.RadioButton4->isChecked());
    d.OKBtnClick();
    EXPECT_EQ(d.result(), TCondValF::Retry);
    EXPECT_EQ(d.ChosenValue, 5.0f);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Sorry, this is not a valid number. Please try again.");
  }
  TCondValF d(nullptr, 8133, 5.0f);
  QTest::keyClicks(d.CondValEdit1, "-2.5");
  d.OKBtnClick();
  EXPECT_EQ(d.ChosenValue, -2.5f);
}

// The value shown where a condition is false, typed into its dialog: a number
// beyond single precision is refused with a message, the value in force stays,
// and neither the results nor the settings file ever hold an infinity.
TEST(AnalyseWindow, ConditionFalseDialogRefusesValuesBeyondSinglePrecision) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
  auto choose = [&](const std::string& typed) {
    OnModal([typed](QWidget* m) {
      auto* d = qobject_cast<TCondValF*>(m);
      ASSERT_NE(d, nullptr);
      QTest::keyClicks(d->CondValEdit1, QString::fromStdString(typed));
      QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    w.Action("SpecifyValueifConditionisFalse1")->trigger();
  };
  for (const std::string typed : {"1e39", "3.5E38", "-1e39", "5e4294967297"}) {
    r.messages.clear();
    choose(typed);
    EXPECT_EQ(r.messages, (std::vector<std::string>{"Sorry, " + typed +
                                                    " is too large to be stored in single precision. "
                                                    "Please try again."}))
        << typed;
    EXPECT_EQ(w.Stmts.ConditionFalseValue, DefaultConditionFalseValue) << typed;
    ExpectDefaultInFalseCells(r.Evaluate(kAllFalse), typed);
  }
  // A number within range is taken.
  choose("-3.4e38");
  EXPECT_EQ(w.Stmts.ConditionFalseValue, -3.4e38f);
  const THeadRec* h = r.Evaluate(kAllFalse);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->HeadMat.Flat()[0], -3.4e38f);
  w.close();
  EXPECT_NE(ReadAll(r.keep + "/dravik.ini").find("Value If Condition False=-3.39999995214436E+0038\n"),
            std::string::npos)
      << ReadAll(r.keep + "/dravik.ini");
}

// The same value stored in dravik.ini: the default is kept, the window says so
// once, and the settings are written back with the default.
TEST(AnalyseWindow, ConditionFalseValueFromTheSettingsBeyondSinglePrecision) {
  for (const std::string stored : {"1e39", "3.5E38", "-1e39"}) {
    SaveRig r;
    WriteAll(r.keep + "/dravik.ini", "[Environment]\nTempDir=" + r.temp + "\nValue If Condition False=" + stored +
                                         "\n[Options]\nDravikVersion=294\n");
    TAnalyseF& w = r.Make(r.sl4);
    ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
    EXPECT_EQ(r.Told("Value If Condition False"), 1u) << ::testing::PrintToString(r.messages);
    EXPECT_EQ(r.Told(ConditionFalseRefusedText(r.keep + "/dravik.ini", stored)), 1u)
        << ::testing::PrintToString(r.messages);
    ExpectDefaultInFalseCells(r.Evaluate(kAllFalse), stored);
    ExpectDefaultInFalseCells(r.Evaluate(kAllFalse), stored);
    EXPECT_EQ(r.Told("Value If Condition False"), 1u) << stored;
    w.close();
    const std::string ini = ReadAll(r.keep + "/dravik.ini");
    EXPECT_NE(ini.find("Value If Condition False=-9.99111083984375E+0002\n"), std::string::npos) << ini;
  }
}

// A decomposition handed over from the editor that fails (its value is beyond
// single precision) takes its label with it: the next statement's result is
// labelled by that statement, in the viewer and in the saved file.
TEST(AnalyseWindow, FailedHandOverLeavesNoLabelForTheNextResult) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
  const std::vector<std::string> lines = {"formula x = 1;  formula (all,r,REG)",
                                          "  SHR(r) = 10^39 * 10^39 * qo(\"food\",r) ;"};
  w.DecTypeHook = [](TDecTypeChoice& c, bool) {
    c.Part = 'r';
    c.Intelligent = false;
    c.ToggleFirst = true;
    return true;
  };
  const std::size_t before = r.ViewerHeaders().size();
  r.messages.clear();
  w.LoadStatementFromQuillet(lines, 1, 2, 17, 41, 2, 2, 3, 8, "fm", false, true, false, "E SHR");
  EXPECT_EQ(r.Told("is too large to be stored in single precision"), 1u) << ::testing::PrintToString(r.messages);
  EXPECT_EQ(r.ViewerHeaders().size(), before);
  // A plain statement next.
  const THeadRec* h = r.Evaluate("y ;");
  ASSERT_NE(h, nullptr) << ::testing::PrintToString(r.messages);
  const std::string name = h->Name;
  EXPECT_EQ(h->LongName, "y ;");
  const std::string saved = r.dir.File("results.har");
  w.Viewer()->Saver().SavedResultsName = saved;
  w.Viewer()->Close1Click();
  PHarData f;
  std::string err;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(saved, f, false, false, skipped, err)) << err;
  bool found = false;
  for (std::int32_t i = 1; i <= f->NHeaders; ++i) {
    const THeadRec* s = f->Headers[static_cast<std::size_t>(i)].get();
    if (!s || s->Name != name) continue;
    found = true;
    EXPECT_EQ(s->LongName, "y ;");
  }
  EXPECT_TRUE(found) << name;
}

// In Dravik's windows the viewer's Ctrl+T brings the editor forward (not the
// analysis window) and Ctrl+G the analysis window.
TEST(AnalyseWindow, ViewerFrontKeysReachTheirWindows) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
  TOrvaneForm* v = w.Viewer();
  for (const char* n : {"BringQuilletToFront1", "BringDravikToFront1"}) EXPECT_TRUE(v->Action(n)->isEnabled()) << n;
  ASSERT_TRUE(kx::testutil::ActivateAndWait(v));
  r.editor->calls.clear();
  QTest::keyClick(v, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(r.editor->calls, (std::vector<std::string>{"front"}));
  w.showMinimized();
  QTest::keyClick(v, Qt::Key_G, Qt::ControlModifier);
  EXPECT_FALSE(w.isMinimized());
}

// A close-down save into a folder that cannot be written: the error, then the
// dialog again; its Cancel keeps Dravik open with the results. A later close
// into a folder that can be written saves them and the record, and ends.
TEST(AnalyseWindow, CloseDownSaveThatFailsAsksAgainAndCancelKeepsDravikOpen) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  ASSERT_NE(r.Evaluate("gdp ;"), nullptr) << ::testing::PrintToString(r.messages);
  const std::string ro = r.dir.File("readonly");
  fs::create_directories(ro);
  testutil::ReadOnlyScope lock(ro);
  if (!lock.Ok()) GTEST_SKIP() << "no read-only folder on this system";
  w.CloseDownAnswerHook = [] { return 2; };
  r.answer = kMbYes;
  int records = 0;
  w.SaveDialogHook = [&](const std::string&, std::string& name) {
    ++records;
    name = r.dir.File("record.txt");
    return true;
  };
  std::vector<std::string> shown;
  OnModal([&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    shown.push_back(fd->directory().absolutePath().toStdString());
    OnModal([&](QWidget* again) {
      auto* fd2 = qobject_cast<QFileDialog*>(again);
      ASSERT_NE(fd2, nullptr);
      shown.push_back(fd2->directory().absolutePath().toStdString());
      fd2->reject();
    });
    kx::testutil::TypeFileName(fd, QString::fromStdString(ro + "/out.har"));
    static_cast<QDialog*>(fd)->accept();
  });
  EXPECT_FALSE(w.close());
  ASSERT_EQ(shown.size(), 2u);
  // The dialog came back in the folder that failed, for another choice.
  EXPECT_EQ(fs::path(shown[1]).lexically_normal(), fs::path(ro).lexically_normal());
  // The reason and what to do, without the writer's routine names.
  EXPECT_EQ(r.Told("Cannot save file " + ro + "/out.har: the folder is read-only.\nChoose another folder or name."), 1u)
      << ::testing::PrintToString(r.messages);
  EXPECT_EQ(r.Told("["), 0u) << ::testing::PrintToString(r.messages);
  EXPECT_FALSE(fs::exists(ro + "/out.har"));
  // The record's name was asked before the results were written, once; with
  // the close cancelled it is not written either.
  EXPECT_EQ(records, 1);
  EXPECT_FALSE(fs::exists(r.dir.File("record.txt")));
  EXPECT_FALSE(w.ClosingDown);
  EXPECT_TRUE(w.isVisible());
  // Closing again, into a folder that can be written.
  const std::string out = r.dir.File("out.har");
  OnModal([&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    kx::testutil::TypeFileName(fd, QString::fromStdString(out));
    static_cast<QDialog*>(fd)->accept();
  });
  EXPECT_TRUE(w.close());
  PHarData f;
  std::string err;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(out, f, false, false, skipped, err)) << err;
  bool result = false;
  for (std::int32_t i = 1; i <= f->NHeaders; ++i)
    result = result || f->Headers[static_cast<std::size_t>(i)]->Name == "R001";
  EXPECT_TRUE(result);
  // Only the save that happened is in the file's history.
  std::string history;
  for (std::int32_t i = 1; f->XXHS && i <= f->XXHS->NStrings; ++i)
    history += f->XXHS->StringRec[static_cast<std::size_t>(i)];
  // a long name runs on into the next record after its indent
  history.erase(std::remove(history.begin(), history.end(), ' '), history.end());
  EXPECT_NE(history.find("out.har"), std::string::npos) << history;
  EXPECT_EQ(history.find("readonly"), std::string::npos) << history;
  EXPECT_EQ(records, 2);
  EXPECT_NE(ReadAll(r.dir.File("record.txt")).find("gdp"), std::string::npos);
}

// The record of statements asked for on the way out: a name that cannot be
// written brings its dialog back, and its Cancel keeps Dravik open.
TEST(AnalyseWindow, CloseDownRecordThatFailsAsksAgainAndCancelKeepsDravikOpen) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  ASSERT_NE(r.Evaluate("gdp ;"), nullptr);
  const std::string ro = r.dir.File("readonly");
  fs::create_directories(ro);
  testutil::ReadOnlyScope lock(ro);
  if (!lock.Ok()) GTEST_SKIP() << "no read-only folder on this system";
  w.CloseDownAnswerHook = [] { return 2; };
  r.answer = kMbYes;
  std::vector<std::string> proposed;
  w.SaveDialogHook = [&](const std::string&, std::string& name) {
    proposed.push_back(name);
    if (proposed.size() > 1) return false;
    name = ro + "/record.txt";
    return true;
  };
  OnModal([&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    kx::testutil::TypeFileName(fd, QString::fromStdString(r.dir.File("out.har")));
    static_cast<QDialog*>(fd)->accept();
  });
  EXPECT_FALSE(w.close());
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_EQ(proposed[1], ro + "/record.txt");
  EXPECT_FALSE(fs::exists(ro + "/record.txt"));
  EXPECT_FALSE(w.ClosingDown);
}

// The window form's result file, and a batch run's, never takes the place of
// an input (by any name or link) or of a folder: the start is refused and
// every input stays byte for byte.
TEST(AnalyseWindow, ResultFileNamingAnInputIsRefusedBeforeAnythingIsTouched) {
  SaveRig r;
  const std::string stmts = WriteAll(r.dir.File("s.txt"), "gdp ;\n");
  const std::string slc = r.dir.File("run.slc");
  fs::create_directories(r.dir.File("sub"));
  fs::create_directories(r.dir.File("emptyfolder"));
  fs::create_symlink(r.sl4, r.dir.File("link.sl4"));
  fs::create_hard_link(slc, r.dir.File("hard.slc"));
  const std::string sl4Bytes = ReadAll(r.sl4), slcBytes = ReadAll(slc), stmtBytes = ReadAll(stmts);
  const std::string outs[] = {r.sl4,
                              r.dir.Path() + "/./run.sl4",
                              r.dir.File("sub/../run.sl4"),
                              r.dir.File("link.sl4"),
                              slc,
                              r.dir.File("hard.slc"),
                              stmts,
                              r.dir.File("emptyfolder")};
  for (const std::string& out : outs) {
    for (const int form : {0, 1, 2}) {
      // The statements file is an input of the -text form only.
      if (out == stmts && form != 1) continue;
      TDravikCmdLine cmd;
      if (form == 0) {
        cmd.SaveHar = out;  // the window form
      } else if (form == 1) {
        cmd.Text = stmts;
        cmd.SaveHar = out;
      } else {
        cmd.Eval = "gdp";
        cmd.SaveAs = out;
      }
      r.messages.clear();
      TAnalyseF& w = r.Make(r.sl4, cmd);
      int code = 0;
      try {
        w.JustAfterStarting();
      } catch (const Fatal& f) {
        code = f.code;
      }
      EXPECT_EQ(code, 1) << out << " form " << form;
      EXPECT_EQ(w.Loader.LoadedKind, "") << out;
      if (form == 0) {
        EXPECT_EQ(r.Told("Dravik cannot write its result to " + out), 1u) << out;
      }
      EXPECT_EQ(ReadAll(r.sl4), sl4Bytes) << out << " form " << form;
      EXPECT_EQ(ReadAll(slc), slcBytes) << out << " form " << form;
      EXPECT_EQ(ReadAll(stmts), stmtBytes) << out << " form " << form;
      EXPECT_TRUE(fs::is_directory(r.dir.File("emptyfolder")));
      EXPECT_TRUE(fs::is_symlink(r.dir.File("link.sl4")));
    }
  }
  // A three-file command line: its SOL file is an input too.
  WriteAll(r.dir.File("run.sol"), "sol");
  TDravikCmdLine cmd;
  cmd.Positional = {r.sl4, "run.slc", "run.sol"};
  cmd.Eval = "gdp";
  cmd.SaveAs = r.dir.File("run.sol");
  r.w = std::make_unique<TAnalyseF>(std::make_unique<anwin::RecEditor>());
  r.Configure(*r.w);
  r.w->SetCommandLine(cmd);
  r.w->FormCreate();
  EXPECT_THROW(r.w->JustAfterStarting(), Fatal);
  EXPECT_EQ(ReadAll(r.dir.File("run.sol")), "sol");
}

// A batch start that fails after the command line was read (a package program
// missing) leaves the older result file exactly as it was and says so.
TEST(AnalyseWindow, AFailedBatchStartKeepsTheOlderResultFile) {
  SaveRig r;
  fs::remove(r.prog + "/brunixa");
  const std::string stmts = WriteAll(r.dir.File("s.txt"), "gdp ;\n");
  const std::string older = WriteAll(r.dir.File("older.har"), "older results\n");
  const std::string olderTxt = WriteAll(r.dir.File("older.txt"), "older table\n");
  TDravikCmdLine text;
  text.Text = stmts;
  text.SaveHar = older;
  TDravikCmdLine eval;
  eval.Eval = "gdp";
  eval.SaveAs = olderTxt;
  for (const TDravikCmdLine& cmd : {text, eval}) {
    TAnalyseF& w = r.Make(r.sl4, cmd);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(w.JustAfterStarting(), Fatal);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadAll(older), "older results\n");
    EXPECT_EQ(ReadAll(olderTxt), "older table\n");
    // The caller learns that the file of that name is not this run's result.
    const std::string out = cmd.Eval.empty() ? older : olderTxt;
    EXPECT_NE(said.find(" is missing. Cannot continue."), std::string::npos) << said;
    EXPECT_NE(said.find("Dravik ended without writing its result to " + out), std::string::npos) << said;
  }
}

// A finished batch run on a display asks whether to leave Dravik open; Yes
// keeps it, and the later close asks the usual question. Without a display
// nothing is asked and the run ends.
TEST(AnalyseWindow, FinishedBatchRunOnADisplayAsksWhetherToStayOpen) {
  for (const bool display : {true, false}) {
    SaveRig r;
    const std::string stmts = WriteAll(r.dir.File("s.txt"), "gdp ;\n");
    TDravikCmdLine cmd;
    cmd.Text = stmts;
    cmd.SaveHar = r.dir.File("out.har");
    TAnalyseF& w = r.Make(r.sl4, cmd);
    w.BatchOnDisplay = display;
    r.answer = kMbYes;
    int usual = 0;
    w.CloseDownAnswerHook = [&] {
      ++usual;
      return 1;
    };
    ASSERT_TRUE(r.StartAndLoad());
    EXPECT_TRUE(fs::exists(r.dir.File("out.har")));
    const std::size_t asked = static_cast<std::size_t>(
        std::count(r.asks.begin(), r.asks.end(), "About to close - finished command line\nLeave Dravik open?"));
    EXPECT_EQ(asked, display ? 1u : 0u) << ::testing::PrintToString(r.asks);
    EXPECT_EQ(w.ClosingDown, !display);
    if (!display) continue;
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.close());
    EXPECT_EQ(usual, 1);
  }
}

// A batch result kept open on a display is not these results' file: the
// close-down save asks before replacing it. Yes keeps the older file as a
// backup, No brings the dialog for another name, Cancel keeps everything.
TEST(AnalyseWindow, ABatchResultKeptOpenIsReplacedOnlyWhenTheUserSaysSo) {
  for (const unsigned answer : {kMbYes, kMbNo, kMbCancel}) {
    SaveRig r;
    const std::string stmts = WriteAll(r.dir.File("s.txt"), "gdp ;\n");
    const std::string out = r.dir.File("out.har");
    TDravikCmdLine cmd;
    cmd.Text = stmts;
    cmd.SaveHar = out;
    TAnalyseF& w = r.Make(r.sl4, cmd);
    w.BatchOnDisplay = true;
    r.answer = kMbYes;  // leave Dravik open
    ASSERT_TRUE(r.StartAndLoad());
    ASSERT_FALSE(w.ClosingDown);
    const std::string batchBytes = ReadAll(out);
    ASSERT_FALSE(batchBytes.empty());
    ASSERT_NE(r.Evaluate("gdp ;"), nullptr) << ::testing::PrintToString(r.messages);
    w.CloseDownAnswerHook = [] { return 2; };
    w.SaveDialogHook = [&](const std::string&, std::string& name) {
      name = r.dir.File("record.txt");
      return true;
    };
    r.answer = answer;
    r.asks.clear();
    int dialogs = 0;
    if (answer == kMbNo)
      OnModal([&](QWidget* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(fd, nullptr);
        ++dialogs;
        EXPECT_EQ(fs::path(fd->selectedFiles().value(0).toStdString()).lexically_normal(), fs::path(out).lexically_normal());
        fd->reject();
      });
    const bool closed = w.close();
    EXPECT_EQ(closed, answer == kMbYes);
    EXPECT_EQ(std::count_if(r.asks.begin(), r.asks.end(),
                            [&](const std::string& a) { return a.find(out + "\r\nalready exists") != std::string::npos; }),
              1)
        << ::testing::PrintToString(r.asks);
    EXPECT_EQ(dialogs, answer == kMbNo ? 1 : 0);
    const std::string backup = r.dir.File("Orvane001.bak");
    if (answer == kMbYes) {
      EXPECT_EQ(ReadAll(backup), batchBytes);
      EXPECT_NE(ReadAll(out), batchBytes);
      EXPECT_TRUE(fs::exists(r.dir.File("record.txt")));
    } else {
      EXPECT_EQ(ReadAll(out), batchBytes);
      EXPECT_FALSE(fs::exists(backup));
      EXPECT_FALSE(fs::exists(r.dir.File("record.txt")));
      // The results are still open in the viewer.
      EXPECT_FALSE(r.ViewerHeaders().empty());
    }
  }
}

// The window form started with bare names (the README's line): at close,
// No to replacing the batch result brings the save dialog in the folder the
// run was started in, and so does the record's dialog; bare names typed there
// are written there. The dialogs opened at the root and the record went to
// /REC.TXT.
TEST(AnalyseWindow, ABareResultNameKeepsEveryDialogInTheRunsFolder) {
  SaveRig r;
  struct Cwd {
    fs::path was = fs::current_path();
    ~Cwd() { fs::current_path(was); }
  } cwd;
  fs::current_path(r.dir.Path());
  const std::string here = fs::current_path().string();
  WriteAll(r.dir.File("s.txt"), "gdp ;\n");
  TDravikCmdLine cmd;
  cmd.Text = "s.txt";
  cmd.SaveHar = "out.har";
  TAnalyseF& w = r.Make(r.sl4, cmd);
  w.BatchOnDisplay = true;
  r.answer = kMbYes;  // leave Dravik open
  ASSERT_TRUE(r.StartAndLoad());
  ASSERT_TRUE(fs::exists(r.dir.File("out.har")));
  ASSERT_NE(r.Evaluate("gdp ;"), nullptr) << ::testing::PrintToString(r.messages);
  w.CloseDownAnswerHook = [] { return 2; };
  // No to replacing the batch's file, Yes to a record.
  ScopedAskSink answers{[&](const AskRequest& a) {
    r.asks.push_back(a.text);
    return a.text.find("already exists") != std::string::npos ? kMbNo : kMbYes;
  }};
  std::vector<std::string> folders;
  OnModal([&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    folders.push_back(fd->directory().absolutePath().toStdString());
    OnModal([&](QWidget* d2) {
      auto* rd = qobject_cast<QFileDialog*>(d2);
      ASSERT_NE(rd, nullptr);
      folders.push_back(rd->directory().absolutePath().toStdString());
      kx::testutil::TypeFileName(rd, "rec.txt");
      static_cast<QDialog*>(rd)->accept();
    });
    // Another name in place of the one proposed, and the list's selection
    // of out.har dropped, as typing does.
    if (auto* lv = fd->findChild<QListView*>("listView"); lv && lv->selectionModel())
      lv->selectionModel()->clearSelection();
    kx::testutil::TypeFileName(fd, "other.har");
    static_cast<QDialog*>(fd)->accept();
  });
  EXPECT_TRUE(w.close()) << ::testing::PrintToString(r.asks) << ::testing::PrintToString(r.messages);
  EXPECT_EQ(folders, (std::vector<std::string>{here, here})) << ::testing::PrintToString(r.asks);
  EXPECT_TRUE(fs::exists(r.dir.File("other.har"))) << ::testing::PrintToString(kx::testutil::Entries(r.dir.Path())) << ::testing::PrintToString(r.asks) << ::testing::PrintToString(r.messages);
  EXPECT_TRUE(fs::exists(r.dir.File("rec.txt")));
  EXPECT_EQ(r.Told("Saved Expressions in file \n" + here + "/rec.txt"), 1u) << ::testing::PrintToString(r.messages);
}

// A name chosen in the close-down dialogs that lies in a program folder (the
// program's own or the package folder, with their help folders, by any name:
// its programs, a file there, a new name) is refused with the reason, and the
// dialog comes back; nothing there changes. A folder of the user's that holds
// a program of the suite's name is no program folder: the save goes there.
TEST(AnalyseWindow, TheCloseDownDialogsRefuseTheProgramFolder) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  ASSERT_NE(r.Evaluate("gdp ;"), nullptr);
  w.CloseDownAnswerHook = [] { return 2; };
  // The results saved, no record.
  ScopedAskSink answers{[&](const AskRequest& a) {
    r.asks.push_back(a.text);
    return a.text.find("record") != std::string::npos ? kMbNo : kMbYes;
  }};
  const std::string kald = ReadAll(r.prog + "/kald-an.txt");
  // The package folder with its help, reached through a linked folder; a
  // results folder of the user's with a copy of a program in it.
  const std::string home = r.dir.File("mhome"), oapp = r.dir.File("oapp");
  fs::create_directories(oapp + "/dravorva.chm");
  fs::create_directories(home);
  for (const std::string& program : {home + "/kembir", oapp + "/orvane"}) {
    kx::testutil::WriteAll(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  const std::string sti = kx::testutil::WriteAll(home + "/ULVO.sti", "stored input\n");
  const std::string map = kx::testutil::WriteAll(oapp + "/dravorva.chm/context.map", "1=a.htm\n");
  fs::create_directory_symlink(oapp + "/dravorva.chm", r.dir.File("help"));
  kx::testutil::ScopedEnv env;
  env.Set("ZKDIR", oapp);
  const std::vector<std::string> tries = {r.prog + "/kald-an.txt", r.prog + "/KALD-AN.TXT", r.prog + "/new.har",
                                          r.dir.File("help/context.map"), sti};
  std::size_t shown = 0;
  std::function<void(QWidget*)> pick = [&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr) << d->metaObject()->className() << " " << d->windowTitle().toStdString() << " " << shown;
    const std::string name = tries[shown++];
    if (shown < tries.size()) OnModal(pick);
    kx::testutil::TypeFileName(fd, QString::fromStdString(name));
    static_cast<QDialog*>(fd)->accept();
  };
  OnModal(pick);
  EXPECT_TRUE(w.close()) << ::testing::PrintToString(r.messages);
  EXPECT_EQ(shown, tries.size());
  EXPECT_EQ(r.Told("holds the suite's programs, which a save must never replace.\nChoose another folder."), 4u)
      << ::testing::PrintToString(r.messages);
  EXPECT_EQ(ReadAll(r.prog + "/kald-an.txt"), kald);
  EXPECT_EQ(ReadAll(map), "1=a.htm\n");
  EXPECT_EQ(kx::testutil::Entries(oapp + "/dravorva.chm").size(), 1u);  // no backup beside it
  EXPECT_FALSE(fs::exists(r.prog + "/new.har"));
  EXPECT_NE(ReadAll(sti), "stored input\n");  // the user's folder took the results
}

// Cancel in the record's dialog at close: nothing is written and the
// viewer's results stay open; the next close saves them all.
TEST(AnalyseWindow, CancelInTheRecordDialogAtCloseChangesNothing) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  ASSERT_NE(r.Evaluate("gdp ;"), nullptr);
  const std::vector<std::string> before = r.ViewerHeaders();
  w.CloseDownAnswerHook = [] { return 2; };
  r.answer = kMbYes;
  bool cancel = true;
  w.SaveDialogHook = [&](const std::string&, std::string& name) {
    name = r.dir.File("record.txt");
    return !cancel;
  };
  const std::string out = r.dir.File("out.har");
  auto pickResults = [&] {
    OnModal([&](QWidget* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(fd, nullptr);
      kx::testutil::TypeFileName(fd, QString::fromStdString(out));
      static_cast<QDialog*>(fd)->accept();
    });
  };
  pickResults();
  EXPECT_FALSE(w.close());
  EXPECT_FALSE(w.ClosingDown);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(r.dir.File("record.txt")));
  EXPECT_EQ(r.ViewerHeaders(), before);
  cancel = false;
  pickResults();
  EXPECT_TRUE(w.close());
  PHarData f;
  std::string err;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(out, f, false, false, skipped, err)) << err;
  std::vector<std::string> saved;
  for (std::int32_t i = 1; i <= f->NHeaders; ++i) saved.push_back(f->Headers[static_cast<std::size_t>(i)]->Name);
  for (const std::string& h : before)
    EXPECT_NE(std::find(saved.begin(), saved.end(), h), saved.end()) << h;
  EXPECT_NE(ReadAll(r.dir.File("record.txt")).find("gdp"), std::string::npos);
  for (const auto& e : fs::directory_iterator(r.dir.Path()))
    EXPECT_NE(e.path().extension(), ".bak") << e.path();
}

// Every question of the close-down that offers to save: Escape means Cancel
// as the Cancel button does, and a cancelled close changes nothing: Dravik
// stays open with its results, and no file is written or removed.
TEST(AnalyseWindow, EscapeOrCancelAtEachCloseDownQuestionChangesNothing) {
  auto tree = [](const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      std::string line = e.path().string();
      if (e.is_regular_file()) line += " " + ReadAll(e.path().string());
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Way {
    const char* name;
    bool escape;
  };
  for (const bool record : {false, true})
    for (const Way way : {Way{"Escape", true}, Way{"Cancel", false}}) {
      SCOPED_TRACE(std::string(record ? "record question, " : "close-down question, ") + way.name);
      SaveRig r;
      TAnalyseF& w = r.Make(r.sl4);
      ASSERT_TRUE(r.StartAndLoad());
      ASSERT_NE(r.Evaluate("gdp ;"), nullptr);
      const std::vector<std::string> headers = r.ViewerHeaders();
      const std::vector<std::string> before = tree(r.dir.Path());
      ScopedAskSink boxes{nullptr};  // the real boxes answer
      InstallQtAskSink();
      std::vector<std::string> buttons, others;
      bool answered = false;
      // Answers the question when it is up; a file dialog on the way is
      // given the results' name.
      auto* poll = new QTimer;
      poll->setInterval(10);
      QObject::connect(poll, &QTimer::timeout, [&, poll] {
        QWidget* d = QApplication::activeModalWidget();
        if (d == nullptr) return;
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
          kx::testutil::TypeFileName(fd, QString::fromStdString(r.dir.File("out.har")));
          static_cast<QDialog*>(fd)->accept();
          return;
        }
        QAbstractButton* cancel = nullptr;
        if (auto* vy = qobject_cast<Tvydialog*>(d)) {
          for (int i = 0; i < vy->NumButtons; ++i) {
            buttons.push_back(vy->Buttons[static_cast<std::size_t>(i)]->text().toStdString());
            if (buttons.back() == "Cancel") cancel = vy->Buttons[static_cast<std::size_t>(i)];
          }
        } else if (auto* box = qobject_cast<QMessageBox*>(d)) {
          if (box->text().toStdString() != "Do you want to save a record of all statements evaluated?") {
            // Any other box on the way is shown in the failure and answered Yes.
            others.push_back(box->text().toStdString());
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) QTest::mouseClick(yes, Qt::LeftButton);
            return;
          }
          for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text().remove('&').toStdString());
          cancel = box->button(QMessageBox::Cancel);
        } else {
          return;
        }
        poll->stop();
        poll->deleteLater();
        answered = true;
        ASSERT_NE(cancel, nullptr) << ::testing::PrintToString(buttons);
        if (way.escape)
          QTest::keyClick(d, Qt::Key_Escape);
        else
          QTest::mouseClick(cancel, Qt::LeftButton);
      });
      poll->start();
      if (record)
        w.CloseDownAnswerHook = [] { return 2; };
      else
        w.CloseDownAnswerHook = nullptr;
      EXPECT_FALSE(w.close());
      EXPECT_TRUE(answered) << ::testing::PrintToString(others);
      if (!answered) {
        poll->stop();
        poll->deleteLater();
      }
      EXPECT_FALSE(w.ClosingDown);
      EXPECT_EQ(r.ViewerHeaders(), headers);
      EXPECT_EQ(tree(r.dir.Path()), before);
      // Still open: a later close asks again and ends.
      w.CloseDownAnswerHook = [] { return 1; };
      ScopedAskSink no{[](const AskRequest&) { return kMbNo; }};
      EXPECT_TRUE(w.close());
    }
}

// The window form's -savehar into a folder that cannot be written: the save
// at close fails and the dialog offers another name.
TEST(AnalyseWindow, AWindowFormResultThatCannotBeWrittenAsksForAnotherName) {
  SaveRig r;
  const std::string ro = r.dir.File("readonly");
  fs::create_directories(ro);
  TDravikCmdLine cmd;
  cmd.SaveHar = ro + "/out.har";
  TAnalyseF& w = r.Make(r.sl4, cmd);
  ASSERT_TRUE(r.StartAndLoad());
  ASSERT_NE(r.Evaluate("gdp ;"), nullptr);
  testutil::ReadOnlyScope lock(ro);
  if (!lock.Ok()) GTEST_SKIP() << "no read-only folder on this system";
  w.CloseDownAnswerHook = [] { return 2; };
  r.answer = kMbNo;  // no record
  const std::string other = r.dir.File("other.har");
  std::string offered;
  OnModal([&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    offered = fd->directory().absolutePath().toStdString();
    kx::testutil::TypeFileName(fd, QString::fromStdString(other));
    static_cast<QDialog*>(fd)->accept();
  });
  EXPECT_TRUE(w.close());
  EXPECT_EQ(r.Told("Cannot save file "), 1u) << ::testing::PrintToString(r.messages);
  EXPECT_EQ(r.Told("Choose another folder or name."), 1u) << ::testing::PrintToString(r.messages);
  EXPECT_EQ(fs::path(offered).lexically_normal(), fs::path(ro).lexically_normal());
  EXPECT_FALSE(fs::exists(ro + "/out.har"));
  PHarData f;
  std::string err;
  bool skipped = false;
  EXPECT_TRUE(ReadHarFile(other, f, false, false, skipped, err)) << err;
}

// A levels-results request that fails before its statements run leaves no
// label for the next, unrelated result.
TEST(AnalyseWindow, FailedLevelsRequestLeavesNoLabelForTheNextResult) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
  const std::pair<std::string, std::string> failing[] = {{"nosuch", "100"}, {"y", "abc"}, {"y", "5e4294967297"}};
  for (const auto& [linear, levels] : failing) {
    w.EvaluateLevelsResults(linear, levels, true);
    const THeadRec* h = r.Evaluate("y ;");
    ASSERT_NE(h, nullptr) << linear << " " << levels;
    EXPECT_EQ(h->LongName, "y ;") << linear << " " << levels;
  }
}


// ============================================================================
// Every save command of Dravik's analysis window and its viewer, set against
// every way a save can go wrong or be turned back (support/savedoors.h).

// Dravik's analysis window on the rig's solution, with one result in its
// viewer; from here on its questions are boxes, the close-down's included.
struct DravikSession {
  explicit DravikSession(const TDravikCmdLine& cmd = {}) {
    w = &r.Make(r.sl4, cmd);
    ready = r.StartAndLoad() && r.Evaluate("gdp ;") != nullptr;
    w->CloseDownAnswerHook = nullptr;
    InstallQtAskSink();
    boxes.emplace(nullptr);
  }
  std::vector<std::string> Said() const { return r.messages; }
  QWidget* Window() { return w; }
  SaveRig r;
  TAnalyseF* w = nullptr;
  bool ready = false;
  std::optional<ScopedAskSink> boxes;
};

std::vector<kx::testutil::SaveDoor> DravikWindowDoors() {
  using namespace savedriver;
  using Answers = std::vector<std::pair<std::string, QMessageBox::StandardButton>>;
  const std::string saveResults = "Do you want to save the results of all calculations";
  const std::string record = "Do you want to save a record of all statements evaluated?";
  const std::string resultsDialog = "Dravik calculations", recordDialog = "Record Expressions";
  // The viewer keeps a file it replaces as a backup; its dialog asks only
  // with its option to ask set.
  const std::string backups = "Orvane";
  const auto session = [](const std::string&) { return std::make_unique<DravikSession>(); };
  const auto exit = [](DravikSession& s) { ChooseMenuItem(s.Window(), "File1", "Exit1"); };
  // Another solution chosen: the load that follows runs to its end.
  const auto open = [](DravikSession& s) {
    ChooseMenuItem(s.Window(), "File1", "Open1");
    anwin::RunJobChain(*s.w);
  };
  const auto viewer = [](const char* menu, const char* item) {
    return [menu, item](DravikSession& s) {
      s.w->Viewer()->activateWindow();
      ChooseMenuItem(s.w->Viewer(), menu, item);
    };
  };
  const auto ctrlS = [](DravikSession& s) {
    QWidget* v = s.w->ViewerWindow();
    ASSERT_TRUE(kx::testutil::ActivateAndWait(v));
    QTest::keyClick(v, Qt::Key_S, Qt::ControlModifier);
  };
  const std::string saveKeys = "key, save options, file dialog, boxes";
  const auto plan = [](std::string dialog, Answers questions, int type = 0, int extent = 0) {
    return [dialog, questions, type, extent](DravikSession& s, const std::string& file, bool yes) {
      SavePlan p;
      p.path = file;
      p.yes = yes;
      p.dialog = dialog;
      p.questions = questions;
      p.open = s.r.sl4;
      p.elsewhere = s.r.dir.File("elsewhere.har");
      p.type = type;
      p.extent = extent;
      return p;
    };
  };
  const Answers saveNoRecord = {{saveResults, QMessageBox::Yes}, {record, QMessageBox::No}};
  kx::testutil::SaveDoor recordAtLoad =
      Row("Dravik", "File > Open another solution: the record of statements evaluated",
          "menu, open dialog, boxes, file dialogs", "out.txt", true);
  // Without a small disk to mount, no full disk for it: the record is offered
  // only once the results are saved, which a file-size limit stops too.
  recordAtLoad.fullDiskByLimit = false;
  const std::string closeDown = "menu, close-down dialog, boxes, file dialog";
  // The viewer's save dialog puts the type's extension on a name without one.
  const auto typeExt = [](kx::testutil::SaveDoor d) {
    d.noStream = "a name without an extension (or ending in a period) gets the type's own";
    return d;
  };
  std::vector<kx::testutil::SaveDoor> doors = {
      SessionDoor<DravikSession>(
          typeExt(Row("Dravik", "File > Exit, \"Closing down Dravik\": Yes, results named in the save dialog",
                      closeDown, "out.har", false, backups)),
          session, plan(resultsDialog, saveNoRecord), exit),
      SessionDoor<DravikSession>(
          typeExt(Row("Dravik",
                      "File > Exit, \"Closing down Dravik\": Yes, results named in the save dialog, the viewer set to "
                      "ask before replacing a file",
                      closeDown, "out.har", true, backups)),
          [](const std::string&) {
            auto s = std::make_unique<DravikSession>();
            s->w->Viewer()->Doc().PromptOverWrite = true;
            return s;
          },
          plan(resultsDialog, saveNoRecord), exit),
      SessionDoor<DravikSession>(
          Row("Dravik", "window form -savehar NAME, then File > Exit, \"Closing down Dravik\": Yes",
              "command line, menu, close-down dialog, boxes", "out.har", true, backups),
          [](const std::string& file) {
            TDravikCmdLine cmd;
            cmd.SaveHar = file;
            return std::make_unique<DravikSession>(cmd);
          },
          plan(resultsDialog, {{record, QMessageBox::No}}), exit),
      SessionDoor<DravikSession>(
          Row("Dravik", "File > Exit, \"Closing down Dravik\": Yes, the record of statements evaluated", closeDown,
              "out.txt", true),
          session, plan(recordDialog, {{saveResults, QMessageBox::No}, {record, QMessageBox::Yes}}), exit),
      SessionDoor<DravikSession>(
          typeExt(Row("Dravik", "File > Open another solution: the results so far",
                      "menu, open dialog, boxes, file dialog", "out.har", false, backups)),
          session, plan(resultsDialog, saveNoRecord), open),
      SessionDoor<DravikSession>(
          recordAtLoad, session, plan(recordDialog, {{saveResults, QMessageBox::Yes}, {record, QMessageBox::Yes}}),
          open),
      SessionDoor<DravikSession>(
          Row("Dravik", "Options > Diagnostic Information > Save", "menu, diagnostics dialog, file dialog, boxes",
              "diag.txt", true),
          session, plan("Diagnostic", {}),
          [](DravikSession& s) { ChooseMenuItem(s.Window(), "Options1", "DiagnosticInformation1"); }),
      SessionDoor<DravikSession>(
          Row("Dravik", "Help > Diagnostic Information > Save", "menu, diagnostics dialog, file dialog, boxes",
              "diag.txt", true),
          session, plan("Diagnostic", {}),
          [](DravikSession& s) { ChooseMenuItem(s.Window(), "Help1", "DiagnosticInformation2"); }),
      SessionDoor<DravikSession>(
          Row("Dravik's viewer", "Help > About Orvane/Diagnostics > Diagnostics > Save",
              "menu, about box, diagnostics dialog, file dialog, boxes", "diag.txt", true),
          session, plan("Diagnostic", {}), viewer("Help1", "Help1_About")),
      // Inside Dravik the viewer's Save items are hidden; Ctrl+S brings its
      // save options and the save dialog.
      SessionDoor<DravikSession>(
          typeExt(Row("Dravik's viewer", "Ctrl+S, all headers as a header array file", saveKeys, "out.har", false,
                      backups)),
          session, plan("Save", {}, 0, 0), ctrlS),
      SessionDoor<DravikSession>(
          typeExt(Row("Dravik's viewer", "Ctrl+S, all headers as a text file", saveKeys, "out.csv", false, backups)),
          session, plan("Save", {}, 1, 0), ctrlS),
      SessionDoor<DravikSession>(
          typeExt(Row("Dravik's viewer", "Ctrl+S, the selected header as a header array file", saveKeys, "r001.har",
                      false, backups)),
          session, plan("Save", {}, 0, 1), ctrlS),
      SessionDoor<DravikSession>(
          typeExt(Row("Dravik's viewer", "Ctrl+S, the selected header as a text file", saveKeys, "r001.csv", false,
                      backups)),
          session, plan("Save", {}, 1, 1), ctrlS),
      SessionDoor<DravikSession>(
          typeExt(Row("Dravik's viewer", "Export > Save Screen as CSV file", "menu, file dialog, boxes", "out.csv",
                      false, backups)),
          session, plan("Save", {}), viewer("Export1", "Export_Save")),
      SessionDoor<DravikSession>(
          Row("Dravik's viewer", "File > Print Screen, set up to print to a PDF file",
              "menu, print dialog, printer set-up, boxes", "out.pdf", true),
          session, plan("", {}), viewer("File1", "File_Print")),
  };
  return doors;
}

// Each door a test of its own, with its own time limit and run beside the
// others: every row of a door starts a session of its own.
class AnalyseWindowSaveDoor : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AnalyseWindowSaveDoor, KeepsTheOlderFileOrReplacesItWhole) {
  kx::testutil::CheckEverySaveDoor(DravikWindowDoors(), KILLATRENAME_PATH, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Door, AnalyseWindowSaveDoor, ::testing::Range<std::size_t>(0, DravikWindowDoors().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& door) {
                           return kx::testutil::SaveDoorTestName(DravikWindowDoors(), door.param);
                         });

}  // namespace

// A statements file keeps its Latin-1 letters byte for byte in the memo and
// in what is evaluated: before, the memo read them in the locale's encoding
// and held U+FFFD in their place. A UTF-8 file's letters are bytes as well:
// the A0 of "\xc3\xa0" (a no-break space in Latin-1) was made a blank.
TEST(AnalyseWindow, StatementsKeepTheirLatin1Letters) {
  SaveRig r;
  TAnalyseF& w = r.Make(r.sl4);
  ASSERT_TRUE(r.StartAndLoad());
  const std::string comment = "! f\xfcr K\xe4se, \xe0 la carte, \xc3\xa0 l\xc3\xa0\xa0\xdf \xff !";
  const std::string stmt = "(all,r,REG) qo(\"food\",r) " + comment + " ;";
  const std::string file = WriteAll(r.dir.File("stmts.txt"), comment + "\r\n" + stmt + "\n");
  // A statement's text runs from the end of the one before: the comment line
  // leads it, its line end two blanks.
  const std::string longName = (comment + "  " + stmt).substr(0, 70);
  w.OpenDialogHook = [&](const std::string&, const std::string&, std::string& chosen) {
    chosen = file;
    return true;
  };
  w.LoadStatementsButtonClick();
  EXPECT_EQ(EditorText(w.ExpressionMemo), BytesText(comment + "\n" + stmt));
  EXPECT_EQ(w.MemoLines(), (std::vector<std::string>{comment, stmt}));
  QTest::mouseClick(w.Parse1Btn, Qt::LeftButton);
  const std::vector<std::string> names = r.ViewerHeaders();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(r.messages, std::vector<std::string>{});
  EXPECT_EQ(w.MemoLines(), (std::vector<std::string>{comment, stmt}));
  // The result's long name keeps the comment's letters, in the viewer and in
  // the saved file.
  const THeadRec* h = r.Header(names.back());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->LongName, longName);
  // Handed over from the editor, the statement keeps them too.
  const std::vector<std::string> lines = {"formula x = 1;  formula (all,r,REG)", "  SHR(r) = SHR(r) * 2 " + comment + " ;"};
  w.LoadStatementFromQuillet(lines, 1, 2, 17, static_cast<std::int32_t>(lines[1].size()), 2, 2, 3, 8, "fm", false,
                             false, false, "");
  EXPECT_EQ(w.MemoLines(), (std::vector<std::string>{"formula (all,r,REG)", lines[1]}));
  QTest::mouseClick(w.Parse1Btn, Qt::LeftButton);
  const THeadRec* handed = r.Header(r.ViewerHeaders().back());
  ASSERT_NE(handed, nullptr);
  EXPECT_NE(handed->LongName.find("f\xfcr K\xe4se"), std::string::npos) << handed->LongName;
  const std::string saved = r.dir.File("results.har");
  w.Viewer()->Saver().SavedResultsName = saved;
  w.Viewer()->Close1Click();
  PHarData f;
  std::string err;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(saved, f, false, false, skipped, err)) << err;
  bool found = false;
  for (std::int32_t i = 1; i <= f->NHeaders; ++i) {
    const THeadRec* s = f->Headers[static_cast<std::size_t>(i)].get();
    if (!s || s->Name != names.back()) continue;
    found = true;
    EXPECT_EQ(s->LongName, longName);
  }
  EXPECT_TRUE(found);
}

}  // namespace KX_TEST_FILE
