/*
 * Tests the favourite file extensions and the file dialog that offers them. Using a file adds a
 * weight to its extension's count, the counts give the favourites filter, and an accepted dialog
 * feeds its file back into the counts. The table is shared by the whole process, so each test that
 * uses it first clears or loads it.
 */
#include "hardata/tbfilter.h"
#include "hardata/tbfilter_gui.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "support/testutil.h"

namespace kx {
namespace {

TEST(ExtFilterDialog, NameFilters) {
    // Texts and patterns alternate between the bars. A text that already has brackets keeps them
    // and still gets its patterns added.
    EXPECT_EQ(DialogNameFilters("Text files|*.VLD;*.CMF|Veldo files(*.vld)|*.VLD|All files|*.*"),
              (QStringList{"Text files (*.VLD *.CMF)", "Veldo files(*.vld) (*.VLD)", "All files (*.*)"}));
    // an empty favourite table leaves its filter out
    EXPECT_EQ(DialogNameFilters("Text files||All files|*.*"), QStringList{"All files (*.*)"});
    EXPECT_EQ(DialogNameFilters(""), QStringList{});
}

TEST(ExtFilterDialog, NoteFileUse) {
    ClearExtCounts();
    NoteFileUse("/data/run.1/model.vld", ExtWeightEditor);
    NoteFileUse("/data/run.1/noext", ExtWeightEditor);  // the folder's point is no extension
    // The last extension alone counts, so this adds GZ and not TAR.
    NoteFileUse("/data/archive.tar.gz", ExtWeightEditor);
    EXPECT_EQ(GetExtFilter(), "*.VLD;*.GZ");
    EXPECT_EQ(ExtCounts()[0].Count, 5);
}

class ExtFilterDialogRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "tbfilterguiXXXXXX";
        // The call fills in the X's of tmpl itself, so dir_ must be set afterwards.
        ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
        dir_ = QString::fromStdString(tmpl);
        for (const char* n : {"model.vld", "data.har", "notes.txt"})
            std::ofstream(tmpl + "/" + n) << "x";
        // Loading replaces what an earlier test left, such as a noted HAR.
        LoadExtCounts("VLD:12;CMF:3;");
    }
    QString dir_;
};

TEST_F(ExtFilterDialogRun, ChosenFileIsNotedAndFavouritesComeFirst) {
    QFileDialog dlg(nullptr, "Open", dir_);
    // The Qt dialog is needed because a native one has no child widgets to find or type into.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    QStringList shownFilters;
    QString selectedFilter;
    // The dialog blocks until it closes, so the typing is queued beforehand and runs inside its
    // event loop. The filters are read there as well, since they are set during the call.
    QTimer::singleShot(0, &dlg, [&] {
        shownFilters = dlg.nameFilters();
        selectedFilter = dlg.selectedNameFilter();
        auto* edit = dlg.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "data.har");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QString chosen;
    ASSERT_TRUE(ExecFileDialogWithFilter(dlg, "Favourites|" + GetExtFilter() + "|All files|*.*",
                                         ExtWeightViewer, chosen));
    EXPECT_EQ(shownFilters, (QStringList{"Favourites (*.VLD *.CMF)", "All files (*.*)"}));
    EXPECT_EQ(selectedFilter, "Favourites (*.VLD *.CMF)");
    EXPECT_EQ(chosen, dir_ + "/data.har");
    // HAR was not in the table and joins as the third entry, with the viewer's weight as its
    // count.
    EXPECT_EQ(GetExtFilter(), "*.VLD;*.CMF;*.HAR");
    EXPECT_EQ(ExtCounts()[2].Count, ExtWeightViewer);
}

TEST_F(ExtFilterDialogRun, CancelNotesNothing) {
    QFileDialog dlg(nullptr, "Open", dir_);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    // A starting value shows that cancelling leaves the result untouched.
    QString chosen = "unchanged";
    EXPECT_FALSE(ExecFileDialogWithFilter(dlg, "Favourites|" + GetExtFilter(), ExtWeightViewer, chosen));
    EXPECT_EQ(chosen, "unchanged");
    EXPECT_EQ(GetExtFilter(), "*.VLD;*.CMF");
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
    // Widgets need an application object, so it is made before the tests run and lives until they
    // end.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
