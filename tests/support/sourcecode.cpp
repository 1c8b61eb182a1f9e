/*
 * Reads C++ source text into tokens and then into statements, each tagged with its file, line and
 * enclosing function. SourceFiles loads the texts and MacrosOf gathers the macro definitions of
 * the files it is given; that comes first, because ReadStatements takes them as its shared set.
 * For one file, ReadStatements lexes with Tokens, replaces macro calls through Expanded, and cuts
 * the result at semicolons and braces while a stack of scopes supplies the names. At, CallArgs and
 * Allowed work on the finished statements. CodeText takes a shorter path, from the lexer straight
 * back to text.
 */
#include "support/sourcecode.h"

namespace kx::testutil::sourcecode {

std::string Spliced(const std::string& s) {
  if (s.find("\\\n") == std::string::npos && s.find("\\\r\n") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  int owed = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
      ++i, ++owed;
    } else if (s[i] == '\\' && i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
      i += 2, ++owed;
    } else if (s[i] == '\n') {
      out.append(static_cast<std::size_t>(owed) + 1, '\n');
      owed = 0;
    } else {
      out += s[i];
    }
  }
  // A continuation with no real newline after it is still owed one, so the result has as many
  // newlines as the input.
  out.append(static_cast<std::size_t>(owed), '\n');
  return out;
}

// Returns the index just past the literal whose opening quote is at i; any prefix must already be
// skipped. Only the raw form adds to line, since only it may legally span lines.
std::size_t LiteralEnd(const std::string& s, std::size_t i, bool raw, int& line) {
  const std::size_t n = s.size();
  const char q = s[i];
  if (raw) {
    const std::size_t open = s.find('(', i);
    if (open == std::string::npos) return n;
    // A raw literal ends only at its own delimiter: after R"x( the closing text is )x" and a plain
    // quote inside does not count. With no closing text the literal runs to the end of s.
    const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
    const std::size_t end = s.find(close, open);
    const std::size_t stop = end == std::string::npos ? n : end + close.size();
    line += static_cast<int>(std::count(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(stop), '\n'));
    return stop;
  }
  std::size_t j = i + 1;
  while (j < n && s[j] != q && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
  // An escape moves j by two, so a backslash as the last character carries j past n; the minimum
  // keeps the result a valid end index.
  return std::min(n, j + 1);
}

// Lexes text into words, numbers, literals and punctuation, numbering lines from firstLine.
// Comments and preprocessor directives yield no tokens, so the code of both branches of an
// #if/#else appears in the result. Macro definitions are appended to macros when it is not null.
std::vector<Token> Tokens(const std::string& text, std::vector<Macro>* macros, int firstLine) {
  const std::string s = Spliced(text);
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
      // The comment's newlines are counted here because the jump to stop bypasses the newline
      // branch above. lineStart is left alone, so a directive may still follow a comment on its
      // line.
      line += static_cast<int>(std::count(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(stop), '\n'));
      i = stop;
      continue;
    }
    // "%:" is "#" (and "%:%:" "##"), "<%" "%>" braces, "<:" ":>" brackets
    if (lineStart && (c == '#' || s.compare(i, 2, "%:") == 0)) {
      if (c == '%') ++i;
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
          // A comment becomes blanks of the same length with its newlines kept, so the words on
          // either side stay apart and the nested Tokens call numbers later lines correctly.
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
      // The directive's text, without its "#", is lexed by a nested call starting at its own line.
      // The null macros argument keeps that call from recording definitions itself.
      std::vector<Token> d = Tokens(dir, nullptr, at);
      if (macros != nullptr && d.size() >= 2 && d[0].text == "define" && d[1].kind == Token::Word) {
        std::size_t b = 2;
        Macro m{d[1].text, {}, at, false, {}};
        // a function-like macro's parameters follow its name at once
        const std::size_t nameEnd = dir.find(d[1].text) + d[1].text.size();
        // The test on the raw text is needed because tokens carry no spacing: "#define F(x) x" has
        // a parameter, while "#define F (x)" is an object-like macro whose body is "( x )".
        if (b < d.size() && d[b].text == "(" && nameEnd < dir.size() && dir[nameEnd] == '(') {
          m.function = true;
          for (++b; b < d.size() && d[b].text != ")"; ++b) {
            if (d[b].kind == Token::Word) m.params.push_back(d[b].text);
            // "..." arrives as three "." tokens, so the check on the last parameter makes them add
            // __VA_ARGS__ just once.
            if (d[b].text == "." && (m.params.empty() || m.params.back() != "__VA_ARGS__")) m.params.push_back("__VA_ARGS__");
          }
          ++b;
        }
        // If the closing parenthesis is missing, the step past it leaves b one beyond the end of
        // d; the minimum then gives an empty body.
        m.body.assign(d.begin() + static_cast<long>(std::min(b, d.size())), d.end());
        macros->push_back(std::move(m));
      }
      continue;
    }
    lineStart = false;
    // literals, with their prefixes
    std::size_t p = i;
    while (p < n && (s[p] == 'u' || s[p] == 'U' || s[p] == 'L' || s[p] == '8') && p - i < 2) ++p;
    // p has moved over at most two prefix characters, which covers u8, u, U and L, and an R may
    // follow. If no quote comes next, p is dropped and the text is read again from i as an
    // ordinary word.
    bool raw = false;
    if (p < n && s[p] == 'R' && p + 1 < n && s[p + 1] == '"') raw = true, ++p;
    if (p < n && (s[p] == '"' || s[p] == '\'')) {
      // The start line is saved first because LiteralEnd advances line past a multi-line raw
      // literal. The token's text runs from i, so it keeps its prefix.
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
    // Follows the preprocessor's idea of a number: 1'000, .5, 1e-5 and 0x1p-3 are one token each.
    // A sign belongs to the number only right after e, E, p or P, and a quote only when an
    // identifier character follows.
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      std::size_t j = i;
      while (j < n && (IdentChar(s[j]) || s[j] == '.' || (s[j] == '\'' && j + 1 < n && IdentChar(s[j + 1])) ||
                       ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E' || s[j - 1] == 'p' || s[j - 1] == 'P'))))
        ++j;
      out.push_back({Token::Number, s.substr(i, j - i), line});
      i = j;
      continue;
    }
    if (s.compare(i, 2, "%:") == 0) {
      out.push_back({Token::Punct, "#", line});
      i += 2;
      continue;
    }
    {
      static const std::pair<const char*, const char*> digraphs[] = {{"<%", "{"}, {"%>", "}"}, {"<:", "["}, {":>", "]"}};
      bool found = false;
      for (const auto& [two, one] : digraphs) {
        // "<::" not followed by ":" or ">" is "<" then "::"
        if (s.compare(i, 2, two) != 0 || (s.compare(i, 3, "<::") == 0 && s.compare(i, 4, "<:::") != 0 &&
                                            s.compare(i, 4, "<::>") != 0))
          continue;
        out.push_back({Token::Punct, one, line});
        i += 2;
        found = true;
        break;
      }
      if (found) continue;
    }
    // Only these two operators stay whole; other punctuation comes out one character at a time.
    // "##" is therefore two "#" tokens and "==" two "=" tokens, and later code that looks for
    // operators has to compare neighbours.
    for (const char* two : {"::", "->"}) {
      if (s.compare(i, 2, two) == 0) {
        out.push_back({Token::Punct, two, line});
        i += 2;
        // A continue here would only go on with the inner loop over the operators, so the jump is
        // what starts the next token.
        goto next;
      }
    }
    out.push_back({Token::Punct, std::string(1, c), line});
    ++i;
  next:;
  }
  return out;
}

bool HeadHas(const std::vector<Token>& head, const char* word) {
  return std::any_of(head.begin(), head.end(), [&](const Token& t) { return t.text == word; });
}

// Gives head.size() when the word is absent, so in a comparison of positions a missing word counts
// as coming after everything present.
std::size_t HeadAt(const std::vector<Token>& head, const char* word) {
  std::size_t i = 0;
  while (i < head.size() && head[i].text != word) ++i;
  return i;
}

// Returns the possibly qualified name in front of the first stop token outside a template
// parameter list, or an empty string. It walks backwards from stop: "void A::~A(" gives "A::~A"
// and "bool operator<(" gives "operator<".
std::string HeadName(const std::vector<Token>& head, const char* stop) {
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

// Carries out "##" by joining the texts on both sides and lexing the result again, so foo ## _bar
// becomes the single word foo_bar. The joined token goes back to the end of out, which lets a
// chain a ## b ## c build up from the left. A "##" with nothing on one side is copied as it is.
std::vector<Token> Pasted(const std::vector<Token>& in) {
  std::vector<Token> out;
  for (std::size_t k = 0; k < in.size(); ++k) {
    if (in[k].text == "#" && k + 1 < in.size() && in[k + 1].text == "#" && !out.empty() && k + 2 < in.size()) {
      const std::string joined = out.back().text + in[k + 2].text;
      const int line = out.back().line;
      out.pop_back();
      for (Token t : Tokens(joined, nullptr)) out.push_back({t.kind, t.text, line});
      k += 2;
      continue;
    }
    out.push_back(in[k]);
  }
  return out;
}

// Puts the arguments of one call into the macro's body. Pasting runs last, so with an argument of
// several tokens only the one next to the "##" is joined. Arguments are inserted unexpanded;
// Expanded handles the macros in them when it goes over the result.
std::vector<Token> Substituted(const Macro& m, const std::vector<std::vector<Token>>& args) {
  std::vector<Token> out;
  auto arg = [&](const std::string& name) -> const std::vector<Token>* {
    for (std::size_t p = 0; p < m.params.size(); ++p)
      if (m.params[p] == name) return p < args.size() ? &args[p] : nullptr;
    return nullptr;
  };
  static const std::vector<Token> none;
  for (std::size_t k = 0; k < m.body.size(); ++k) {
    const Token& b = m.body[k];
    const bool pasting = k + 1 < m.body.size() && m.body[k].text == "#" && m.body[k + 1].text == "#";
    // A "#" counts as stringizing only if it is neither half of a "##" and a parameter follows.
    // The argument's tokens are joined with single spaces, so a+b becomes "a + b".
    if (b.text == "#" && !pasting && (k == 0 || m.body[k - 1].text != "#") && k + 1 < m.body.size() &&
        std::find(m.params.begin(), m.params.end(), m.body[k + 1].text) != m.params.end()) {
      const std::vector<Token>* a = arg(m.body[k + 1].text);
      std::string text;
      for (const Token& t : a ? *a : none) text += (text.empty() ? "" : " ") + t.text;
      out.push_back({Token::String, "\"" + text + "\"", b.line});
      ++k;
      continue;
    }
    if (b.kind == Token::Word && std::find(m.params.begin(), m.params.end(), b.text) != m.params.end()) {
      const std::vector<Token>* a = arg(b.text);
      // A parameter the call gave no argument for vanishes from the result.
      if (a != nullptr) out.insert(out.end(), a->begin(), a->end());
      continue;
    }
    out.push_back(b);
  }
  return Pasted(out);
}

// Replaces macro calls, expanding each replacement again. A name in active is left as a plain
// word, which stops a macro that mentions itself, and depth ends the nesting at 16 levels.
std::vector<Token> Expanded(const std::vector<Token>& in, const MacroIndex& byName,
                            std::set<std::string>& active, int depth) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Token& t = in[i];
    const auto m = t.kind == Token::Word && depth < 16 && !active.count(t.text) ? byName.find(t.text) : byName.end();
    // A function-like macro's name without a "(" after it is not a call and passes through
    // unchanged.
    if (m == byName.end() || (m->second->function && (i + 1 >= in.size() || in[i + 1].text != "("))) {
      out.push_back(t);
      continue;
    }
    std::vector<Token> body;
    if (m->second->function) {
      // the arguments, split at the commas of the call's own level; those
      // past the named parameters go to __VA_ARGS__ with their commas
      std::vector<std::vector<Token>> args(1);
      int level = 0;
      std::size_t j = i + 1;
      for (; j < in.size(); ++j) {
        const std::string& x = in[j].text;
        // The call's own parentheses are dropped and nested ones kept: F(a, g(b, c)) yields the
        // arguments "a" and "g ( b , c )", because the inner comma is seen at level 2.
        if (x == "(" && level++ == 0) continue;
        if (x == ")" && --level == 0) break;
        const bool variadic = !m->second->params.empty() && m->second->params.back() == "__VA_ARGS__" &&
                              args.size() == m->second->params.size();
        if (x == "," && level == 1 && !variadic) {
          args.emplace_back();
          continue;
        }
        args.back().push_back(in[j]);
      }
      body = Substituted(*m->second, args);
      // i lands on the closing parenthesis and the loop steps over it; an unclosed call uses up
      // the remaining tokens. t still refers to the macro's name, which the lines below depend on.
      i = std::min(j, in.size());
    } else {
      body = Pasted(m->second->body);
    }
    active.insert(t.text);
    // Tokens from the replacement get the line of the call, not that of the definition, and the
    // outermost call wins when expansions nest.
    for (const Token& b : Expanded(body, byName, active, depth + 1)) out.push_back({b.kind, b.text, t.line});
    // The name is released once its own replacement is done, so the next call beside it expands
    // normally.
    active.erase(t.text);
  }
  return out;
}

}  // namespace kx::testutil::sourcecode

namespace kx::testutil {

Macros MacrosOf(const std::vector<std::pair<std::string, std::string>>& files) {
  Macros all;
  for (const auto& [rel, text] : files) sourcecode::Tokens(text, &all);
  return all;
}

// Lexes and expands one file, appending its own definitions to macros. All definitions are indexed
// before expansion starts, so a macro applies to the whole text, even above its #define, and the
// last definition of a name wins.
std::vector<Token> ExpandedTokens(const std::string& text, std::vector<sourcecode::Macro>& macros,
                                  const Macros& shared) {
  const std::vector<Token> raw = sourcecode::Tokens(text, &macros);
  sourcecode::MacroIndex byName;
  for (const auto& m : shared) byName[m.name] = &m;
  // The file's own macros are entered after the shared ones and so replace those of the same name.
  // The index holds pointers into both lists, which must not grow until Expanded returns.
  for (const auto& m : macros) byName[m.name] = &m;
  std::set<std::string> active;
  return sourcecode::Expanded(raw, byName, active, 0);
}

// Cuts the expanded tokens at every ";", "{" and "}", which are not stored themselves. Parentheses
// are not considered, so "for (i = 0; i < n; ++i) {" gives three statements.
std::vector<Statement> ReadStatements(const std::string& rel, const std::string& text,
                                      const Macros& shared) {
  using sourcecode::HeadHas;
  using sourcecode::HeadName;
  std::vector<sourcecode::Macro> macros;
  const std::vector<Token> toks = ExpandedTokens(text, macros, shared);

  std::vector<Statement> out;
  for (const auto& m : macros)
    if (!m.body.empty()) out.push_back({rel, m.line, "#define " + m.name, sourcecode::Pasted(m.body)});

  enum class Scope { Namespace, Class, Function };
  struct Level {
    Scope kind;
    std::string name;
  };
  std::vector<Level> stack;
  std::string lastFunction;  // at this level, until a ";" ends it: a constructor's body after its list
  std::vector<Token> cur;
  // Inside a function this is the innermost function's name; elsewhere it is the enclosing classes
  // joined with "::", which is empty at namespace level.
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
    // Runs before the stack changes, so a function's head is filed under the scope around it and
    // only its body under its own name.
    finishStatement();
    const bool inFunction = std::any_of(stack.begin(), stack.end(), [](const Level& l) { return l.kind == Scope::Function; });
    if (t.text == "{") {
      // Every brace inside a function, be it a block, a lambda or an initializer, takes over the
      // function's name, so that its closing brace has a level to pop.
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
        // The last match is kept: in "template <class T> struct Foo" the loop first finds T and
        // then Foo. A plain enum leaves the name empty.
        stack.push_back({Scope::Class, name});
      } else if (HeadHas(cur, "=") && sourcecode::HeadAt(cur, "=") < sourcecode::HeadAt(cur, "(")) {
        // An "=" ahead of the first "(" means an initializer: "auto f = [](int a) {" opens a scope
        // named f. In "void F(int a = 1) {" the "(" comes first, so that head falls to the next
        // branch.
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
        // Reached for "A::A() : x{1} {": the first brace sets lastFunction to A::A, and the
        // second, with no head of its own, reuses it for the body.
        stack.push_back({Scope::Function, lastFunction});
      } else {
        stack.push_back({Scope::Class, ""});
      }
    } else if (t.text == "}") {
      // A surplus closing brace is ignored instead of popping an empty stack.
      if (!stack.empty()) stack.pop_back();
    } else if (!inFunction) {
      lastFunction.clear();
    }
    cur.clear();
  }
  // Keeps trailing tokens that no ";" or brace ended.
  finishStatement();
  return out;
}

// Expects the extension with its dot, as path::extension returns it, and compares case exactly.
bool SourceExtension(const std::string& ext) {
  static const std::set<std::string> kinds = {".cpp", ".cc",  ".cxx", ".c++", ".c",   ".h",   ".hh",  ".hpp",
                                              ".hxx", ".h++", ".inc", ".ipp", ".tpp", ".txx", ".ixx", ".cppm",
                                              ".def", ".inl"};
  return kinds.count(ext) > 0;
}

// Returns pairs of path and content, with paths relative to root and written with forward slashes.
// A missing directory throws from the iterator.
std::vector<std::pair<std::string, std::string>> SourceFiles(const std::filesystem::path& root,
                                                             const std::vector<std::string>& tops) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& top : tops) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || !SourceExtension(ext)) continue;
      // Binary mode keeps "\r\n" as it stands; Spliced recognises continued lines in either form.
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      files.emplace_back(std::filesystem::relative(e.path(), root).generic_string(), ss.str());
    }
  }
  // Directory iteration has no specified order, so sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Returns an empty token for an index out of range, so callers can look at neighbours such as i -
// 1 without a bounds check.
const Token& At(const Statement& s, long i) {
  static const Token none{Token::Punct, "", 0};
  return i < 0 || i >= static_cast<long>(s.tokens.size()) ? none : s.tokens[static_cast<std::size_t>(i)];
}

// Splits the arguments of the bracket at index open: f(a, g(b, c)) gives "a" and "g ( b , c )". An
// empty pair gives no arguments at all rather than one empty one.
std::vector<std::vector<Token>> CallArgs(const Statement& s, std::size_t open) {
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

// Rebuilds the code without comments and directives and with literals emptied, so a text search
// cannot match inside them. Newlines are added until each token is on its original line.
std::string CodeText(const std::string& text) {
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

// True if one entry matches. The file must be equal exactly, while "*" stands for any function or
// any kind.
bool Allowed(const std::vector<Allowance>& allowed, const Statement& s, const std::string& kind) {
  for (const Allowance& a : allowed)
    if (s.file == a.file && (std::string(a.function) == "*" || s.function == a.function) &&
        (std::string(a.kind) == "*" || kind == a.kind))
      return true;
  return false;
}

}  // namespace kx::testutil
