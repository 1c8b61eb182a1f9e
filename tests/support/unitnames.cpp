// unitnames [--tests] FILE...: the source files compiled together, some to a
// unit. Fails, naming them, when two of the files give one name to something
// of their own (in an unnamed namespace, or static at namespace level): in a
// unit both are seen at once, and a call of one file's helper may silently go
// to the other's when its parameters fit better. With --tests the files are
// test files of one program, whose process they share: none may have a main
// of its own, a global test environment, or change the environment where it
// is declared, before any test starts (the build makes such a file a program
// of its own, when it sees it). Reads the code as the compiler's tokens, not
// by its layout.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace {

using kx::testutil::Token;

struct Level {
  enum Kind { Namespace, Class, Enum, Body } kind;
  bool own = false;          // an unnamed namespace, or inside one
  bool initializer = false;  // a variable's initializer at namespace level
};

bool Is(const Token& t, const char* text) { return t.text == text; }

// The head without a leading "template <...>" (and "export", attributes).
std::vector<Token> Bare(const std::vector<Token>& head) {
  std::size_t i = 0;
  for (bool more = true; more && i < head.size();) {
    more = false;
    if (Is(head[i], "template") && i + 1 < head.size() && Is(head[i + 1], "<")) {
      int depth = 0;
      for (++i; i < head.size(); ++i) {
        if (Is(head[i], "<")) ++depth;
        if (Is(head[i], ">") && --depth == 0) break;
        if (Is(head[i], ">>") && (depth -= 2) <= 0) break;
      }
      ++i, more = true;
    } else if (Is(head[i], "[") && i + 1 < head.size() && Is(head[i + 1], "[")) {
      while (i < head.size() && !(Is(head[i], "]") && i + 1 < head.size() && Is(head[i + 1], "]"))) ++i;
      i += 2, more = true;
    } else if (Is(head[i], "export")) {
      ++i, more = true;
    }
  }
  return {head.begin() + static_cast<long>(std::min(i, head.size())), head.end()};
}

std::size_t Find(const std::vector<Token>& h, const char* text) {
  std::size_t i = 0;
  while (i < h.size() && !Is(h[i], text)) ++i;
  return i;
}

// A test macro's use, a GoogleTest printer, an operator: not a name of the
// file's own.
bool Ignored(const std::string& name) {
  static const std::set<std::string> kinds = {
      "TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "TYPED_TEST_SUITE", "TYPED_TEST_SUITE_P",
      "REGISTER_TYPED_TEST_SUITE_P", "INSTANTIATE_TEST_SUITE_P", "INSTANTIATE_TYPED_TEST_SUITE_P", "PrintTo",
      "operator", "static_assert"};
  return name.empty() || kinds.count(name) > 0;
}

// The name a declaration at namespace level gives ("" for none): a type's,
// an alias's, a function's or a variable's; a function or variable of a
// class (A::B) is its class's.
std::string Declared(const std::vector<Token>& head) {
  const std::vector<Token> h = Bare(head);
  if (h.empty() || Is(h[0], "namespace") || Is(h[0], "extern") || Is(h[0], "friend")) return {};
  if (Is(h[0], "using")) {
    if (h.size() >= 3 && h[1].kind == Token::Word && Is(h[2], "=")) return h[1].text;
    return {};
  }
  if (Is(h[0], "typedef")) {
    for (auto it = h.rbegin(); it != h.rend(); ++it)
      if (it->kind == Token::Word) return it->text;
    return {};
  }
  const std::size_t open = Find(h, "("), eq = Find(h, "=");
  for (std::size_t i = 0; i < h.size() && i < std::min(open, eq); ++i) {
    if (Is(h[i], "struct") || Is(h[i], "class") || Is(h[i], "union") || Is(h[i], "enum")) {
      std::size_t k = i + 1;
      if (Is(h[i], "enum") && k < h.size() && (Is(h[k], "class") || Is(h[k], "struct"))) ++k;
      while (k < h.size() && Is(h[k], "[")) k = Find(h, "]") + 2;  // attributes
      // "struct A a;" declares a, not A; "struct A;" or "struct A {" declares A
      if (k < h.size() && h[k].kind == Token::Word && (k + 1 == h.size() || Is(h[k + 1], ":") || Is(h[k + 1], "final")))
        return h[k].text;
      if (k >= h.size() || Is(h[k], ":")) return {};  // unnamed
    }
  }
  // a function or a variable: the last word before "(", "=", "[" or the end,
  // at the head's own level
  std::size_t stop = std::min(open, eq);
  stop = std::min(stop, Find(h, "["));
  if (stop == 0) return {};
  const std::size_t last = stop - 1;
  if (h[last].kind != Token::Word) return {};
  if (last >= 1 && (Is(h[last - 1], "::") || Is(h[last - 1], "operator") || Is(h[last - 1], "~"))) return {};
  return h[last].text;
}

struct Finding {
  std::string name;
  std::string file;
};

class Reader {
 public:
  explicit Reader(bool tests) : tests_(tests) {}

  std::vector<Finding> names;
  std::vector<std::string> starts;  // file:line: what the file does before its tests start

  void Read(const std::string& file, const std::string& text) {
    file_ = file;
    stack_.clear();
    std::vector<Token> cur;
    for (const Token& t : kx::testutil::sourcecode::Tokens(text, nullptr)) {
      if (tests_) Watch(t, cur);
      if (t.kind != Token::Punct || (t.text != ";" && t.text != "{" && t.text != "}")) {
        cur.push_back(t);
        continue;
      }
      if (t.text == "{") {
        Open(cur);
      } else if (t.text == "}") {
        if (!stack_.empty()) {
          const Level l = stack_.back();
          stack_.pop_back();
          if (l.kind == Level::Enum && l.own) Enumerators(cur);
        }
      } else if (AtNamespaceLevel()) {
        Note(cur);
      } else if (!stack_.empty() && stack_.back().kind == Level::Enum && stack_.back().own) {
        Enumerators(cur);
      }
      cur.clear();
    }
  }

 private:
  bool tests_;
  std::string file_;
  std::vector<Level> stack_;

  bool AtNamespaceLevel() const {
    return std::all_of(stack_.begin(), stack_.end(), [](const Level& l) { return l.kind == Level::Namespace; });
  }
  bool InOwnNamespace() const { return !stack_.empty() && stack_.back().own; }

  // Own: in an unnamed namespace, or static at namespace level.
  void Note(const std::vector<Token>& head) {
    const std::vector<Token> h = Bare(head);
    const bool isStatic = !h.empty() && (Is(h[0], "static") || (h.size() > 1 && Is(h[1], "static")));
    if (!InOwnNamespace() && !isStatic) return;
    const std::string name = Declared(head);
    if (!Ignored(name)) names.push_back({name, file_});
  }

  void Enumerators(const std::vector<Token>& body) {
    for (std::size_t i = 0; i < body.size(); ++i)
      if (body[i].kind == Token::Word && (i == 0 || Is(body[i - 1], ","))) names.push_back({body[i].text, file_});
  }

  void Open(const std::vector<Token>& head) {
    const bool ns = AtNamespaceLevel();
    const bool own = InOwnNamespace();
    const std::vector<Token> h = Bare(head);
    if (!ns) {
      stack_.push_back({Level::Body, false, !stack_.empty() && stack_.back().initializer});
      return;
    }
    if (!h.empty() && (Is(h[0], "namespace") || (h.size() > 1 && Is(h[0], "inline") && Is(h[1], "namespace")))) {
      const bool unnamed = h.size() == 1 + (Is(h[0], "inline") ? 1u : 0u);
      stack_.push_back({Level::Namespace, own || unnamed});
      return;
    }
    if (!h.empty() && Is(h[0], "extern") && Find(h, "(") == h.size()) {  // extern "C" {
      stack_.push_back({Level::Namespace, own});
      return;
    }
    Note(head);
    const std::size_t open = Find(h, "("), eq = Find(h, "=");
    const bool isEnum = Find(h, "enum") < std::min(open, eq);
    const bool isClass =
        std::min({Find(h, "struct"), Find(h, "class"), Find(h, "union")}) < std::min(open, eq) && !isEnum;
    const bool isStatic = !h.empty() && Is(h[0], "static");
    const bool scoped = Find(h, "class") < h.size() || Find(h, "struct") < h.size();
    if (isEnum)  // an unscoped one's enumerators are names at this level
      stack_.push_back({Level::Enum, (own || isStatic) && !scoped});
    else if (isClass)
      stack_.push_back({Level::Class});
    else
      // a function's body, or a variable's braced initializer, which runs before main
      stack_.push_back({Level::Body, false, eq < open || open == h.size()});
  }

  // Before any test starts: a main, a global environment, or a change of the
  // environment at namespace level or in a variable's initializer there.
  void Watch(const Token& t, const std::vector<Token>& cur) {
    static const std::set<std::string> env = {"setenv", "putenv", "unsetenv", "clearenv", "qputenv", "qunsetenv"};
    const bool early = AtNamespaceLevel() || (!stack_.empty() && stack_.back().initializer);
    std::string what;
    if (t.kind == Token::Word && t.text == "AddGlobalTestEnvironment") what = t.text;
    if (early && Is(t, "(") && !cur.empty() && cur.back().kind == Token::Word) {
      if (env.count(cur.back().text)) what = cur.back().text + " where it is declared";
      if (Is(cur.back(), "main") && stack_.empty() && Find(cur, "=") == cur.size() && cur.size() >= 2 &&
          cur[cur.size() - 2].kind == Token::Word)
        what = "a main of its own";
    }
    if (!what.empty()) starts.push_back(file_ + ":" + std::to_string(t.line) + ": " + what);
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool tests = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tests")
      tests = true;
    else
      files.push_back(a);
  }
  Reader reader(tests);
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: no such source\n", f.c_str());
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    reader.Read(f, ss.str());
  }
  std::map<std::string, std::vector<std::string>> where;
  for (const Finding& f : reader.names) {
    auto& in = where[f.name];
    if (std::find(in.begin(), in.end(), f.file) == in.end()) in.push_back(f.file);
  }
  bool bad = false;
  for (const auto& [name, in] : where) {
    if (in.size() < 2) continue;
    std::string list;
    for (const std::string& f : in) list += (list.empty() ? "" : ", ") + f;
    std::printf("%s: in %s\n", name.c_str(), list.c_str());
    bad = true;
  }
  if (bad)
    std::fprintf(stderr,
                 "one name of their own in two files compiled together: name each file's own after the file\n");
  for (const std::string& s : reader.starts) std::printf("%s\n", s.c_str());
  if (!reader.starts.empty()) {
    std::fprintf(stderr,
                 "a test file that changes its program before its tests start must be a program of its own: the "
                 "build makes it one when a line starts with \"int main(\", or with a declaration that changes "
                 "the environment, or when the file names AddGlobalTestEnvironment\n");
    bad = true;
  }
  return bad ? 1 : 0;
}
