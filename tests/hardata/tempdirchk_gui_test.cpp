/*
 * Walks through the dialogs that let a user change the temporary directory, with no real dialog
 * shown. The fixture replaces the folder chooser and both message sinks, so a test queues answers,
 * calls Offer and then looks at the returned folder and the recorded texts. Answers are used up in
 * the order the questions come, so each queue mirrors the path through the dialogs. The last test
 * is separate and checks the cleaning of a text box.
 */
#include "hardata/tempdirchk_gui.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>

#include "foundations/msgsink.h"
#include "hardata/anutil_gui.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

// The user's answers and folder choice are scripted; every box is recorded.
class OfferTempDirTest : public ::testing::Test {
 protected:
  // An empty choice_ stands for Cancel; otherwise the chooser hands back that folder.
  void SetUp() override {
    prevChooser_ = SetFolderChooser([this](std::string& folder, int) {
      if (choice_.empty()) return false;
      folder = choice_;
      return true;
    });
  }
  // The installed chooser captures this fixture, so it must be taken out before the fixture is
  // destroyed.
  void TearDown() override { SetFolderChooser(prevChooser_); }

  // The result starts as "unset", so a call that never wrote it would fail the comparisons. The
  // current folder goes in last, and is the expected result whenever the change is turned down.
  std::string Offer(bool offerDefault, const std::string& defaultDir = "/var/zkdefault") {
    std::string result = "unset";
    OfferChangeTempDir("Dravik", "/opt/dravik", keep_.Path(), 8102, defaultDir, offerDefault, result,
                       current_.Path());
    return result;
  }

  testutil::TempFolder current_{"cur"};
  testutil::TempFolder chosen_{"chosen"};
  testutil::TempFolder keep_{"keep"};
  std::string choice_;
  std::deque<unsigned> answers_;
  std::vector<std::string> asked_, told_;
  unsigned lastDefault_ = 0;
  FolderChooser prevChooser_;
  // Once the queue is empty the answer is 0, which is not a yes, so a question a test did not
  // foresee cannot be agreed to by accident. The sinks are declared after the containers they
  // write to and so are destroyed before them.
  ScopedAskSink ask_{[this](const AskRequest& r) {
    asked_.push_back(r.text);
    lastDefault_ = r.defaultButton;
    if (answers_.empty()) return 0u;
    const unsigned a = answers_.front();
    answers_.pop_front();
    return a;
  }};
  ScopedMessageSink msg_{[this](const MsgRequest& r) { told_.push_back(r.text); }};
};

TEST_F(OfferTempDirTest, AnythingButYesKeepsTheCurrentFolder) {
  answers_ = {kMbNo};
  EXPECT_EQ(Offer(false), current_.Path());
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "Dravik writes files to a temporary directory.\r\n"
                       "This directory should be on a drive with at least 5-10 Mb free.\r\n"
                       "Each time you exit from Dravik, all files in this directory are deleted, so you should "
                       "not use this directory for any other purpose.\r\n\r\n"
                       "This temporary directory is currently\r\n  " + current_.Path() +
                       "\r\nDo you wish to change it?");
  // Offering the default adds a second question, and Cancel there also keeps the current folder.
  answers_ = {kMbYes, kMbCancel};
  EXPECT_EQ(Offer(true), current_.Path());
}

TEST_F(OfferTempDirTest, DefaultFolderSkipsAllButTheNameQuestion) {
  // The first yes agrees to a change, the second takes the default folder.
  answers_ = {kMbYes, kMbYes};
  EXPECT_EQ(Offer(true, "/"), "/");  // taken without the folder checks
  EXPECT_EQ(asked_[1].rfind("You can either\r\n1. Change to the default directory, which is\r\n    /\r\nor\r\n", 0), 0u);
  // Clearing the record makes the indexes below count from this call on.
  asked_.clear();
  // The plus sign in the name brings a third question. Answering no to it gives up the change, and
  // the closing notice arrives through the ask sink too, as the fourth box.
  answers_ = {kMbYes, kMbYes, kMbNo};
  EXPECT_EQ(Offer(true, "/var/zk+temp"), current_.Path());
  ASSERT_EQ(asked_.size(), 4u);
  EXPECT_NE(asked_[2].find("The name you have just chosen\r\n  /var/zk+temp\r\ncontains other characters."),
            std::string::npos);
  EXPECT_EQ(asked_[3], "Making no change in the name of the Temporary Directory.");
}

TEST_F(OfferTempDirTest, ChosenFolderIsCheckedBeforeItIsAccepted) {
  choice_ = chosen_.Path();
  // Yes to changing, then no to the default, which leads on to the folder chooser.
  answers_ = {kMbYes, kMbNo};
  EXPECT_EQ(Offer(true), chosen_.Path());  // empty and plainly named

  testutil::WriteAll(chosen_.File("notes.txt"), "x");
  // Without the default offer there is no second question, so the single yes is spent on agreeing
  // to a change and the not-empty question gets 0.
  answers_ = {kMbYes};
  EXPECT_EQ(Offer(false), current_.Path());  // the not-empty question unanswered
  EXPECT_EQ(asked_.back(), "The directory\r\n" + chosen_.Path() + "\r\nyou have nominated is not empty. Do you want to continue?");
  // No is the preselected button, so pressing Enter by habit does not accept a folder whose files
  // will be deleted.
  EXPECT_EQ(lastDefault_, kMbNo);
  answers_ = {kMbYes, kMbYes};
  EXPECT_EQ(Offer(false), chosen_.Path());

  // An .exe file rules the folder out altogether: two yes answers do not help, and the reason
  // comes as a message, not a question.
  testutil::WriteAll(chosen_.File("setup.exe"), "x");
  answers_ = {kMbYes, kMbYes};
  EXPECT_EQ(Offer(false), current_.Path());
  EXPECT_EQ(told_.back(), "Sorry, the directory\r\n" + chosen_.Path() +
                              "\r\ncannot be used as the temporary directory since\r\n"
                              "it contains .EXE files which it may not be safe to delete.");

  // The keep folder, which the user may write, is refused all the same.
  choice_ = keep_.Path();
  answers_ = {kMbYes};
  EXPECT_EQ(Offer(false), current_.Path());
  EXPECT_EQ(told_.back(), "Sorry, the directory\r\n" + keep_.Path() + "\r\ncannot be used as the temporary directory.");

  // A top-level folder of the system: refused as such where this user may
  // write it (root), else as a folder that takes no file.
  choice_ = "/usr";
  answers_ = {kMbYes};
  EXPECT_EQ(Offer(false), current_.Path());
  EXPECT_EQ(told_.back(), ::access("/usr", W_OK) == 0
                              ? "Sorry, the directory\r\n/usr\r\ncannot be used as the temporary directory."
                              : std::string("You cannot write to directory:/usr: ") + std::strerror(EACCES));
}

TEST_F(OfferTempDirTest, FolderDialogRefusesIllegalUnchangedAndUnwritableFolders) {
  // Passed in as the current folder and replaced only when a choice is accepted.
  std::string folder = current_.Path();
  choice_ = chosen_.Path() + "/a*b";
  EXPECT_FALSE(ChooseWriteableDir(folder, true, 8102));
  EXPECT_EQ(told_.back(), "Sorry. This name contains the illegal character *");
  // The trailing slash does not make it another folder. The message also shows that the refusal
  // just above left the variable alone.
  choice_ = current_.Path() + "/";
  EXPECT_FALSE(ChooseWriteableDir(folder, true, 8102));
  EXPECT_EQ(told_.back(), "Output directory is unchanged\r\nDOUBLE-clicking is required");
  choice_ = chosen_.File("missing");
  EXPECT_FALSE(ChooseWriteableDir(folder, true, 8102));
  EXPECT_EQ(told_.back(), "You cannot write to directory:" + chosen_.File("missing") + ": No such file or directory");
  // With the second argument false the same missing folder is accepted, so that argument governs
  // the check for writing.
  EXPECT_TRUE(ChooseWriteableDir(folder, false, 8102));
  EXPECT_EQ(folder, chosen_.File("missing"));
  choice_.clear();
  EXPECT_FALSE(ChooseWriteableDir(folder, true, 8102));  // Cancel
}

}  // namespace

namespace {

TEST(CleanMemo, EveryLineCleanedAndTheMemoUnmodified) {
  QPlainTextEdit memo;
  memo.setPlainText(QString::fromLatin1("a\tb\n\xE9t\xE9 ok"));
  // Set by hand so that the false at the end can only come from the cleaning call. The tab must
  // become a blank while the accented letters stay.
  memo.document()->setModified(true);
  CleanMemoLines(&memo);
  EXPECT_EQ(memo.toPlainText(), QString::fromLatin1("a b\n\xE9t\xE9 ok"));
  EXPECT_FALSE(memo.document()->isModified());
}

}  // namespace

}  // namespace KX_TEST_FILE
