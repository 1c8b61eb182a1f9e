#include "editor/edfile.h"
#include "editor/edopen.h"
#include "editor/edpages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "foundations/lheyfile.h"
#include "platform/outputcheck.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::TempFolder;
using testutil::WriteAll;

TEST(EditorFile, NamesPartsAndKinds) {
  const struct {
    const char* name;
    const char* ext;
    const char* base;
    int32_t kind;
  } cases[] = {
      {"/m/model.vld", ".VLD", "model", fkModel},  {"/m/Run.Sti", ".STI", "Run", fkSti},
      {"/m/m.INF", ".INF", "m", fkInf},            {"/m/a.b.log", ".LOG", "a.b", fkLog},
      {"/m/x.clo", ".CLO", "x", fkClo},            {"/m/c.cmf", ".CMF", "c", fkCmf},
      {"/m/p.htm", ".HTM", "p", fkHtml},           {"/m/p.Html", ".HTML", "p", fkHtml},
      {"/m/f.for", ".FOR", "f", fkFortran},        {"/m/f.f90", ".F90", "f", fkFortran},
      {"/m/notes.txt", ".TXT", "notes", fkOther},  {"/m.d/plain", "", "plain", fkOther},
      {"bare", "", "bare", fkOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperExtOf(c.name), c.ext) << c.name;
    EXPECT_EQ(BaseNameOf(c.name), c.base) << c.name;
    EXPECT_EQ(FileKindOf(UpperExtOf(c.name)), c.kind) << c.name;
  }
  TEditorFile f;
  f.Kind = fkModel;
  f.SetName("/w/sub/Model.Vld");
  EXPECT_EQ(f.FileName, "/w/sub/Model.Vld");
  EXPECT_EQ(f.Dir, "/w/sub");
  EXPECT_EQ(f.BaseName, "Model");
  EXPECT_EQ(f.Ext, ".VLD");
  EXPECT_EQ(f.Kind, fkModel);
  f.SetName("/w/copy.txt");
  EXPECT_EQ(f.Kind, fkModel);  // a name alone changes no kind: the page is opened again for that
}

// A companion is the file there in whatever letters it has; without one,
// the name asked for.
TEST(EditorFile, CompanionsInAnyLetterCase) {
  TempFolder dir{"edfile"};
  WriteAll(dir.File("M.INF"), "");
  WriteAll(dir.File("m.Log"), "");
  TEditorFile f;
  f.SetName(dir.File("m.vld"));
  EXPECT_EQ(f.CompanionName(".inf"), dir.File("M.INF"));
  EXPECT_EQ(f.CompanionName(".LOG"), dir.File("m.Log"));
  EXPECT_EQ(f.CompanionName(".mnc"), dir.File("m.mnc"));
}

// Twenty marks, the latest first: a line marked again moves to the top, the
// oldest drops out, a blank line is not marked.
TEST(EditorFile, BookmarksKeepTheTwentyLatest) {
  TEditorFile f;
  EXPECT_TRUE(f.BookmarkItems().empty());
  EXPECT_EQ(f.BookmarkProposal(), "1");
  for (int line = 1; line <= 21; ++line) EXPECT_TRUE(f.AddBookmark(line, "line " + std::to_string(line)));
  EXPECT_EQ(f.BookmarkLine[1], 21);
  EXPECT_EQ(f.BookmarkLine[20], 2);
  EXPECT_TRUE(f.AddBookmark(10, "line 10"));
  EXPECT_EQ(f.BookmarkLine[1], 10);
  EXPECT_EQ(f.BookmarkLine[2], 21);
  EXPECT_EQ(f.BookmarkLine[20], 2);
  EXPECT_EQ(std::count(f.BookmarkLine.begin(), f.BookmarkLine.end(), 10), 1);
  EXPECT_FALSE(f.AddBookmark(26, ""));
  EXPECT_EQ(f.BookmarkLine[1], 10);
  const auto items = f.BookmarkItems();
  ASSERT_EQ(items.size(), 20u);
  EXPECT_EQ(items[0], "10\tline 10");
  EXPECT_EQ(items[19], "2\tline 2");
  EXPECT_EQ(f.BookmarkProposal(), "10");
}

// A page's file as read: its bytes whole, its line ends, read-only until the
// user switches it; a missing file is an editable empty page.
TEST(EditorFile, PagesLoadTheirBytesAndLineEnds) {
  TempFolder dir{"edload"};
  const struct {
    const char* name;
    std::string bytes;
    bool crlf;
  } cases[] = {
      {"w.cmf", "a\xe9\xff\r\nb\r\n", true},
      {"u.vld", "a\nb\r\n", false},
      {"lead.txt", "\n\r\nx", false},  // no character before the first line end
      {"one.txt", "no end", false},
  };
  for (const auto& c : cases) {
    WriteAll(dir.File(c.name), c.bytes);
    TEditorFile f;
    const TPageLoad l = LoadPageFile(f, dir.File(c.name));
    EXPECT_TRUE(l.Exists && l.Read) << c.name;
    EXPECT_EQ(l.Bytes, c.bytes) << c.name;
    EXPECT_EQ(l.CrLf, c.crlf) << c.name;
    EXPECT_TRUE(l.ReadOnly) << c.name;
    EXPECT_GT(f.FileAge, 0) << c.name;
    EXPECT_EQ(f.Kind, FileKindOf(UpperExtOf(c.name))) << c.name;
  }
  TEditorFile n;
  const TPageLoad l = LoadPageFile(n, dir.File("new.sti"));
  EXPECT_FALSE(l.Exists);
  EXPECT_FALSE(l.ReadOnly);
  EXPECT_TRUE(l.Bytes.empty());
  EXPECT_EQ(n.Kind, fkSti);
  EXPECT_EQ(n.FileAge, -1);
}

// What the editor refuses to open, in its words; the question before a
// missing file becomes a page; the name a page is opened under.
TEST(EditorOpen, RefusalsQuestionsAndTheNameOpened) {
  TempFolder dir{"edopen"};
  {
    LaheyRecordFile f;
    std::string err;
    for (const char* n : {"data.har", "data.dat"}) {
      ASSERT_TRUE(CreateLaheyFile(f, dir.File(n), false, err)) << err;
      ASSERT_TRUE(WriteLaheyRec(f, "abcd", 4, false, err));
      ASSERT_TRUE(f.Close(err));
    }
  }
  fs::create_directories(dir.File("notes.txt"));
  WriteAll(dir.File("own.ini"), "[Options]\n");
  TOwnFiles own;
  own.Files = {dir.File("own.ini")};
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[&](const MsgRequest& r) { msgs.push_back(r); }};
  std::vector<std::string> questions;
  TAnswer answer = TAnswer::No;
  const TAskHook ask = [&](MsgKind, const std::string& text, TAskButtons buttons, int) {
    EXPECT_EQ(buttons, TAskButtons::YesNo);
    questions.push_back(text);
    return answer;
  };
  const struct {
    std::string name;
    std::string told;
  } refused[] = {
      {dir.File("a?b.vld"), "Invalid filename:\n" + dir.File("a?b.vld")},
      {dir.File("run.exe"), "Quillet cannot view EXE file:\n" + dir.File("run.exe")},
      {dir.File("sol.Sl4"), "Quillet cannot view SL4 file:\n" + dir.File("sol.Sl4") + "\nPlease use Pellane instead"},
      {dir.File("data.har"), "Quillet cannot view HAR file:\n" + dir.File("data.har") + "\nPlease use Orvane instead"},
      {dir.File("data.dat"), "File :" + dir.File("data.dat") +
                                 "\nseems to be a Lahey binary file which Quillet cannot view.\n"
                                 "You could try to open it with Orvane."},
      {dir.File("notes.txt"), "File:\n" + dir.File("notes.txt") + "\ncannot be read: it is a folder."},
  };
  for (const auto& r : refused) {
    msgs.clear();
    std::string name = r.name;
    EXPECT_FALSE(CheckOpenName(name, own, ask)) << r.name;
    ASSERT_EQ(msgs.size(), 1u) << r.name;
    EXPECT_EQ(msgs[0].text, r.told);
  }
  EXPECT_TRUE(questions.empty());

  // A missing file: asked about; No opens nothing, Yes a new page.
  std::string name = dir.File("new.cmf");
  EXPECT_FALSE(CheckOpenName(name, own, ask));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Could not find file:\n" + dir.File("new.cmf") + "\nWould you like to create it?");
  answer = TAnswer::Yes;
  EXPECT_TRUE(CheckOpenName(name, own, ask));
  EXPECT_FALSE(CheckOpenName(name, own, nullptr));  // nobody to ask: nothing made
  // The editor's own settings file is opened as it is; a new one of its
  // names is never offered.
  name = dir.File("own.ini");
  EXPECT_TRUE(CheckOpenName(name, own, ask));
  fs::remove(dir.File("own.ini"));
  questions.clear();
  msgs.clear();
  EXPECT_FALSE(CheckOpenName(name, own, ask));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(msgs.size(), 1u);

  // A name in other letters is the file there, opened unasked; a '#' before
  // a name goes, a bare name is made absolute.
  const std::string there = WriteAll(dir.File("Model.TXT"), "text\n");
  questions.clear();
  for (std::string typed : {dir.File("model.txt"), "#" + dir.File("MODEL.txt")}) {
    EXPECT_TRUE(CheckOpenName(typed, own, ask));
    EXPECT_EQ(typed, there);
  }
  const fs::path was = fs::current_path();
  fs::current_path(dir.Path());
  std::string bare = "Model.TXT";
  const bool opened = CheckOpenName(bare, own, ask);
  fs::current_path(was);
  EXPECT_TRUE(opened);
  EXPECT_EQ(fs::path(bare), fs::path(there).lexically_normal());
  EXPECT_TRUE(questions.empty());
}

// The pages in order: a file's page found by its name in any letters (the
// last of two), the listings of a model text among them (never the text's own
// page, nor another model's listings), the last first.
TEST(EditorPages, PagesOfFilesAndOfAModelsListings) {
  TEditorPages pages;
  const char* names[] = {"/w/m.vld", "/w/M.inf", "/w/other.inf", "/w/m.LOG", "/v/m.clo", "/w/m.Clo", "/w/M.VLD"};
  std::vector<const TEditorFile*> made;
  for (const char* n : names) {
    auto f = std::make_unique<TEditorFile>();
    f->SetName(n);
    made.push_back(f.get());
    pages.Insert(pages.Count(), std::move(f));
  }
  ASSERT_EQ(pages.Count(), 7);
  EXPECT_EQ(pages.PageOf("/w/m.vld"), 6);
  EXPECT_EQ(pages.PageOf("/w/m.inf"), 1);
  EXPECT_EQ(pages.PageOf("/w/m.sti"), -1);
  EXPECT_EQ(pages.ListingPages(pages.At(0)), (std::vector<int>{5, 3, 1}));
  EXPECT_EQ(pages.IndexOf(made[6]), 6);
  auto first = std::make_unique<TEditorFile>();
  first->SetName("/w/first.txt");
  pages.Insert(0, std::move(first));
  EXPECT_EQ(pages.IndexOf(made[6]), 7);
  for (const int i : pages.ListingPages(pages.At(1))) pages.Remove(i);
  ASSERT_EQ(pages.Count(), 5);
  std::vector<std::string> left;
  for (int i = 0; i < pages.Count(); ++i) left.push_back(pages.At(i).FileName);
  EXPECT_EQ(left, (std::vector<std::string>{"/w/first.txt", "/w/m.vld", "/w/other.inf", "/v/m.clo", "/w/M.VLD"}));
}

// The caption: with the analysis window its solution, on its own the page's
// file, else the bare name.
TEST(EditorPages, CaptionNamesTheSolutionOrThePagesFile) {
  const struct {
    bool analysis;
    const char *solution, *page, *caption;
  } cases[] = {
      {true, "/w/demo.sl4", "/w/m.vld", "Quillet and Dravik - /w/demo.sl4"},
      {true, "", "/w/m.vld", "Quillet and Dravik"},
      {false, "/w/demo.sl4", "/w/m.vld", "Quillet - /w/m.vld"},
      {false, "", "", "Quillet"},
  };
  for (const auto& c : cases) EXPECT_EQ(EditorCaption(c.analysis, c.solution, c.page), c.caption) << c.caption;
}

}  // namespace

}  // namespace KX_TEST_FILE
