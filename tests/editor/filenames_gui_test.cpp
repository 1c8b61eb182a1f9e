#include "editor/editform_gui.h"
#include "editor/quilletmain_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/lsan_fontconfig.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::Shown;
using testutil::WriteAll;

// Quillet on a file whose folder and name go beyond Latin-1: the caption, the
// tab and the Save As proposal name it as the system does, a name typed in the
// dialog is written under those bytes, and the text keeps its own bytes.
TEST(QuilletNames, OpenSaveAsAndReopenBeyondLatin1) {
  // The dialog a user meets where the desktop offers none of its own.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  testutil::TempFolder home("quilletnames");
  testutil::ScopedEnv env;
  env.Set("ZKKEEP", home.File("keep"));
  env.Set("ZKTEMP", home.File("temp"));
  env.Set("COMSPEC", "/usr/bin/env");
  fs::create_directories(home.File("keep"));
  fs::create_directories(home.File("temp"));
  const std::string bytes = "Coefficient c ; ! caf\xE9 !\r\n";
  for (const testutil::NameCase& c : testutil::kNameCases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = fs::path(home.File(c.folder)).lexically_normal().string();
    fs::create_directories(folder);
    const std::string opened = WriteAll(folder + "/Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC.vld", bytes);
    int code = -1;
    auto form = OpenQuilletWindow(opened, code);
    ASSERT_NE(form, nullptr);
    form->show();
    QApplication::processEvents();
    form->CaptionTimerTimer();  // the caption after the opening title's flash
    EXPECT_EQ(form->windowTitle().toStdString(), "Quillet - " + opened);
    EXPECT_EQ(form->FileTabs()->tabText(0).toStdString(), "Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC.vld");

    QString proposed, shownFolder;
    testutil::OnModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      auto* edit = d ? d->findChild<QLineEdit*>("fileNameEdit") : nullptr;
      if (edit == nullptr) {
        w->close();
        return;
      }
      proposed = d->selectedFiles().value(0);
      shownFolder = d->directory().absolutePath();
      testutil::TypeFileName(d, Shown(c.stem) + ".vld");
      static_cast<QDialog*>(d)->accept();
    });
    form->MenuAction("Saveas1")->trigger();
    EXPECT_EQ(proposed.toStdString(), opened);
    EXPECT_EQ(shownFolder.toStdString(), folder);
    const std::string saved = folder + "/" + c.stem + ".vld";
    EXPECT_EQ(ReadAll(saved), bytes);
    EXPECT_EQ(ReadAll(opened), bytes);
    EXPECT_EQ(testutil::NamesIn(folder),
              (std::set<std::string>{"Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC.vld", std::string(c.stem) + ".vld"}));
    ASSERT_NE(form->ActiveEntry(), nullptr);
    EXPECT_EQ(form->ActiveEntry()->FileName, saved);
    EXPECT_EQ(form->FileTabs()->tabText(form->FileTabs()->currentIndex()).toStdString(), std::string(c.stem) + ".vld");

    // Reopened in a window of its own: the same name, the same text.
    auto again = OpenQuilletWindow(saved, code);
    ASSERT_NE(again, nullptr);
    again->show();
    QApplication::processEvents();
    again->CaptionTimerTimer();
    EXPECT_EQ(again->windowTitle().toStdString(), "Quillet - " + saved);
    ASSERT_NE(again->ActiveEntry(), nullptr);
    EXPECT_EQ(again->ActiveEntry()->Memo->text().toLatin1().toStdString(), bytes);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
