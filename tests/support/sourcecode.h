// The one reader of the suite's own sources for the tests that check them
// (a door with no way around it, a wait of one kind, help of one road):
// comments left out, string and character literals as single tokens,
// statements joined over lines and split at ; { and }, each with the
// function it belongs to, and macros read: each body is a statement of its
// own and every use of a macro stands for its body.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kx::testutil {

struct Token {
  enum Kind { Word, Number, String, Char, Punct } kind;
  std::string text;  // a literal as written, quotes and prefix included
  int line;
};

struct Statement {
  std::string file;      // as the check was given it, e.g. "src/platform/process.cpp"
  int line = 0;          // of its first token
  std::string function;  // "Class::Name" of the function (or variable) it is in;
                         // "#define NAME" for a macro's body; the class for a
                         // member's declaration; "" at namespace level
  std::vector<Token> tokens;
  std::string Text() const {
    std::string t;
    for (const Token& k : tokens) {
      if (!t.empty() && (std::isalnum(static_cast<unsigned char>(t.back())) || t.back() == '_' ||
                         t.back() == '"') &&
          (k.kind != Token::Punct))
        t += ' ';
      t += k.text;
      if (k.kind == Token::Punct && (k.text == "," || k.text == ";")) t += ' ';
    }
    return t;
  }
  std::string Where() const { return file + ":" + std::to_string(line) + " (" + function + ")"; }
};

namespace sourcecode {

inline bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Macro {
  std::string name;
  std::vector<Token> body;
  int line;
};

// Reads one literal starting at i (at its opening quote, after any prefix);
// returns the index after it.
inline std::size_t LiteralEnd(const std::string& s, std::size_t i, bool raw, int& line) {
  const std::size_t n = s.size();
  const char q = s[i];
  if (raw) {
    const std::size_t open = s.find('(', i);
    if (open == std::string::npos) return n;
    const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
    const std::size_t end = s.find(close, open);
    const std::size_t stop = end == std::string::npos ? n : end + close.size();
    line += static_cast<int>(std::count(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(stop), '\n'));
    return stop;
  }
  std::size_t j = i + 1;
  while (j < n && s[j] != q && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
  return std::min(n, j + 1);
}

// The tokens of text; preprocessor lines are left out, but a #define's body
// goes to macros.
inline std::vector<Token> Tokens(const std::string& s, std::vector<Macro>* macros, int firstLine = 1) {
  std::vector<Token> out;
  const std::size_t n = s.size();
  int line = firstLine;
  bool lineStart = true;
  for (std::size_t i = 0; i < n;) {
    const char c = s[i];
    if (c == '\n') {
      ++line, ++i, lineStart = true;
      continue;
    }
    if (c == '\\' && i + 1 < n && s[i + 1] == '\n') {
      i += 2, ++line;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (s.compare(i, 2, "//") == 0) {
      while (i < n && s[i] != '\n') i += (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (s.compare(i, 2, "/*") == 0) {
      const std::size_t e = s.find("*/", i + 2);
      const std::size_t stop = e == std::string::npos ? n : e + 2;
      line += static_cast<int>(std::count(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(stop), '\n'));
      i = stop;
      continue;
    }
    if (c == '#' && lineStart) {
      // the directive with its continued lines, comments and literals read
      // as such
      std::string dir;
      const int at = line;
      std::size_t j = i + 1;
      while (j < n && s[j] != '\n') {
        if (s[j] == '\\' && j + 1 < n && s[j + 1] == '\n') {
          dir += '\n', j += 2, ++line;
        } else if (s.compare(j, 2, "/*") == 0) {
          const std::size_t e = s.find("*/", j + 2);
          const std::size_t stop = e == std::string::npos ? n : e + 2;
          for (std::size_t k = j; k < stop; ++k) dir += s[k] == '\n' ? '\n' : ' ';
          line += static_cast<int>(std::count(s.begin() + static_cast<long>(j), s.begin() + static_cast<long>(stop), '\n'));
          j = stop;
        } else if (s[j] == '"' || s[j] == '\'') {
          int ignored = 0;
          const std::size_t e = LiteralEnd(s, j, false, ignored);
          dir.append(s, j, e - j);
          j = e;
        } else {
          dir += s[j++];
        }
      }
      i = j;
      std::vector<Token> d = Tokens(dir, nullptr, at);
      if (macros != nullptr && d.size() >= 2 && d[0].text == "define" && d[1].kind == Token::Word) {
        std::size_t b = 2;
        // a function-like macro's parameters follow its name at once
        const std::size_t nameEnd = dir.find(d[1].text) + d[1].text.size();
        if (b < d.size() && d[b].text == "(" && nameEnd < dir.size() && dir[nameEnd] == '(') {
          while (b < d.size() && d[b].text != ")") ++b;
          ++b;
        }
        macros->push_back({d[1].text, std::vector<Token>(d.begin() + static_cast<long>(std::min(b, d.size())), d.end()), at});
      }
      continue;
    }
    lineStart = false;
    // literals, with their prefixes
    std::size_t p = i;
    while (p < n && (s[p] == 'u' || s[p] == 'U' || s[p] == 'L' || s[p] == '8') && p - i < 2) ++p;
    bool raw = false;
    if (p < n && s[p] == 'R' && p + 1 < n && s[p + 1] == '"') raw = true, ++p;
    if (p < n && (s[p] == '"' || s[p] == '\'')) {
      const int at = line;
      const std::size_t e = LiteralEnd(s, p, raw, line);
      out.push_back({s[p] == '"' ? Token::String : Token::Char, s.substr(i, e - i), at});
      i = e;
      continue;
    }
    if (IdentStart(c)) {
      std::size_t j = i;
      while (j < n && IdentChar(s[j])) ++j;
      out.push_back({Token::Word, s.substr(i, j - i), line});
      i = j;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      std::size_t j = i;
      while (j < n && (IdentChar(s[j]) || s[j] == '.' || (s[j] == '\'' && j + 1 < n && IdentChar(s[j + 1])) ||
                       ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E' || s[j - 1] == 'p' || s[j - 1] == 'P'))))
        ++j;
      out.push_back({Token::Number, s.substr(i, j - i), line});
      i = j;
      continue;
    }
    for (const char* two : {"::", "->"}) {
      if (s.compare(i, 2, two) == 0) {
        out.push_back({Token::Punct, two, line});
        i += 2;
        goto next;
      }
    }
    out.push_back({Token::Punct, std::string(1, c), line});
    ++i;
  next:;
  }
  return out;
}

inline bool HeadHas(const std::vector<Token>& head, const char* word) {
  return std::any_of(head.begin(), head.end(), [&](const Token& t) { return t.text == word; });
}

// Where word first stands in the head, head.size() if nowhere.
inline std::size_t HeadAt(const std::vector<Token>& head, const char* word) {
  std::size_t i = 0;
  while (i < head.size() && head[i].text != word) ++i;
  return i;
}

// The qualified name before the first "(" (a function) or "=" (a variable)
// at the head's own level.
inline std::string HeadName(const std::vector<Token>& head, const char* stop) {
  int depth = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const std::string& t = head[i].text;
    if (t == "<" && i > 0 && head[i - 1].text == "template") ++depth;
    if (depth == 0 && t == stop) {
      std::string name;
      std::size_t k = i;
      while (k > 0 && (head[k - 1].kind == Token::Word || head[k - 1].text == "::" || head[k - 1].text == "~" ||
                       (head[k - 1].kind == Token::Punct && k >= 2 && head[k - 2].text == "operator"))) {
        --k;
        if (head[k].kind == Token::Word && k > 0 && head[k - 1].kind == Token::Word) {
          // "bool Name": the type ends here
          name = head[k].text + name;
          break;
        }
        name = head[k].text + name;
      }
      return name;
    }
    if (t == ">" && depth > 0) --depth;
  }
  return "";
}

}  // namespace sourcecode

// The tokens of a source file, with every use of a macro of the file
// standing for its body, its arguments after; the file's macros to macros.
inline std::vector<Token> ExpandedTokens(const std::string& text, std::vector<sourcecode::Macro>& macros) {
  std::vector<Token> raw = sourcecode::Tokens(text, &macros);
  std::map<std::string, const sourcecode::Macro*> byName;
  for (const auto& m : macros) byName[m.name] = &m;
  std::vector<Token> toks;
  for (const Token& t : raw) {
    const auto m = t.kind == Token::Word ? byName.find(t.text) : byName.end();
    if (m == byName.end()) {
      toks.push_back(t);
      continue;
    }
    std::vector<Token> body = m->second->body;
    for (int depth = 0; depth < 4; ++depth) {
      std::vector<Token> next;
      for (const Token& b : body) {
        const auto inner = b.kind == Token::Word && b.text != t.text ? byName.find(b.text) : byName.end();
        if (inner == byName.end()) next.push_back(b);
        else next.insert(next.end(), inner->second->body.begin(), inner->second->body.end());
      }
      body.swap(next);
    }
    for (Token b : body) toks.push_back({b.kind, b.text, t.line});
  }
  return toks;
}

// The statements of one source file; rel names it in what a check reports.
inline std::vector<Statement> ReadStatements(const std::string& rel, const std::string& text) {
  using sourcecode::HeadHas;
  using sourcecode::HeadName;
  std::vector<sourcecode::Macro> macros;
  const std::vector<Token> toks = ExpandedTokens(text, macros);

  std::vector<Statement> out;
  for (const auto& m : macros)
    if (!m.body.empty()) out.push_back({rel, m.line, "#define " + m.name, m.body});

  enum class Scope { Namespace, Class, Function };
  struct Level {
    Scope kind;
    std::string name;
  };
  std::vector<Level> stack;
  std::string lastFunction;  // at this level, until a ";" ends it: a constructor's body after its list
  std::vector<Token> cur;
  auto functionName = [&] {
    std::string cls;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (it->kind == Scope::Function) return it->name;
    for (const Level& l : stack)
      if (l.kind == Scope::Class) cls += (cls.empty() ? "" : "::") + l.name;
    return cls;
  };
  auto qualified = [&](const std::string& name) {
    std::string q;
    for (const Level& l : stack)
      if (l.kind == Scope::Class) q += l.name + "::";
    return q + name;
  };
  auto finishStatement = [&] {
    if (!cur.empty()) out.push_back({rel, cur.front().line, functionName(), cur});
  };
  for (const Token& t : toks) {
    if (t.kind != Token::Punct || (t.text != ";" && t.text != "{" && t.text != "}")) {
      cur.push_back(t);
      continue;
    }
    finishStatement();
    const bool inFunction = std::any_of(stack.begin(), stack.end(), [](const Level& l) { return l.kind == Scope::Function; });
    if (t.text == "{") {
      if (inFunction) {
        stack.push_back({Scope::Function, functionName()});
      } else if (HeadHas(cur, "namespace") || (HeadHas(cur, "extern") && !HeadHas(cur, "("))) {
        stack.push_back({Scope::Namespace, ""});
      } else if (!HeadHas(cur, "(") && !HeadHas(cur, "=") &&
                 (HeadHas(cur, "class") || HeadHas(cur, "struct") || HeadHas(cur, "union") || HeadHas(cur, "enum"))) {
        std::string name;
        for (std::size_t k = 0; k + 1 < cur.size(); ++k)
          if ((cur[k].text == "class" || cur[k].text == "struct" || cur[k].text == "union") &&
              cur[k + 1].kind == Token::Word)
            name = cur[k + 1].text;
        stack.push_back({Scope::Class, name});
      } else if (HeadHas(cur, "=") && sourcecode::HeadAt(cur, "=") < sourcecode::HeadAt(cur, "(")) {
        stack.push_back({Scope::Function, qualified(HeadName(cur, "="))});
      } else if (HeadHas(cur, "(")) {
        lastFunction = qualified(HeadName(cur, "("));
        // a test: "Suite.Name"
        const std::size_t open = sourcecode::HeadAt(cur, "(");
        if ((lastFunction == "TEST" || lastFunction == "TEST_F" || lastFunction == "TEST_P" ||
             lastFunction == "TYPED_TEST") &&
            open + 3 < cur.size() && cur[open + 2].text == ",")
          lastFunction = cur[open + 1].text + "." + cur[open + 3].text;
        stack.push_back({Scope::Function, lastFunction});
      } else if (!lastFunction.empty()) {
        stack.push_back({Scope::Function, lastFunction});
      } else {
        stack.push_back({Scope::Class, ""});
      }
    } else if (t.text == "}") {
      if (!stack.empty()) stack.pop_back();
    } else if (!inFunction) {
      lastFunction.clear();
    }
    cur.clear();
  }
  finishStatement();
  return out;
}

// Every .cpp and .h file under root/<top> for each top, by path from root.
inline std::vector<std::pair<std::string, std::string>> SourceFiles(const std::filesystem::path& root,
                                                                    const std::vector<std::string>& tops) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& top : tops) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".hpp")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      files.emplace_back(std::filesystem::relative(e.path(), root).generic_string(), ss.str());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The suite's source tree, from the tests' fixtures folder.
inline std::filesystem::path SourceRoot() {
  return std::filesystem::path(KX_FIXTURES_DIR).parent_path().parent_path();
}

// The token at i of a statement, or an empty one past either end.
inline const Token& At(const Statement& s, long i) {
  static const Token none{Token::Punct, "", 0};
  return i < 0 || i >= static_cast<long>(s.tokens.size()) ? none : s.tokens[static_cast<std::size_t>(i)];
}

// The arguments of the call whose "(" is at open, each as its tokens.
inline std::vector<std::vector<Token>> CallArgs(const Statement& s, std::size_t open) {
  std::vector<std::vector<Token>> args(1);
  int depth = 0;
  for (std::size_t i = open; i < s.tokens.size(); ++i) {
    const std::string& t = s.tokens[i].text;
    if (t == "(" || t == "[" || t == "{") {
      if (depth++ == 0) continue;
    } else if (t == ")" || t == "]" || t == "}") {
      if (--depth == 0) break;
    } else if (t == "," && depth == 1) {
      args.emplace_back();
      continue;
    }
    args.back().push_back(s.tokens[i]);
  }
  if (args.size() == 1 && args[0].empty()) args.clear();
  return args;
}

// The code of a source as text, for checks that read it with patterns: the
// tokens on their own lines, spaced only between words, comments and
// directives left out, each string or character literal blanked to its quotes.
inline std::string CodeText(const std::string& text) {
  std::string out;
  int line = 1;
  for (const Token& t : sourcecode::Tokens(text, nullptr)) {
    for (; line < t.line; ++line) out += '\n';
    const std::string text =
        t.kind == Token::String ? std::string("\"\"") : t.kind == Token::Char ? std::string("' '") : t.text;
    // a space only where two words or numbers would run together
    if (!out.empty() && sourcecode::IdentChar(out.back()) && sourcecode::IdentChar(text.front())) out += ' ';
    out += text;
  }
  return out;
}

// One finding of a check, and whether an allowance covers it.
struct Allowance {
  const char* file;      // the exact file
  const char* function;  // the function in it (as Statement::function gives it), "*": the file is the door
  const char* kind;      // the check's kind of finding, "*": any
  const char* reason;
};

inline bool Allowed(const std::vector<Allowance>& allowed, const Statement& s, const std::string& kind) {
  for (const Allowance& a : allowed)
    if (s.file == a.file && (std::string(a.function) == "*" || s.function == a.function) &&
        (std::string(a.kind) == "*" || kind == a.kind))
      return true;
  return false;
}

}  // namespace kx::testutil
