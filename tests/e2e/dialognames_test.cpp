// A name chosen in a file dialog a test meets goes in as a user types it
// (TypeFileName, support/nametext.h): selectFile leaves the name box as it
// was once the box has the focus, which it has whenever the dialog became
// active before the test met it, and the dialog then answers with its
// folder. A dialog never shown may be given a name so, its line saying why:
// "// not shown: <reason>".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace KX_TEST_FILE {

namespace {

using kx::testutil::Token;

// Whether a line gives the mark and a reason after it, in a comment of its
// own: "// not shown: <reason>".
bool SaysWhy(const std::string& line, const std::string& mark) {
  const std::size_t at = line.find(mark);
  if (at == std::string::npos) return false;
  std::string code;
  for (const Token& k : kx::testutil::sourcecode::Tokens(line, nullptr)) code += k.text;
  if (code.find(mark.substr(3)) != std::string::npos) return false;  // in a string
  const std::string reason = line.substr(at + mark.size());
  return std::count_if(reason.begin(), reason.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) >= 3;
}

constexpr const char* kNotShown = "// not shown:";

// The calls that pick a file for a dialog: a local file's URL is its name.
// Spelled here in parts, so that this file is read like any other.
const std::set<std::string>& Pickers() {
  static const std::set<std::string> names{std::string("select") + "File", std::string("select") + "Url"};
  return names;
}

std::vector<std::string> SelectFilesIn(const std::string& rel, const std::string& text,
                                       const kx::testutil::Macros& shared = {}) {
  std::vector<kx::testutil::sourcecode::Macro> macros;
  const std::vector<Token> t = kx::testutil::ExpandedTokens(text, macros, shared);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::vector<std::string> found;
  // a string's text, its quotes and prefix taken off; adjacent strings are one
  const auto inner = [](const std::string& lit) {
    const std::size_t open = lit.find('"'), close = lit.rfind('"');
    return open == std::string::npos || close <= open ? std::string() : lit.substr(open + 1, close - open - 1);
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    bool named = t[i].kind == Token::Word && Pickers().count(t[i].text);
    if (t[i].kind == Token::String && (i == 0 || t[i - 1].kind != Token::String)) {
      std::string joined;
      for (std::size_t j = i; j < t.size() && t[j].kind == Token::String; ++j) joined += inner(t[j].text);
      named = Pickers().count(joined) > 0;
    }
    if (!named) continue;
    const int at = t[i].line;
    const std::string line = at >= 1 && at <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(at - 1)] : "";
    if (SaysWhy(line, kNotShown)) continue;
    found.push_back(rel + ":" + std::to_string(at) + ": " + line);
  }
  return found;
}

TEST(TestSources, NamesGoIntoFileDialogsAsTyped) {
  std::vector<std::string> found;
  const auto sources = kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"tests"});
  const kx::testutil::Macros macros = kx::testutil::MacrosOf(sources);
  for (const auto& [rel, text] : sources)
    for (const std::string& f : SelectFilesIn(rel, text, macros)) found.push_back(f);
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "type the name (TypeFileName) or say why the dialog is never shown (\"" << kNotShown
                             << " <reason>\"):\n"
                             << all;

  struct Case {
    const char* code;
    bool caught;
  };
  const Case cases[] = {
      {"TEST(A, B){ OnModal([](QWidget* w) { static_cast<QFileDialog*>(w)->selectFile(\"a.har\"); }); }", true},
      {"TEST(A, B){ d.selectFile (name); d.accept(); }", true},
      {"TEST(A, B){ d.select\\\nFile(name); }", true},
      {"#define PICK(d, n) (d)->selectFile(n)\nTEST(A, B){ PICK(fd, name); }", true},
      {"#define PICK(d, n) (d)->select##File(n)\nTEST(A, B){ PICK(fd, name); }", true},
      {"TEST(A, B){ auto pick = &QFileDialog::selectFile; (fd->*pick)(name); }", true},
      {"TEST(A, B){ QMetaObject::invokeMethod(fd, \"selectFile\", Q_ARG(QString, name)); }", true},
      {"TEST(A, B){ fd->selectUrl(QUrl::fromLocalFile(name)); }", true},
      {"TEST(A, B){ QMetaObject::invokeMethod(fd, \"selectUrl\", Q_ARG(QUrl, url)); }", true},
      {"TEST(A, B){ QMetaObject::invokeMethod(fd, \"select\" \"File\", Q_ARG(QString, name)); }", true},
      {"TEST(A, B){ QMetaObject::invokeMethod(fd, u8\"selectFile\", Q_ARG(QString, name)); }", true},
      {"TEST(A, B){ d.selectFile(name);  // not shown:\n}", true},
      {"TEST(A, B){ Say(\"// not shown: x\"); d.selectFile(name); }", true},
      {"TEST(A, B){ ASSERT_TRUE(TypeFileName(fd, name)); fd->accept(); }", false},
      {"// d.selectFile(name);\nTEST(A, B){ /* selectFile */ }", false},
      {"TEST(A, B){ d.selectFile(name);  // not shown: the name given before one is proposed\n}", false},
      {"TEST(A, B){ d.selectFileFilter(f); d.selectNameFilter(f); Say(\"selectFile(x)\"); }", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!SelectFilesIn("tests/x/a_test.cpp", c.code).empty(), c.caught) << c.code;
}

}  // namespace

}  // namespace KX_TEST_FILE
