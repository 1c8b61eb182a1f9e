// unitnames FILE...: the test files of one test program, compiled some to a
// unit (each in a namespace of its own there), whose process they share:
// none may have a main of its own, a global test environment, or change the
// process (its environment, mask, folder, locale, GoogleTest's flags) before
// any test starts: at namespace level, in a variable's initializer there, or
// through a function or a constructor of the file's own called from there
// (such a file is a program of its own, named in ALONE of its folder's
// kx_tests). Reads the code as the compiler's tokens, the file's own macros
// put in, not by its layout.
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

bool Is(const Token& t, const char* text) { return t.text == text; }

// The index after the group that opens at i ("(", "[", "{" or "<"), or
// h.size() when it does not close.
std::size_t GroupEnd(const std::vector<Token>& h, std::size_t i) {
  const std::string open = h[i].text;
  const std::string close = open == "(" ? ")" : open == "[" ? "]" : open == "{" ? "}" : ">";
  int depth = 0;
  for (std::size_t k = i; k < h.size(); ++k) {
    if (h[k].text == open) ++depth;
    if (h[k].text == close && --depth == 0) return k + 1;
  }
  return h.size();
}

// The head without attributes ([[...]], alignas(...), __attribute__((...)),
// __declspec(...)), "export", a leading "template <...>" and a requires
// clause after it.
std::vector<Token> Bare(const std::vector<Token>& head) {
  std::vector<Token> h;
  for (std::size_t i = 0; i < head.size();) {
    const Token& t = head[i];
    if ((Is(t, "alignas") || Is(t, "__attribute__") || Is(t, "__declspec")) && i + 1 < head.size() &&
        Is(head[i + 1], "(")) {
      i = GroupEnd(head, i + 1);
    } else if (Is(t, "[") && i + 1 < head.size() && Is(head[i + 1], "[")) {
      i = GroupEnd(head, i);
    } else if (Is(t, "export")) {
      ++i;
    } else {
      h.push_back(t);
      ++i;
    }
  }
  std::size_t i = 0;
  while (i + 1 < h.size() && Is(h[i], "template") && Is(h[i + 1], "<")) {
    i = GroupEnd(h, i + 1);
    if (i < h.size() && Is(h[i], "requires")) {
      // a primary expression, or names with their arguments, joined by && or ||
      for (++i; i < h.size();) {
        if (Is(h[i], "(")) {
          i = GroupEnd(h, i);
        } else {
          while (i < h.size() && (h[i].kind == Token::Word || Is(h[i], "::"))) ++i;
          if (i < h.size() && Is(h[i], "<")) i = GroupEnd(h, i);
        }
        if (i + 1 < h.size() && ((Is(h[i], "&") && Is(h[i + 1], "&")) || (Is(h[i], "|") && Is(h[i + 1], "|"))))
          i += 2;
        else
          break;
      }
    }
  }
  return {h.begin() + static_cast<long>(std::min(i, h.size())), h.end()};
}

// Where a declaration's declarator opens: the first "(" at its own level
// that is not an operand of decltype, sizeof and the like; or h.size().
// Template arguments (std::map<int, int (*)(int)>) are passed over.
std::size_t DeclaratorParen(const std::vector<Token>& h, std::size_t stop) {
  static const std::set<std::string> operand = {"decltype", "sizeof", "alignof", "noexcept", "typeof", "__typeof__",
                                                "requires"};
  for (std::size_t i = 0; i < stop;) {
    if (Is(h[i], "<") && i > 0 && h[i - 1].kind == Token::Word) {
      i = GroupEnd(h, i);
    } else if (Is(h[i], "(")) {
      if (i > 0 && operand.count(h[i - 1].text)) {
        i = GroupEnd(h, i);
      } else {
        return i;
      }
    } else {
      ++i;
    }
  }
  return h.size();
}

std::size_t Find(const std::vector<Token>& h, const char* text, std::size_t from = 0) {
  std::size_t i = from;
  while (i < h.size() && !Is(h[i], text)) ++i;
  return i;
}

// Where text first stands at the head's own level (not in a group: a
// default argument's "=" is the function's parameter's), h.size() if nowhere.
std::size_t TopFind(const std::vector<Token>& h, const char* text) {
  for (std::size_t i = 0; i < h.size();) {
    if (Is(h[i], text)) return i;
    if (Is(h[i], "(") || Is(h[i], "[") || Is(h[i], "{"))
      i = GroupEnd(h, i);
    else
      ++i;
  }
  return h.size();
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
  const std::size_t eq = TopFind(h, "=");
  const std::size_t open = DeclaratorParen(h, eq);
  for (std::size_t i = 0; i < h.size() && i < std::min(open, eq); ++i) {
    if (Is(h[i], "struct") || Is(h[i], "class") || Is(h[i], "union") || Is(h[i], "enum")) {
      std::size_t k = i + 1;
      if (Is(h[i], "enum") && k < h.size() && (Is(h[k], "class") || Is(h[k], "struct"))) ++k;
      // "struct A a;" declares a, not A; "struct A;" or "struct A {" declares A
      if (k < h.size() && h[k].kind == Token::Word && (k + 1 == h.size() || Is(h[k + 1], ":") || Is(h[k + 1], "final")))
        return h[k].text;
      if (k >= h.size() || Is(h[k], ":")) return {};  // unnamed
    }
  }
  if (open + 3 < h.size() && h[open + 1].kind == Token::Word && Is(h[open + 2], ")") && Is(h[open + 3], "("))
    return h[open + 1].text;  // int (Name)(int)
  if (open < h.size() && open + 1 < h.size() && (Is(h[open + 1], "*") || Is(h[open + 1], "&") || Is(h[open + 1], "^"))) {
    // a pointer or reference to a function or an array: (*name)(...)
    const std::size_t close = GroupEnd(h, open) - 1;
    for (std::size_t k = close; k > open; --k)
      if (h[k].kind == Token::Word && !Is(h[k], "const") && !Is(h[k], "volatile")) return h[k].text;
    return {};
  }
  // a function or a variable: the last word before its "(", "=", "[" or the end
  std::size_t stop = std::min({open, eq, Find(h, "[")});
  if (stop == 0 || stop > h.size()) return {};
  const std::size_t last = stop - 1;
  if (h[last].kind != Token::Word) return {};
  if (last >= 1 && (Is(h[last - 1], "::") || Is(h[last - 1], "operator") || Is(h[last - 1], "~"))) return {};
  return h[last].text;
}

// Every name a declaration at namespace level gives: the first's (as
// Declared), each further declarator's ("int a = 1, b;", "int F(int), G();"),
// a structured binding's ("auto [a, b] = ...").
std::vector<std::string> DeclaredAll(const std::vector<Token>& head) {
  std::vector<std::string> names;
  const std::vector<Token> h = Bare(head);
  const std::size_t bind = Find(h, "[");
  if (bind < h.size() && bind > 0 && (Is(h[bind - 1], "auto") || Is(h[bind - 1], "&")) &&
      TopFind(h, "=") > bind) {
    for (std::size_t k = bind + 1; k + 1 < GroupEnd(h, bind); ++k)
      if (h[k].kind == Token::Word) names.push_back(h[k].text);
    return names;
  }
  if (const std::string first = Declared(head); !first.empty()) names.push_back(first);
  if (!h.empty() && (Is(h[0], "using") || Is(h[0], "typedef") || Is(h[0], "template"))) return names;
  const std::size_t eq = TopFind(h, "=");
  if (std::min({Find(h, "struct"), Find(h, "class"), Find(h, "union"), Find(h, "enum")}) <
      std::min(eq, DeclaratorParen(h, eq)))
    return names;  // a class's bases follow its name, not declarators
  // the further declarators: after each comma at the declaration's own level
  bool initializer = false;
  for (std::size_t i = 0; i < h.size();) {
    if (Is(h[i], "=")) initializer = true;
    if (Is(h[i], "(") || Is(h[i], "[") || Is(h[i], "{") || (!initializer && Is(h[i], "<") && i > 0 && h[i - 1].kind == Token::Word)) {
      i = GroupEnd(h, i);
      continue;
    }
    if (Is(h[i], ",")) {
      initializer = false;
      std::size_t k = i + 1;
      while (k < h.size() && (Is(h[k], "*") || Is(h[k], "&") || Is(h[k], "const") || Is(h[k], "("))) ++k;
      if (k < h.size() && h[k].kind == Token::Word) names.push_back(h[k].text);
    }
    ++i;
  }
  return names;
}

// The function a body belongs to, and its class: "Name" and "Class" of
// "R Class::Name(...)" (a member defined in its class: the class given).
std::pair<std::string, std::string> Owner(const std::vector<Token>& head, const std::string& cls) {
  const std::vector<Token> h = Bare(head);
  const std::size_t open = DeclaratorParen(h, h.size());
  if (open == 0 || open >= h.size() || h[open - 1].kind != Token::Word) return {};
  const std::string name = h[open - 1].text;
  if (open >= 3 && Is(h[open - 2], "::") && h[open - 3].kind == Token::Word) return {name, h[open - 3].text};
  if (open >= 4 && Is(h[open - 2], "~") && Is(h[open - 3], "::")) return {name, h[open - 4].text};
  return {name, cls};
}

// A lambda's introducer ends the head: "[...]" and maybe its parameters and
// specifiers ("mutable", "-> T").
bool EndsWithLambda(const std::vector<Token>& h) {
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (!Is(h[i], "[")) continue;
    if (i > 0 && (h[i - 1].kind == Token::Word || Is(h[i - 1], ")") || Is(h[i - 1], "]"))) continue;  // a subscript
    std::size_t k = GroupEnd(h, i);
    if (k < h.size() && Is(h[k], "(")) k = GroupEnd(h, k);
    bool rest = true;
    for (std::size_t j = k; j < h.size(); ++j)
      rest = rest && (h[j].kind == Token::Word || Is(h[j], "->") || Is(h[j], "::") || Is(h[j], "<") ||
                      Is(h[j], ">") || Is(h[j], "*") || Is(h[j], "&") || Is(h[j], ","));
    if (rest && k <= h.size()) return true;
  }
  return false;
}

class Reader {
 public:
  std::vector<std::string> starts;  // file:line: what the file does before its tests start

  void Read(const std::string& file, const std::string& text) {
    file_ = file;
    stack_.clear();
    changers_.clear();
    calls_.clear();
    early_.clear();
    head_.clear();
    headFound_.clear();
    std::vector<kx::testutil::sourcecode::Macro> macros;
    const std::vector<Token> tokens = kx::testutil::ExpandedTokens(text, macros);
    std::vector<Token> cur;
    for (std::size_t n = 0; n < tokens.size(); ++n) {
      const Token& t = tokens[n];
      Watch(t, cur, n + 1 < tokens.size() ? &tokens[n + 1] : nullptr);
      if (t.kind != Token::Punct || (t.text != ";" && t.text != "{" && t.text != "}")) {
        cur.push_back(t);
        continue;
      }
      if (t.text == "{") {
        if (AtNamespaceLevel()) EndHead(cur, true);
        Open(cur);
      } else if (t.text == "}") {
        if (!stack_.empty()) {
          const Level l = stack_.back();
          stack_.pop_back();
          // a lambda run where it is made, "[] { ... }()": what it does is done there
          if (l.lambda && n + 1 < tokens.size() && Is(tokens[n + 1], "(") && !l.pending.empty())
            Ran(l.pending);
          else if (l.lambda && !stack_.empty() && stack_.back().lambda)
            stack_.back().pending.insert(stack_.back().pending.end(), l.pending.begin(), l.pending.end());
        }
      } else if (AtNamespaceLevel()) {
        EndHead(cur, false);
      } else {
        Member(cur);
      }
      cur.clear();
    }
    Conclude();
  }

 private:
  struct Level {
    enum Kind { Namespace, Class, Enum, Body } kind = Body;
    bool initializer = false;  // runs when the program starts: a variable's initializer at namespace level
    bool lambda = false;       // a lambda's body: runs when it is called
    std::string function, cls;  // the function whose body it is, and its class
    std::string name;           // a class's
    std::vector<std::pair<std::string, int>> pending;  // a lambda's changes, until it is seen run
  };
  static Level Make(Level::Kind kind, bool initializer = false) {
    Level l;
    l.kind = kind, l.initializer = initializer;
    return l;
  }

  std::string file_;
  std::vector<Level> stack_;
  std::set<std::string> changers_;                        // functions and classes of the file that change the process
  std::map<std::string, std::set<std::string>> calls_;    // function -> what it calls
  std::vector<std::pair<std::string, int>> early_;        // words met at the start, where
  std::vector<std::pair<std::string, int>> head_;         // those of a declaration at namespace level, until it is
                                                          // known to run (a variable's, not a function's)
  std::vector<std::pair<std::string, int>> headFound_;    // its changes (a function's default argument runs later)

  // A declaration at namespace level ends ("{" or ";"): its words run at the
  // start unless it declares or defines a function.
  void EndHead(const std::vector<Token>& head, bool body) {
    const std::vector<Token> h = Bare(head);
    const std::size_t eq = TopFind(h, "="), open = DeclaratorParen(h, eq);
    bool function = eq == h.size() && open < h.size();
    if (function && !body) {
      // "Setter kSet(1);" and "const int kSet(Set());" make an object; "void Set(int);" declares a function
      for (std::size_t k = open + 1; k + 1 < GroupEnd(h, open); ++k)
        function = function && h[k].kind != Token::String && h[k].kind != Token::Number && h[k].kind != Token::Char &&
                   !(h[k].kind == Token::Word && Is(h[k + 1], "("));
    }
    const bool type = !h.empty() && (Is(h[0], "using") || Is(h[0], "typedef") || Is(h[0], "namespace") ||
                                     Is(h[0], "template") || Is(h[0], "extern") || Is(h[0], "static_assert"));
    const bool aClass = std::min({Find(h, "struct"), Find(h, "class"), Find(h, "union"), Find(h, "enum")}) <
                        std::min(open, eq);
    if (!function && !type && !(body && aClass)) {
      // what it declares is not run by its own declaration
      const std::vector<std::string> own = DeclaredAll(head);
      for (const auto& w : head_)
        if (std::find(own.begin(), own.end(), w.first) == own.end()) early_.push_back(w);
      for (const auto& [what, line] : headFound_) Record(what, line);
    }
    head_.clear();
    headFound_.clear();
  }

  bool AtNamespaceLevel() const {
    return std::all_of(stack_.begin(), stack_.end(), [](const Level& l) { return l.kind == Level::Namespace; });
  }
  void Open(const std::vector<Token>& head) {
    const bool ns = AtNamespaceLevel();
    const std::vector<Token> h = Bare(head);
    const Level* up = stack_.empty() ? nullptr : &stack_.back();
    if (EndsWithLambda(h)) {
      Level l = Make(Level::Body);
      l.lambda = true;
      if (up) l.function = up->function, l.cls = up->cls;
      if (ns) {  // a variable holding a lambda: what the lambda does, a call of it does
        l.function = Declared(head), l.cls.clear();
      }
      stack_.push_back(l);
      return;
    }
    if (!ns) {
      const bool inClass = up && up->kind == Level::Class;
      Level l = Make(Level::Body, up && up->initializer);
      if (inClass && DeclaratorParen(h, TopFind(h, "=")) < h.size()) {
        std::tie(l.function, l.cls) = Owner(head, up->name);  // a member function defined in its class
      } else if (up) {
        l.function = up->function, l.cls = up->cls;
      }
      if (inClass && !h.empty() && (Is(h[0], "struct") || Is(h[0], "class"))) {
        l.kind = Level::Class;
        l.name = Declared(head);
        Bases(l.name, h);
      }
      stack_.push_back(l);
      return;
    }
    if (!h.empty() && (Is(h[0], "namespace") || (h.size() > 1 && Is(h[0], "inline") && Is(h[1], "namespace")))) {
      stack_.push_back(Make(Level::Namespace));
      return;
    }
    if (!h.empty() && Is(h[0], "extern") && Find(h, "(") == h.size()) {  // extern "C" {
      stack_.push_back(Make(Level::Namespace));
      return;
    }
    const std::size_t eq = TopFind(h, "=");
    const std::size_t open = DeclaratorParen(h, eq);
    const bool isEnum = Find(h, "enum") < std::min(open, eq);
    const bool isClass =
        std::min({Find(h, "struct"), Find(h, "class"), Find(h, "union")}) < std::min(open, eq) && !isEnum;
    if (isEnum) {
      stack_.push_back(Make(Level::Enum));
    } else if (isClass) {
      Level l = Make(Level::Class);
      l.name = Declared(head);
      Bases(l.name, h);
      stack_.push_back(l);
    } else {
      // a function's body, or a variable's braced initializer, which runs before main
      Level l = Make(Level::Body, eq < open || open == h.size());
      if (!l.initializer) std::tie(l.function, l.cls) = Owner(head, {});
      // a function the loader runs before main, as a variable's initializer runs
      for (std::size_t k = 0; k < head.size(); ++k)
        if (Is(head[k], "constructor") && k > 0 && (Is(head[k - 1], "(") || Is(head[k - 1], "::"))) l.initializer = true;
      stack_.push_back(l);
    }
  }

  // A class made makes its bases: what they do, it does.
  void Bases(const std::string& cls, const std::vector<Token>& h) {
    const std::size_t colon = Find(h, ":");
    for (std::size_t k = colon + 1; k < h.size(); ++k)
      if (h[k].kind == Token::Word) calls_[cls].insert(h[k].text);
  }

  // A data member of a class: making the class makes it.
  void Member(const std::vector<Token>& statement) {
    if (stack_.empty() || stack_.back().kind != Level::Class || stack_.back().name.empty()) return;
    const std::vector<Token> h = Bare(statement);
    if (h.empty() || Is(h[0], "using") || Is(h[0], "typedef") || Is(h[0], "friend") || Is(h[0], "static") ||
        DeclaratorParen(h, TopFind(h, "=")) < TopFind(h, "="))
      return;
    for (std::size_t k = 0; k < h.size() && k < TopFind(h, "="); ++k)
      if (h[k].kind == Token::Word) calls_[stack_.back().name].insert(h[k].text);
  }

  // Where the code being read runs before any test: at namespace level, or
  // in an initializer there (not in a lambda's body, until it is seen run).
  bool Early() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->lambda) return false;
      if (it->kind == Level::Body) return it->initializer;
      if (it->kind == Level::Class) return false;
    }
    return true;
  }

  // What a lambda seen run where it is made does: a finding where the start
  // runs it, else a change its function makes.
  void Ran(const std::vector<std::pair<std::string, int>>& done) {
    if (!stack_.empty() && stack_.back().lambda) {
      stack_.back().pending.insert(stack_.back().pending.end(), done.begin(), done.end());
    } else if (Early()) {
      for (const auto& [what, line] : done) Record(what, line);
    } else if (!stack_.empty() && !stack_.back().function.empty()) {
      changers_.insert(stack_.back().function);
    }
  }

  void Record(const std::string& what, int line) {
    starts.push_back(file_ + ":" + std::to_string(line) + ": " + what);
  }

  // The key of the function whose body is being read ("Class::Name", or
  // "Name" for a free one), "" outside any.
  std::string Here() const {
    if (stack_.empty() || stack_.back().function.empty()) return {};
    return stack_.back().cls.empty() ? stack_.back().function : stack_.back().cls + "::" + stack_.back().function;
  }

  // Whether the statement so far is inside what is never run: an operand of
  // decltype, sizeof, noexcept, alignof, or a static_assert; or template
  // arguments (a type named there is not made).
  static bool Unevaluated(const std::vector<Token>& cur, bool angles) {
    static const std::set<std::string> operand = {"decltype", "sizeof", "noexcept", "alignof", "typeid"};
    if (!cur.empty() && Is(cur[0], "static_assert")) return true;
    std::vector<bool> groups;
    int angle = 0;
    for (std::size_t i = 0; i < cur.size(); ++i) {
      if (Is(cur[i], "(")) groups.push_back(i > 0 && operand.count(cur[i - 1].text));
      if (Is(cur[i], ")") && !groups.empty()) groups.pop_back();
      if (Is(cur[i], "<") && i > 0 && cur[i - 1].kind == Token::Word) ++angle;
      if (Is(cur[i], ">") && angle > 0) --angle;
    }
    return std::find(groups.begin(), groups.end(), true) != groups.end() || (angles && angle > 0);
  }

  // What changes the process, read as it is met: in a function's body it
  // makes the function (and its class, for a constructor) a changer; in a
  // class's body (a member's initializer) the class; where it runs at the
  // start, it is a finding.
  void Watch(const Token& t, const std::vector<Token>& cur, const Token* next) {
    static const std::set<std::string> changes = {
        "setenv", "putenv", "unsetenv",  "clearenv",       "qputenv", "qunsetenv", "umask",
        "chdir",  "fchdir", "setlocale", "GTEST_FLAG_SET", "signal",  "sigaction"};
    const std::size_t n = cur.size();
    std::string what;
    if (t.kind == Token::Word && t.text == "AddGlobalTestEnvironment") what = t.text;
    if (t.kind == Token::Word && (t.text == "environ" || t.text == "__environ") && next &&
        (Is(*next, "=") || Is(*next, "[")))
      what = t.text + " set";
    if (t.kind == Token::Word && t.text.rfind("FLAGS_gtest_", 0) == 0 && next && Is(*next, "=")) what = t.text + " set";
    if (Is(t, "=") && n >= 4 && Is(cur[n - 4], "GTEST_FLAG") && Is(cur[n - 1], ")")) what = "GTEST_FLAG set";
    if (Is(t, "(") && n > 0 && cur.back().kind == Token::Word && !Unevaluated(cur, false)) {
      const std::string& callee = cur.back().text;
      const bool qualified = n >= 3 && Is(cur[n - 2], "::") && cur[n - 3].kind == Token::Word;
      if (changes.count(callee) || (callee == "global" && n >= 3 && Is(cur[n - 3], "locale")) ||
          (callee == "setDefault" && n >= 3 && Is(cur[n - 3], "QLocale")) ||
          (callee == "current_path" && next && !Is(*next, ")")))
        what = callee + " where it is declared";
      if (callee == "main" && stack_.empty() && TopFind(cur, "=") == n && n >= 2 && cur[n - 2].kind == Token::Word)
        what = "a main of its own";
      const std::string key = qualified ? cur[n - 3].text + "::" + callee : callee;
      if (const std::string here = Here(); !here.empty()) {
        calls_[here].insert(key);
        if (!qualified && !stack_.back().cls.empty()) calls_[here].insert(stack_.back().cls + "::" + callee);
      }
      if (Early()) (AtNamespaceLevel() ? head_ : early_).emplace_back(key, t.line);
    }
    const bool early = Early();
    if (early && t.kind == Token::Word && !Unevaluated(cur, true) && !(next && Is(*next, "(")))
      (AtNamespaceLevel() ? head_ : early_).emplace_back(t.text, t.line);
    if (what.empty()) return;
    if (what == "a main of its own" || what == "AddGlobalTestEnvironment") {
      Record(what, t.line);
      return;
    }
    if (!stack_.empty() && stack_.back().lambda) {
      stack_.back().pending.emplace_back(what, t.line);
      if (const std::string here = Here(); !here.empty()) changers_.insert(here);
      return;
    }
    if (early && AtNamespaceLevel()) {
      headFound_.emplace_back(what, t.line);  // unless the declaration turns out a function's
    } else if (early) {
      Record(what, t.line);
    } else if (!stack_.empty() && stack_.back().kind == Level::Class) {
      if (Find(cur, "static") < cur.size())
        Record(what, t.line);  // a static member's initializer runs at the start
      else
        changers_.insert(stack_.back().name);  // a member's initializer runs in every constructor
    } else if (const std::string here = Here(); !here.empty()) {
      changers_.insert(here);
      if (stack_.back().cls == stack_.back().function) changers_.insert(stack_.back().cls);  // its constructor
    }
  }

  // A function of the file that changes the process through another of its
  // own, and what the start runs of them: a call, or an object whose
  // constructor does.
  void Conclude() {
    for (bool more = true; more;) {
      more = false;
      for (const auto& [f, callees] : calls_)
        if (!changers_.count(f))
          for (const std::string& c : callees)
            if (changers_.count(c)) {
              changers_.insert(f);
              more = true;
              break;
            }
    }
    std::set<std::string> said;
    for (const auto& [word, line] : early_)
      if (changers_.count(word) && said.insert(word).second)
        Record(word + ", which changes the process, run where it is declared", line);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reader reader;
  for (int i = 1; i < argc; ++i) {
    const std::string f = argv[i];
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: no such source\n", f.c_str());
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    reader.Read(f, ss.str());
  }
  if (reader.starts.empty()) return 0;
  std::printf(
      "a test file that changes its program before its tests start must be a program of its own: name it in "
      "ALONE of its folder's kx_tests(...)\n");
  for (const std::string& s : reader.starts) std::printf("  %s\n", s.c_str());
  return 1;
}
