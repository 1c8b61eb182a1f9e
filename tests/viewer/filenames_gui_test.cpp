/*
 * Each folder case takes one file through a full round: it is written straight to disk, opened in
 * the window, changed by a paste, saved through the file dialog, read back, then opened again.
 * Values reads the saved file without the window, so the numbers are checked on disk and not only
 * on screen. Message and question sinks stand in for the boxes and live across all the cases; the
 * messages they gather are checked once, after the last.
 */
#include "viewer/orvane1_gui.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "foundations/msgsink.h"
#include "hardata/harfile_testutil.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/testutil.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/orvanemain_gui.h"
#include "viewer/saveopt_gui.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::Shown;

// Headers count from 1. An unreadable or empty file gives an empty vector, so the caller's
// comparison fails instead of indexing a header that is not there.
std::vector<float> Values(const std::string& path) {
  PHarData back;
  bool skipped = false;
  std::string err;
  EXPECT_TRUE(ReadHarFile(path, back, false, false, skipped, err)) << err;
  if (!back || back->NHeaders < 1) return {};
  auto flat = back->Headers[1]->HeadMat.Flat();
  return std::vector<float>(flat.begin(), flat.end());
}

// Orvane on a file whose folder and name go beyond Latin-1: the caption names
// it as the system does, and after a paste Ctrl+S proposes that very file in
// its folder, so the save replaces it rather than writing a new one beside it.
TEST(OrvaneNames, OpenPasteSaveAndReopenBeyondLatin1) {
  testutil::TempFolder home("orvanenames");
  testutil::ScopedEnv env;
  env.Set("ZKKEEP", home.File("keep"));
  env.Set("ZKTEMP", home.File("temp"));
  fs::create_directories(home.File("keep"));
  fs::create_directories(home.File("temp"));
  std::vector<std::string> msgs;
  ScopedMessageSink sink([&](const MsgRequest& m) { msgs.push_back(m.text); });
  ScopedAskSink ask([](const AskRequest&) -> unsigned { return kMbYes; });
  // The literal is split because a hex escape takes every hex digit after it: the e would
  // otherwise join \x9F.
  const std::string name = "Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC.har";
  for (const testutil::NameCase& c : testutil::kNameCases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = fs::path(home.File(c.folder)).lexically_normal().string(), path = folder + "/" + name;
    fs::create_directories(folder);
    PHarData f = testutil::NewFile();
    testutil::Add(f.get(), testutil::MakeReal("AAA", {2, 2}, [](std::size_t i) { return static_cast<float>(i); }));
    std::string err, hn;
    ASSERT_TRUE(WriteHarFile(path, "test", "now", f.get(), hn, err)) << err;
    int code = -1;
    auto w = OpenOrvaneWindow(path, code);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Orvane - " + Shown(path));
    w->ContentsChoose(1);
    ASSERT_EQ(w->Doc().ScreenState, 2);
    QApplication::clipboard()->setText(QStringLiteral("5\t6\r\n7\t8\r\n"));
    ASSERT_TRUE(kx::testutil::ActivateAndWait(w.get()));
    QTest::keyClick(w->DataTable, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(w->Doc().Modified);

    QString proposed, shownFolder;
    // Set before Ctrl+S, since the key press does not return until the dialog closes. Another
    // window in its place is closed, leaving proposed empty for the check below to fail.
    testutil::OnModal([&](QWidget* m) {
      auto* d = qobject_cast<QFileDialog*>(m);
      if (d == nullptr) {
        m->close();
        return;
      }
      proposed = d->selectedFiles().value(0);
      shownFolder = d->directory().absolutePath();
      // QFileDialog makes accept protected; through QDialog it is public and still runs the file
      // dialog's own version.
      static_cast<QDialog*>(d)->accept();
    });
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(proposed, Shown(path));
    EXPECT_EQ(shownFolder, Shown(folder));
    EXPECT_FALSE(w->Doc().Modified);
    // The first index runs fastest, so the pasted rows 5 6 and 7 8 are stored by column as 5, 7,
    // 6, 8.
    EXPECT_EQ(Values(path), (std::vector<float>{5, 7, 6, 8}));
    // No second file beside the opened one, under any spelling of its name.
    int hars = 0;
    for (const std::string& n : testutil::NamesIn(folder)) hars += n.size() > 4 && n.substr(n.size() - 4) == ".har";
    EXPECT_EQ(hars, 1);
    w->close();

    auto again = OpenOrvaneWindow("#" + path, code);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->windowTitle(), "Orvane - " + Shown(path));
    ASSERT_EQ(again->Doc().FData->NHeaders, 1);
    again->close();
  }
  for (const std::string& m : msgs) EXPECT_EQ(m.find('?'), std::string::npos) << m;
}

}  // namespace

}  // namespace KX_TEST_FILE
