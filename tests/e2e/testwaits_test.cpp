// The tests wait for windows and conditions only through the shared helpers
// (support/onmodal.h), whose bound holds on a busy machine: Qt's own waits
// give up after their short defaults, and a fixed sleep is too short on a
// busy machine and too long on an idle one, however they are spelled: a
// sleep by name, an event loop a timer ends, a poll or select on nothing, a
// loop that watches a clock, a condition's wait_for, or a shared wait given a
// short bound of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace KX_TEST_FILE {

namespace {

using kx::testutil::Allowance;
using kx::testutil::Statement;
using kx::testutil::Token;
namespace sourcecode = kx::testutil::sourcecode;

// The helpers, the only places that call Qt's waits. To add one: its file,
// the function as the failure message names it, the wait, the reason.
const std::vector<Allowance> kTestwaitsAllowed = {
    {"tests/support/onmodal.h", "WaitActive", "*", "the shared wait for a window, with the long bound"},
    {"tests/support/onmodal.h", "WaitExposed", "*", "the shared wait for a window, with the long bound"},
    {"tests/support/onmodal.h", "WaitUntil", "*", "the shared wait for a condition, with the long bound"},
};

// Whether a call's argument is the suite's bound itself (kWaitMs or
// kRunWaitMs, however qualified), not a share of it or a number.
bool SharedBound(const std::vector<Token>& arg) {
  std::size_t i = 0;
  while (i + 1 < arg.size() && arg[i].kind == Token::Word && arg[i + 1].text == "::") i += 2;
  if (i == 0 && !arg.empty() && arg[0].text == "::") i = 1;
  return i + 1 == arg.size() && (arg[i].text == "kWaitMs" || arg[i].text == "kRunWaitMs");
}

// Whether the tokens hold a number other than nought: a time given by hand
// ("300", "300ms", "seconds(1)"), not the suite's bound.
bool GivenTime(const std::vector<Token>& arg) {
  for (const Token& t : arg) {
    if (t.kind != Token::Number) continue;
    const std::size_t digits = t.text.find_first_not_of("0'.xX");
    if (digits != std::string::npos && std::isdigit(static_cast<unsigned char>(t.text[digits]))) return true;
  }
  return false;
}

// The shared waits that take a bound of their own, by default the suite's
// ("int ms = kWaitMs"), each with where the bound stands among its
// parameters.
using Helpers = std::map<std::string, std::size_t>;

Helpers BoundedHelpers(const std::vector<std::pair<std::string, std::string>>& files) {
  using kx::testutil::At;
  Helpers helpers;
  for (const auto& [rel, text] : files)
    for (const Statement& s : kx::testutil::ReadStatements(rel, text))
      for (long i = 1; i + 1 < static_cast<long>(s.tokens.size()); ++i) {
        if (At(s, i).kind != Token::Word || At(s, i + 1).text != "(" || At(s, i - 1).kind != Token::Word ||
            At(s, i - 1).text == "return")
          continue;
        const auto params = kx::testutil::CallArgs(s, static_cast<std::size_t>(i + 1));
        for (std::size_t p = 0; p < params.size(); ++p)
          if (params[p].size() >= 4 && params[p][0].text == "int" && params[p][1].text == "ms" &&
              params[p][2].text == "=" && SharedBound({params[p].begin() + 3, params[p].end()}))
            helpers[At(s, i).text] = p;
      }
  return helpers;
}

// The wait at token i of a statement, if one is there: Qt's bounded waits by
// name (QTest::qWaitFor..., the QTRY_ macros), its fixed sleeps (qWait,
// qSleep); a member's wait (a QSignalSpy's, a thread's, a condition's: the
// reader cannot see an object's type behind auto, a pointer or a member) or
// waitFor... (a process's, a socket's, a future's) unless given the suite's
// bound, since without it Qt's default of a few seconds holds; QSignalSpy's
// wait named as such; and Qt's own checks, which report to Qt's test log and
// return, so that a GoogleTest test around them passes whatever they found.
std::string Wait(const Statement& s, std::size_t i) {
  using kx::testutil::At;
  const Token& t = s.tokens[i];
  if (t.kind != Token::Word) return "";
  const long at = static_cast<long>(i);
  if (t.text == "qWait" || t.text == "qSleep" || t.text == "qWaitFor" || t.text.rfind("qWaitForWindow", 0) == 0)
    return t.text;
  if (t.text.rfind("QTRY_", 0) == 0) return t.text;
  if (t.text.rfind("QVERIFY", 0) == 0 || t.text.rfind("QCOMPARE", 0) == 0 || t.text == "QFAIL") return t.text;
  const std::string& before = At(s, at - 1).text;
  if ((t.text == "wait" || t.text.rfind("waitFor", 0) == 0) && before == "::" && At(s, at - 2).text == "QSignalSpy")
    return "QSignalSpy::" + t.text;
  if ((t.text == "wait" || t.text.rfind("waitFor", 0) == 0) && (before == "." || before == "->")) {
    if (At(s, at + 1).text != "(") return t.text;  // taken as a pointer to call later
    const auto args = kx::testutil::CallArgs(s, i + 1);
    if (args.empty() || !SharedBound(args.back())) return t.text + "()";
  }
  return "";
}

std::vector<std::string> WaitsAround(const std::string& rel, const std::string& text,
                                     const kx::testutil::Macros& shared = {}) {
  std::vector<std::string> found;
  const std::vector<Statement> statements = kx::testutil::ReadStatements(rel, text, shared);
  for (const Statement& s : statements)
    for (std::size_t i = 0; i < s.tokens.size(); ++i)
      if (const std::string w = Wait(s, i); !w.empty() && !kx::testutil::Allowed(kTestwaitsAllowed, s, w))
        found.push_back(s.Where() + " " + w + ": " + s.Text().substr(0, 120));
  // an event loop that a timer of a time given by hand ends: t.start(300)
  // or t.setInterval(300) in a function whose timer's timeout quits a QEventLoop
  std::map<std::string, std::set<std::string>> words;
  for (const Statement& s : statements)
    for (const Token& t : s.tokens) words[s.function].insert(t.text);
  for (const Statement& s : statements) {
    const std::set<std::string>& w = words[s.function];
    if (s.function.empty() || !w.count("QEventLoop") || !w.count("timeout") || !(w.count("quit") || w.count("exit")))
      continue;
    for (long i = 1; i + 1 < static_cast<long>(s.tokens.size()); ++i) {
      using kx::testutil::At;
      if ((At(s, i).text != "start" && At(s, i).text != "setInterval") || At(s, i + 1).text != "(" ||
          (At(s, i - 1).text != "." && At(s, i - 1).text != "->"))
        continue;
      const auto args = kx::testutil::CallArgs(s, static_cast<std::size_t>(i + 1));
      if (!args.empty() && GivenTime(args[0]) && !kx::testutil::Allowed(kTestwaitsAllowed, s, "QEventLoop"))
        found.push_back(s.Where() + " QEventLoop: " + s.Text().substr(0, 120));
    }
  }
  return found;
}

// Fixed sleeps. A sleep stands for a condition unless it is a turn of a loop
// that polls one (its condition, or a conditional way out of its body, tests
// something other than its own counter), or its line says why it is no wait:
// "// not a wait: <reason>" (a file's time that must differ by a second, a
// stand-in that must stay up a while). A polling loop that counts its turns
// against a number gives up after that many turns, a short time on an idle
// machine: a bound of its own, not the shared one (PollUntil, kWaitMs,
// kRunWaitMs), so its sleep counts as one that stands for a condition.
const char* const kSleeps[] = {"sleep_for", "sleep_until", "usleep", "nanosleep", "clock_nanosleep", "sleep", "msleep"};
constexpr const char* kNotAWait = "// not a wait:";

// The index of the bracket matching the opener at i, or the end.
std::size_t Closing(const std::vector<Token>& t, std::size_t i) {
  int depth = 0;
  for (std::size_t j = i; j < t.size(); ++j) {
    const std::string& x = t[j].text;
    if (x == "(" || x == "[" || x == "{") ++depth;
    if ((x == ")" || x == "]" || x == "}") && --depth == 0) return j;
  }
  return t.size();
}

// The last token of the statement that starts at i: its ";", or the "}" of a
// block that nothing continues.
std::size_t StatementEnd(const std::vector<Token>& t, std::size_t i) {
  for (std::size_t j = i; j < t.size(); ++j) {
    const std::string& x = t[j].text;
    if (x == ";") return j;
    if (x == "(" || x == "[") {
      j = Closing(t, j);
    } else if (x == "{") {
      j = Closing(t, j);
      const std::string next = j + 1 < t.size() ? t[j + 1].text : "";
      if (next != "else" && next != ";" && next != "," && next != ")" && next != "." && next != "(" && next != "->")
        return j;
    }
  }
  return t.size() - 1;
}

bool Counter(const std::vector<Token>& t, std::size_t i) {
  auto is = [&](long k, const char* s) { return k >= 0 && k < static_cast<long>(t.size()) && t[static_cast<std::size_t>(k)].text == s; };
  const long k = static_cast<long>(i);
  return (is(k + 1, "+") && is(k + 2, "+")) || (is(k + 1, "-") && is(k + 2, "-")) ||
         (is(k - 1, "+") && is(k - 2, "+")) || (is(k - 1, "-") && is(k - 2, "-"));
}

// Whether a loop with this head (the tokens between its parentheses; for a
// "for", what its init declares or sets and its step counts are its own) and
// body waits for something; counted when its condition holds a number and
// a name that its step counts (i < 3000, i < seconds * 10; w < 10000 with
// w += 20).
bool Polls(const std::vector<Token>& head, bool isFor, const std::vector<Token>& body, bool* counted = nullptr) {
  std::vector<std::string> own, stepped;
  std::vector<Token> cond = head;
  if (isFor) {
    std::vector<std::vector<Token>> parts(1);
    int depth = 0;
    for (const Token& k : head) {
      if (k.text == "(" || k.text == "[" || k.text == "{") ++depth;
      if (k.text == ")" || k.text == "]" || k.text == "}") --depth;
      if (depth == 0 && k.text == ";") parts.emplace_back();
      else parts.back().push_back(k);
    }
    if (parts.size() != 3) {
      cond.clear();  // over a range: as many turns as it holds
    } else {
      for (std::size_t i = 0; i + 1 < parts[0].size(); ++i)
        if (parts[0][i].kind == Token::Word && (parts[0][i + 1].text == "=" || parts[0][i + 1].text == "{"))
          own.push_back(parts[0][i].text);
      for (std::size_t i = 0; i < parts[2].size(); ++i) {
        if (parts[2][i].kind != Token::Word) continue;
        const bool adds = i + 2 < parts[2].size() && (parts[2][i + 1].text == "+" || parts[2][i + 1].text == "-") &&
                          parts[2][i + 2].text == "=";
        if (Counter(parts[2], i)) own.push_back(parts[2][i].text);
        if (Counter(parts[2], i) || adds) stepped.push_back(parts[2][i].text);
      }
      cond = parts[1];
    }
  }
  if (!isFor) {
    // a while or do loop counts its turns in its body: "while (i < 3) { ++i; usleep(1000); }"
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i].kind != Token::Word) continue;
      const bool adds = i + 2 < body.size() && (body[i + 1].text == "+" || body[i + 1].text == "-") &&
                        body[i + 2].text == "=";
      if (Counter(body, i) || adds) {
        own.push_back(body[i].text);
        stepped.push_back(body[i].text);
      }
    }
  }
  if (counted != nullptr) {
    bool turns = false, number = false;
    for (const Token& k : cond) {
      turns = turns || (k.kind == Token::Word && std::find(stepped.begin(), stepped.end(), k.text) != stepped.end());
      number = number || k.kind == Token::Number;
    }
    *counted = turns && number;
  }
  for (std::size_t i = 0; i < cond.size(); ++i) {
    const Token& k = cond[i];
    if (k.kind != Token::Word || k.text == "true" || k.text == "false" || Counter(cond, i)) continue;
    if (std::find(own.begin(), own.end(), k.text) != own.end()) continue;
    // a constant: kName or NAME
    if (k.text.size() > 1 && k.text[0] == 'k' && std::isupper(static_cast<unsigned char>(k.text[1]))) continue;
    if (std::all_of(k.text.begin(), k.text.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'; }))
      continue;
    return true;
  }
  // a way out of the body that a test decides; a lambda's return is none
  bool tests = false, out = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const std::string& x = body[i].text;
    const std::string before = i > 0 ? body[i - 1].text : "";
    if (x == "[" && (before.empty() || before == "(" || before == "," || before == "=" || before == "{" ||
                     before == ";" || before == "return")) {
      std::size_t j = Closing(body, i) + 1;
      while (j < body.size() && body[j].text != "{" && body[j].text != ";" && body[j].text != ",") {
        if (body[j].text == "(") j = Closing(body, j);
        ++j;
      }
      if (j < body.size() && body[j].text == "{") i = Closing(body, j);
      continue;
    }
    tests = tests || x == "if" || x == "?" || x == "switch";
    out = out || x == "break" || x == "return" || x == "goto" || x == "throw";
  }
  return tests && out;
}

// Whether a loop's body does nothing but handle events and count: its turns
// are a wait of as many rounds of events as a busy machine delivers in them.
bool OnlyHandlesEvents(const std::vector<Token>& head, const std::vector<Token>& body) {
  static const std::set<std::string> events = {"processEvents", "sendPostedEvents", "QCoreApplication", "QApplication",
                                               "QGuiApplication", "qApp", "QEventLoop", "AllEvents"};
  bool handles = false;
  for (const Token& k : body) {
    if (k.kind != Token::Word) continue;
    handles = handles || k.text == "processEvents" || k.text == "sendPostedEvents";
    const bool counter = std::any_of(head.begin(), head.end(), [&](const Token& h) { return h.text == k.text; });
    if (!events.count(k.text) && !counter) return false;
  }
  return handles;
}

// Marks the tokens of every polling loop of the file, head and body; in
// counted, those of the loops that count their turns while they poll, or
// while they only handle events.
std::vector<bool> InPollingLoops(const std::vector<Token>& t, std::vector<bool>* counted = nullptr) {
  std::vector<bool> in(t.size(), false);
  if (counted != nullptr) counted->assign(t.size(), false);
  auto slice = [&](std::size_t from, std::size_t to) {
    return std::vector<Token>(t.begin() + static_cast<long>(std::min(from, t.size())),
                              t.begin() + static_cast<long>(std::min(to, t.size())));
  };
  for (std::size_t k = 0; k + 1 < t.size(); ++k) {
    const std::string& w = t[k].text;
    if (t[k].kind != Token::Word) continue;
    std::size_t from = k, headOpen = 0, headClose = 0, bodyFrom = 0, bodyTo = 0;
    if ((w == "while" || w == "for") && t[k + 1].text == "(") {
      headOpen = k + 1, headClose = Closing(t, headOpen);
      bodyFrom = headClose + 1;
      bodyTo = bodyFrom < t.size() && t[bodyFrom].text == ";" ? bodyFrom : StatementEnd(t, bodyFrom);
    } else if (w == "do") {
      bodyFrom = k + 1, bodyTo = StatementEnd(t, bodyFrom);
      if (bodyTo + 2 >= t.size() || t[bodyTo + 1].text != "while" || t[bodyTo + 2].text != "(") continue;
      headOpen = bodyTo + 2, headClose = Closing(t, headOpen);
    } else {
      continue;
    }
    bool turns = false;
    const bool polls = Polls(slice(headOpen + 1, headClose), w == "for", slice(bodyFrom, bodyTo + 1), &turns);
    turns = turns && (polls || OnlyHandlesEvents(slice(headOpen + 1, headClose), slice(bodyFrom, bodyTo + 1)));
    if (!polls && !turns) continue;
    for (std::size_t i = from; i <= std::max(headClose, bodyTo) && i < t.size(); ++i) {
      if (polls) in[i] = true;
      if (turns && counted != nullptr) (*counted)[i] = true;
    }
  }
  return in;
}

// Whether a line gives the mark and a reason after it, in a comment of its
// own: "// not a wait: <reason>".
bool SaysWhy(const std::string& line, const std::string& mark) {
  const std::size_t at = line.find(mark);
  if (at == std::string::npos) return false;
  std::string code;
  for (const Token& k : kx::testutil::sourcecode::Tokens(line, nullptr)) code += k.text;
  if (code.find(mark.substr(3)) != std::string::npos) return false;  // in a string
  const std::string reason = line.substr(at + mark.size());
  return std::count_if(reason.begin(), reason.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) >= 3;
}

// Whether a line says why its sleep is no wait.
bool SaysNotAWait(const std::string& line) { return SaysWhy(line, kNotAWait); }

// The sources of the programs under tests/ that ctest runs as tests of their
// own (no GoogleTest in them): each add_executable whose target an add_test
// names, from the folders' CMakeLists.txt.
std::set<std::string> ProgramsRunAsTests(const std::filesystem::path& root) {
  std::map<std::string, std::vector<std::string>> sources;
  std::string named;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "tests")) {
    if (e.path().filename() != "CMakeLists.txt") continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const std::string folder = std::filesystem::relative(e.path().parent_path(), root).generic_string();
    static const std::regex exe(R"(add_executable\s*\(\s*([\w$\{\}]+)([^)]*)\))"), test(R"(add_test\s*\(([^)]*)\))");
    for (std::sregex_iterator m(text.begin(), text.end(), exe), end; m != end; ++m) {
      std::istringstream files((*m)[2].str());
      for (std::string f; files >> f;) sources[(*m)[1].str()].push_back(folder + "/" + f);
    }
    for (std::sregex_iterator m(text.begin(), text.end(), test), end; m != end; ++m) named += " " + (*m)[1].str() + " ";
  }
  std::set<std::string> out;
  for (const auto& [target, files] : sources)
    if (std::all_of(target.begin(), target.end(), [](char c) { return sourcecode::IdentChar(c) || c == '-'; }) &&
        std::regex_search(named, std::regex("[\\s:]" + target + "[\\s>]")))
      out.insert(files.begin(), files.end());
  return out;
}

// A program of its own under tests/ that is no test (a stand-in, a probe):
// a main, no GoogleTest, and ctest does not run it as a test.
bool FixtureProgram(const std::string& rel, const std::string& text, const std::vector<Token>& t,
                    const std::set<std::string>& runAsTests) {
  if (text.find("gtest/gtest.h") != std::string::npos || runAsTests.count(rel) != 0) return false;
  // GoogleTest by way of a shared header (support/testutil.h): its tests or its runner
  static const std::set<std::string> gtest = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "RUN_ALL_TESTS", "InitGoogleTest"};
  for (std::size_t i = 0; i + 1 < t.size(); ++i)
    if (gtest.count(t[i].text) && t[i + 1].text == "(") return false;
  for (std::size_t i = 0; i + 2 < t.size(); ++i)
    if (t[i].text == "int" && t[i + 1].text == "main" && t[i + 2].text == "(") return true;
  return false;
}

// The arguments of the call whose "(" is at open, each as its tokens.
std::vector<std::vector<Token>> ArgsAt(const std::vector<Token>& t, std::size_t open) {
  Statement s;
  s.tokens.assign(t.begin() + static_cast<long>(open), t.begin() + static_cast<long>(std::min(Closing(t, open) + 1, t.size())));
  return kx::testutil::CallArgs(s, 0);
}

// A wait for a time given by hand at token i of the file's tokens, if one is
// there: a shared wait given a short bound of its own (WaitUntil(pred, 200))
// or declared with one, an event loop left by a timer
// (singleShot(300, &loop, &QEventLoop::quit); loop.exec()), a condition's,
// a future's or a lock's wait_for(100ms), a timer's hasExpired(300).
std::string TimedWait(const std::vector<Token>& t, std::size_t i, const Helpers& helpers) {
  if (t[i].kind != Token::Word || i + 1 >= t.size() || t[i + 1].text != "(") return "";
  const std::string& w = t[i].text;
  const std::string before = i > 0 ? t[i - 1].text : "";
  const bool member = before == "." || before == "->";
  const bool declared = i > 0 && t[i - 1].kind == Token::Word && before != "return";
  const auto args = ArgsAt(t, i + 1);
  // the suite's bound times or plus something is no shorter: "2 * kRunWaitMs"
  auto longer = [](const std::vector<Token>& arg) {
    bool shared = false;
    for (const Token& k : arg) {
      if (k.text == "/" || k.text == "-" || k.text == "%" || k.text == ">>") return false;
      shared = shared || k.text == "kWaitMs" || k.text == "kRunWaitMs";
    }
    return shared;
  };
  if (const auto h = helpers.find(w); h != helpers.end() && !declared && h->second < args.size() &&
                                      GivenTime(args[h->second]) && !longer(args[h->second]))
    return w + "(ms)";
  for (const auto& param : args)
    if (declared && param.size() >= 4 && param[0].text == "int" && param[1].text == "ms" && param[2].text == "=" &&
        GivenTime(param))
      return w + "(int ms = ...)";
  if (w == "singleShot" && args.size() >= 2 && GivenTime(args[0]))
    for (std::size_t a = 1; a < args.size(); ++a)
      for (const Token& k : args[a])
        if (k.text == "quit" || k.text == "exit") return "singleShot";
  static const std::set<std::string> timed = {"wait_for",       "wait_until",      "try_lock_for",
                                              "try_lock_until", "try_acquire_for", "try_acquire_until",
                                              "try_lock_shared_for", "try_lock_shared_until"};
  // the time is the second argument of a condition's wait, the first of a future's or a lock's
  if (timed.count(w) && (member || before == "::") && !args.empty() &&
      (GivenTime(args[0]) || (args.size() >= 2 && GivenTime(args[1]))))
    return w + "()";
  if ((w == "hasExpired" || w == "durationElapsed") && !args.empty() && GivenTime(args[0])) return w + "()";
  // a semaphore's tryAcquire(n, ms), a mutex's tryLock(ms), events handled for a time
  if (w == "tryAcquire" && (member || before == "::") && args.size() >= 2 && GivenTime(args[1])) return w + "()";
  if ((w == "tryLock" || w == "tryLockForRead" || w == "tryLockForWrite") && (member || before == "::") &&
      !args.empty() && GivenTime(args[0]))
    return w + "()";
  if (w == "processEvents" && args.size() >= 2 && GivenTime(args[1])) return w + "(flags, ms)";
  // a deadline given by hand: QDeadlineTimer dl(300), QDeadlineTimer(2s)
  if (w == "QDeadlineTimer" && !args.empty() && GivenTime(args[0])) return w;
  if (i > 0 && before == "QDeadlineTimer" && !args.empty() && GivenTime(args[0])) return "QDeadlineTimer";
  // a signal after a time given by hand, and a wait for any signal at all
  const bool free = !member && !(declared && before != "::") && !(before == "::" && i > 1 && t[i - 2].kind == Token::Word && t[i - 2].text != "std");
  if (w == "alarm" && free && !args.empty() && GivenTime(args[0])) return "alarm";
  if (w == "pause" && free && args.empty()) return "pause";
  // the C library's waits and timers take their time as a structure: any is one given by hand
  static const std::set<std::string> library = {"sigtimedwait",           "sem_timedwait",       "sem_clockwait",
                                                "pthread_cond_timedwait", "pthread_cond_clockwait",
                                                "pthread_mutex_timedlock", "pthread_mutex_clocklock",
                                                "pthread_timedjoin_np",   "mq_timedreceive",     "timerfd_settime",
                                                "timer_settime",          "setitimer",           "ualarm"};
  if (library.count(w) && free) return w;
  return "";
}

// The file's constants ("constexpr int kShortMs = 300;", "const auto kShort{300ms};")
// by name, each with the tokens of its value.
std::map<std::string, std::vector<Token>> Constants(const std::vector<Token>& t) {
  std::map<std::string, std::vector<Token>> out;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k].text != "constexpr" && t[k].text != "const") continue;
    std::size_t j = k + 1;
    while (j + 1 < t.size() && (t[j].kind == Token::Word || t[j].text == "::" || t[j].text == "<" || t[j].text == ">") &&
           t[j + 1].text != "=" && t[j + 1].text != "{")
      ++j;
    if (j + 1 >= t.size() || t[j].kind != Token::Word || (t[j + 1].text != "=" && t[j + 1].text != "{")) continue;
    std::vector<Token> value;
    int depth = 0;
    for (std::size_t v = j + 2; v < t.size(); ++v) {
      const std::string& x = t[v].text;
      if (x == "(" || x == "[" || x == "{") ++depth;
      if (x == ")" || x == "]" || x == "}") {
        if (depth == 0) break;
        --depth;
      }
      if (depth == 0 && (x == ";" || x == ",")) break;
      value.push_back(t[v]);
    }
    // the suite's bound is none given by hand; a time point ("now() + 4min")
    // is a deadline, read as such where it is compared
    const bool point = std::any_of(value.begin(), value.end(), [](const Token& v) { return v.text == "now"; });
    if (GivenTime(value) && !point && t[j].text != "kWaitMs" && t[j].text != "kRunWaitMs") out[t[j].text] = value;
  }
  return out;
}

// The tokens with each use of one of the file's constants standing for its
// value, in parentheses: a short bound held in a name is still a number.
std::vector<Token> ConstantsPutIn(const std::vector<Token>& t) {
  const auto constants = Constants(t);
  if (constants.empty()) return t;
  std::vector<Token> out;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const auto c = t[k].kind == Token::Word ? constants.find(t[k].text) : constants.end();
    const std::string before = k > 0 ? t[k - 1].text : "";
    const std::string after = k + 1 < t.size() ? t[k + 1].text : "";
    if (c == constants.end() || before == "." || before == "->" || (before == "::" && k > 1 && t[k - 2].kind == Token::Word) ||
        after == "=" || after == "{" || after == "(" || (k > 0 && t[k - 1].kind == Token::Word && before != "return")) {
      out.push_back(t[k]);
      continue;
    }
    out.push_back({Token::Punct, "(", t[k].line});
    for (const Token& v : c->second) out.push_back({v.kind, v.text, t[k].line});
    out.push_back({Token::Punct, ")", t[k].line});
  }
  return out;
}

std::vector<std::size_t> FlagLoops(const std::vector<Token>& t, std::size_t from, std::size_t to,
                                   const std::set<std::string>& flags);

// Loops whose condition waits on a flag that a timer of a time given by hand
// sets: QTimer::singleShot(300, [&] { done = true; }); while (!done) ...
std::vector<std::size_t> TimerFlagLoops(const std::vector<Token>& t) {
  std::vector<std::size_t> out;
  for (std::size_t shot = 0; shot + 1 < t.size(); ++shot) {
    if (t[shot].text != "singleShot" || t[shot + 1].text != "(") continue;
    const auto args = ArgsAt(t, shot + 1);
    if (args.empty() || !GivenTime(args[0])) continue;
    std::set<std::string> flags;
    for (std::size_t a = 1; a < args.size(); ++a)
      for (std::size_t i = 0; i + 1 < args[a].size(); ++i)
        if (args[a][i].kind == Token::Word && args[a][i + 1].text == "=" &&
            (i + 2 >= args[a].size() || args[a][i + 2].text != "="))
          flags.insert(args[a][i].text);
    // the loops after it in the same block
    std::size_t blockEnd = shot;
    for (int depth = 0; blockEnd < t.size(); ++blockEnd) {
      if (t[blockEnd].text == "{") ++depth;
      if (t[blockEnd].text == "}" && --depth < 0) break;
    }
    for (const std::size_t k : FlagLoops(t, shot, blockEnd, flags)) out.push_back(k);
  }
  return out;
}

// The loops between from and to whose condition names one of the flags.
std::vector<std::size_t> FlagLoops(const std::vector<Token>& t, std::size_t from, std::size_t to,
                                   const std::set<std::string>& flags) {
  std::vector<std::size_t> out;
  if (flags.empty()) return out;
  for (std::size_t k = from; k + 1 < t.size() && k < to; ++k) {
    std::size_t open = 0;
    if ((t[k].text == "while" || t[k].text == "for") && t[k + 1].text == "(") open = k + 1;
    if (t[k].text == "do") {
      const std::size_t end = StatementEnd(t, k + 1);
      if (end + 2 < t.size() && t[end + 1].text == "while" && t[end + 2].text == "(") open = end + 2;
    }
    if (open == 0) continue;
    for (std::size_t i = open; i <= Closing(t, open) && i < t.size(); ++i)
      if (flags.count(t[i].text) && t[i - 1].text != "." && t[i - 1].text != "->") {
        out.push_back(k);
        break;
      }
  }
  return out;
}

// Whether the call at i waits on descriptors as a sleep would: poll,
// epoll_wait with a time given by hand (not 0, not -1 for "until one is
// ready"); ppoll, select, pselect with any time at all.
bool DescriptorSleep(const std::vector<Token>& t, std::size_t i) {
  static const std::map<std::string, std::size_t> byNumber = {{"poll", 2}, {"epoll_wait", 3}, {"epoll_pwait", 3}};
  static const std::map<std::string, std::size_t> byPointer = {{"ppoll", 2}, {"select", 4}, {"pselect", 4}, {"epoll_pwait2", 3}};
  const auto n = byNumber.find(t[i].text);
  const auto p = byPointer.find(t[i].text);
  if ((n == byNumber.end() && p == byPointer.end()) || i + 1 >= t.size() || t[i + 1].text != "(") return false;
  if (i > 0 && (t[i - 1].text == "." || t[i - 1].text == "->" ||
                (t[i - 1].kind == Token::Word && t[i - 1].text != "return")))
    return false;  // a member, or a declaration: "std::regex select(...)"
  const auto args = ArgsAt(t, i + 1);
  const std::size_t at = n != byNumber.end() ? n->second : p->second;
  if (args.size() <= at) return false;
  const std::vector<Token>& time = args[at];
  if (n != byNumber.end()) return GivenTime(time) && !(time.size() == 2 && time[0].text == "-" && time[1].text == "1");
  return !(time.size() == 1 && (time[0].text == "nullptr" || time[0].text == "NULL" || time[0].text == "0"));
}

// The heads of loops, and of the tests inside loops, that compare a clock
// with a time given by hand: "while (t.elapsed() < 300)",
// "if (Clock::now() - t0 > 300ms) break;". A loop that runs for a fixed
// time is a sleep however busy, whatever else it tests.
std::vector<std::size_t> TimedLoops(const std::vector<Token>& t) {
  static const std::set<std::string> clocks = {"elapsed",        "nsecsElapsed",          "now",
                                               "hasExpired",     "remainingTime",         "remainingTimeNSecs",
                                               "durationElapsed", "currentMSecsSinceEpoch", "currentSecsSinceEpoch",
                                               "time",           "clock",                 "difftime"};
  // what gettimeofday and clock_gettime fill in, compared where they are read
  static const std::set<std::string> fields = {"tv_sec", "tv_usec", "tv_nsec"};
  std::vector<bool> inLoop(t.size(), false);
  for (std::size_t k = 0; k + 1 < t.size(); ++k) {
    if (t[k].kind != Token::Word) continue;
    std::size_t from = 0, to = 0;
    if ((t[k].text == "while" || t[k].text == "for") && t[k + 1].text == "(") {
      from = Closing(t, k + 1) + 1;
      to = from < t.size() && t[from].text == ";" ? from : StatementEnd(t, from);
    } else if (t[k].text == "do") {
      from = k + 1, to = StatementEnd(t, from);
    } else {
      continue;
    }
    for (std::size_t i = from; i <= to && i < t.size(); ++i) inLoop[i] = true;
  }
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k + 1 < t.size(); ++k) {
    const std::string& w = t[k].text;
    if (t[k].kind != Token::Word || t[k + 1].text != "(" || !(w == "while" || w == "for" || (w == "if" && inLoop[k])))
      continue;
    const std::size_t close = Closing(t, k + 1);
    std::vector<Token> part;
    bool clock = false, timed = false;
    for (std::size_t i = k + 2; i <= close && i < t.size(); ++i) {
      const bool both = i + 1 < t.size() && ((t[i].text == "&" && t[i + 1].text == "&") || (t[i].text == "|" && t[i + 1].text == "|"));
      if (both || t[i].text == ";" || i == close) {
        const bool given = GivenTime(part) || std::any_of(part.begin(), part.end(), [](const Token& p) {
                             return p.text == "CLOCKS_PER_SEC";
                           });
        timed = timed || (clock && given);
        part.clear(), clock = false;
        continue;
      }
      part.push_back(t[i]);
      clock = clock || (clocks.count(t[i].text) && i + 1 < t.size() && t[i + 1].text == "(") ||
              (fields.count(t[i].text) && i > 0 && (t[i - 1].text == "." || t[i - 1].text == "->"));
    }
    // a test inside a loop times it only when it leaves the loop or sets
    // what the loop tests: "if (time(nullptr) - mtime > 60) Remove(f);" ages a file
    if (timed && w == "if") {
      const std::size_t end = StatementEnd(t, close + 1);
      bool ends = false;
      for (std::size_t i = close + 1; i <= end && i < t.size(); ++i) {
        const std::string& x = t[i].text;
        const std::string prev = t[i - 1].text, next = i + 1 < t.size() ? t[i + 1].text : "";
        ends = ends || x == "break" || x == "return" || x == "goto" || x == "throw" || Counter(t, i) ||
               (x == "=" && prev != "=" && prev != "!" && prev != "<" && prev != ">" && next != "=");
      }
      timed = ends;
    }
    if (timed) out.push_back(k);
  }
  return out;
}

std::vector<std::string> SleepsIn(const std::string& rel, const std::string& text,
                                  const std::set<std::string>& runAsTests = {}, const kx::testutil::Macros& shared = {},
                                  const Helpers& helpers = {}) {
  std::vector<kx::testutil::sourcecode::Macro> macros;
  const std::vector<Token> t = ConstantsPutIn(kx::testutil::ExpandedTokens(text, macros, shared));
  std::vector<std::string> found;
  if (FixtureProgram(rel, text, t, runAsTests)) return found;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // the mark may stand on any line of the statement from the sleep on
  auto marked = [&](std::size_t i) {
    bool says = false;
    for (int l = t[i].line; l <= t[StatementEnd(t, i)].line && l <= static_cast<int>(lines.size()); ++l)
      says = says || (l >= 1 && SaysNotAWait(lines[static_cast<std::size_t>(l - 1)]));
    return says;
  };
  auto report = [&](std::size_t i, const std::string& what) {
    const std::string line = t[i].line >= 1 && t[i].line <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(t[i].line - 1)] : "";
    found.push_back(rel + ":" + std::to_string(t[i].line) + " " + what + ": " + line);
  };
  std::vector<bool> counted;
  const std::vector<bool> polling = InPollingLoops(t, &counted);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Token::Word) continue;
    if (const std::string w = TimedWait(t, i, helpers); !w.empty() && !marked(i)) report(i, w);
    const bool sleep = std::find(std::begin(kSleeps), std::end(kSleeps), t[i].text) != std::end(kSleeps);
    if (!sleep && !DescriptorSleep(t, i)) continue;
    if ((polling[i] && !counted[i]) || marked(i)) continue;
    report(i, t[i].text);
  }
  // events handled a counted number of times: as many as a busy machine delivers in them
  for (std::size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i].text == "processEvents" && t[i + 1].text == "(" && counted[i] && !marked(i)) report(i, "counted processEvents");
  for (const std::size_t k : TimedLoops(t))
    if (!marked(k)) report(k, "timed " + t[k].text);
  for (const std::size_t k : TimerFlagLoops(t))
    if (!marked(k)) report(k, "singleShot's flag");
  return found;
}

TEST(TestSources, WaitForWindowsAndConditionsThroughTheSharedHelpers) {
  int read = 0;
  std::vector<std::string> found;
  const std::set<std::string> runAsTests = ProgramsRunAsTests(kx::testutil::SourceRoot());
  // the run's own first and last test is such a program
  EXPECT_EQ(runAsTests.count("tests/support/testrun.cpp"), 1u);
  const auto sources = kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"tests"});
  const kx::testutil::Macros macros = kx::testutil::MacrosOf(sources);
  const Helpers helpers = BoundedHelpers(sources);
  for (const auto& [rel, text] : sources) {
    ++read;
    for (const std::string& f : WaitsAround(rel, text, macros)) found.push_back(f);
    for (const std::string& f : SleepsIn(rel, text, runAsTests, macros, helpers)) found.push_back(f);
  }
  EXPECT_GT(read, 100);
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "wait through support/onmodal.h, for a condition, or say on the line why a sleep is "
                                 "none (\"" << kNotAWait << " <reason>\"):\n"
                              << all;
}

// Planted waits, each in a file of its own, and what is none.
TEST(TestSources, EveryPlantedWaitIsCaught) {
  struct Case {
    const char* code;
    bool caught;
  };
  const Case cases[] = {
      {"TEST(A, B){ ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(QTest::qWaitForWindowActive (&w)); }", true},
      {"TEST(A, B){ QTest::qWaitFor([&] { return done; }); }", true},
      {"TEST(A, B){ QTest::qWaitFor\n  ([&] { return done; }); }", true},
      {"using namespace QTest;\nTEST(A, B){ qWaitForWindowExposed(&w); }", true},
      {"TEST(A, B){ QTRY_COMPARE(form->State, 1); }", true},
      {"TEST(A, B){ QTRY_VERIFY(done); }", true},
      {"TEST(A, B){ QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }", true},
      {"#define SHOWN(w) QTest::qWaitForWindowExposed(w)\nTEST(A, B){ SHOWN(&w); }", true},
      {"TEST(A, B){ QVERIFY(done); QCOMPARE(a, b); }", true},
      // fixed sleeps, however spelled
      {"TEST(A, B){ QTest::qWait(20); }", true},
      {"TEST(A, B){ QTest::qWait (4500); }", true},
      {"TEST(A, B){ QTest::\n  qWait(300); }", true},
      {"using namespace QTest;\nTEST(A, B){ qWait(300); }", true},
      {"TEST(A, B){ QTest::qSleep(100); }", true},
      {"#define SETTLE QTest::qWait(20)\nTEST(A, B){ SETTLE; }", true},
      {"#define PAUSE(ms) QTest::qWait(ms)\nTEST(A, B){ PAUSE(20); }", true},
      // a spy's wait: Qt's five seconds unless the suite's bound is given
      {"TEST(A, B){ QSignalSpy spy(&o, &O::Done); ASSERT_TRUE(spy.wait()); }", true},
      {"TEST(A, B){ auto* spy = new QSignalSpy(&o, &O::Done); spy->wait(); }", true},
      {"TEST(A, B){ QSignalSpy spy(&o, &O::Done); spy.wait (); }", true},
      {"TEST(A, B){ spy.wait(5000); }", true},
      {"TEST(A, B){ spy.wait(kx::testutil::kWaitMs / 10); }", true},
      {"TEST(A, B){ spy.wait(2 * kWaitMs); }", true},
      {"TEST(A, B){ spies[0]->wait(); }", true},
      {"TEST(A, B){ auto w = &QSignalSpy::wait; (spy.*w)(kWaitMs); }", true},
      {"#define SPYWAIT(s) (s).wait()\nTEST(A, B){ SPYWAIT(spy); }", true},
      {"TEST(A, B){ ASSERT_TRUE(spy.wait(kx::testutil::kWaitMs)); }", false},
      {"TEST(A, B){ ASSERT_TRUE(spy.wait(kRunWaitMs)); }", false},
      // a process's or socket's waits: Qt's thirty seconds unless the bound is given
      {"TEST(A, B){ p.waitForFinished(); }", true},
      {"TEST(A, B){ p.waitForStarted(3000); }", true},
      {"TEST(A, B){ socket->waitForReadyRead(); }", true},
      {"TEST(A, B){ ASSERT_TRUE(p.waitForFinished(kx::testutil::kRunWaitMs)); }", false},
      // the shared waits, and what only looks like a wait
      {"TEST(A, B){ ASSERT_TRUE(kx::testutil::WaitUntil([&] { return spy.count() > 0; })); }", false},
      {"TEST(A, B){ ASSERT_TRUE(kx::testutil::EventsHandled()); ASSERT_TRUE(TimersDueWithinHandled(300)); }", false},
      {"bool qWaitForX(int n);\nTEST(A, B){ qWaitForX(3); qWaitMore(); }", false},
      {"// QTest::qWait(20); spy.wait();\nTEST(A, B){ Say(\"QTest::qWait(20) spy.wait()\"); }", false},
      {"/* p.waitForFinished() */ TEST(A, B){ ::waitpid(pid, &status, 0); }", false},
      {"TEST(A, B){ ASSERT_TRUE(kx::testutil::WaitUntil([&] { return done; })); }", false},
      {"TEST(A, B){ ASSERT_TRUE(WaitExposed(&w)); }", false},
      {"// QTest::qWaitFor(x)\nTEST(A, B){ Say(\"QTRY_VERIFY(x)\"); }", false},
      // sleeps that stand for a condition
      {"TEST(A, B){ Start(); std::this_thread::sleep_for(std::chrono::milliseconds(300)); EXPECT_TRUE(Up()); }", true},
      {"TEST(A, B){ usleep(2000); }", true},
      {"TEST(A, B){ std::this_thread::sleep_for\n  (std::chrono::seconds(1));\n  ASSERT_TRUE(done); }", true},
      {"#define SETTLE std::this_thread::sleep_for(std::chrono::seconds(1))\nTEST(A, B){ SETTLE; }", true},
      {"#define NAP(s) ::sleep(s)\nTEST(A, B){ NAP(1); }", true},
      {"TEST(A, B){ (std::this_thread::sleep_for)(1s); }", true},
      {"TEST(A, B){ auto nap = &::usleep; nap(1000); }", true},
      {"TEST(A, B){ nanosleep(&ts, nullptr); QThread::msleep(20); }", true},
      {"TEST(A, B){ QThread::sleep(1); }", true},
      {"TEST(A, B){ std::this_thread::sleep_until(t0 + 2s); }", true},
      {"TEST(A, B){ for (int i = 0; i < 20; ++i) usleep(1000); }", true},
      {"TEST(A, B){ for (int i = 0; i < kTries; i++) { usleep(1000); Log(i); } }", true},
      {"TEST(A, B){ int n = 5; while (n--) usleep(1000); }", true},
      {"TEST(A, B){ while (true) { usleep(1000); Tick(); } }", true},
      {"TEST(A, B){ for (const auto& f : files) { usleep(1000); Touch(f); } }", true},
      {"TEST(A, B){ while (!done()) Poke(); usleep(1000); }", true},
      {"TEST(A, B){ usleep(1000); // not a wait:\n}", true},
      {"TEST(A, B){ usleep(1000); // not a wait\n}", true},
      {"TEST(A, B){ Say(\"// not a wait: x y z\"); usleep(1000); }", true},
      // polling loops, marked sleeps, and sleeps only in words
      {"TEST(A, B){ while (!done()) usleep(1000); }", false},
      {"TEST(A, B){ while (!IntentLeft() && Clock::now() < until)\n  std::this_thread::sleep_for(2ms); }", false},
      {"TEST(A, B){ for (int i = 0; i < 100 && Alive(pid); ++i) usleep(50); }", true},
      {"TEST(A, B){ for (int i = 0; i < 3000 && !ChildHasEnded(h, &code); ++i)\n  std::this_thread::sleep_for(5ms); }", true},
      {"TEST(A, B){ for (int i = 0; i < seconds * 10; ++i) {\n  if (::waitpid(p, &s, WNOHANG) == p) return;\n  usleep(100000); } }", true},
      {"TEST(A, B){ for (int w = 0; w < 10000; w += 20) { if (Up()) break; usleep(20000); } }", true},
      {"TEST(A, B){ for (int i = 0; !ended; ++i) { ended = Done(); if (!ended) usleep(i < 100 ? 1000 : 10000); } }", false},
      {"TEST(A, B){ for (int steady = 0; steady < 5;) {\n  if (Clock::now() > until) return;\n  steady = Idle() ? steady + 1 : 0;\n  usleep(20000); } }", false},
      {"TEST(A, B){ for (;;) { if (Seen()) break; std::this_thread::sleep_for(5ms); } }", false},
      {"TEST(A, B){ do { usleep(100); } while (!Ready()); }", false},
      {"TEST(A, B){ for (int i = 0; i < 50; ++i) { if (Gone(p)) return; if (i) ::nanosleep(&ts, nullptr); } }", true},
      {"TEST(A, B){ Touch(f); ::sleep(1); // not a wait: the file's time must move on a second\n}", false},
      {"TEST(A, B){ std::this_thread::sleep_for(\n  2s);  // not a wait: the stand-in stays up\n}", false},
      {"// std::this_thread::sleep_for(1s); usleep(5);\nTEST(A, B){ Say(\"sleep(1) usleep(2000)\"); /* nanosleep() */ }", false},
      {"TEST(A, B){ return nr == SYS_nanosleep || nr == SYS_clock_nanosleep; }", false},
      // a name split by a continued line, or pasted by a macro
      {"TEST(A, B){ QTest::qWa\\\nit(300); }", true},
      {"TEST(A, B){ usl\\\neep(2000); }", true},
      {"#define NAP(a, b) a##b\nTEST(A, B){ NAP(us, leep)(2000); }", true},
      // an event loop left after a fixed time
      {"TEST(A, B){ QEventLoop loop; QTimer::singleShot(300, &loop, &QEventLoop::quit); loop.exec(); }", true},
      {"TEST(A, B){ QEventLoop loop; QTimer::singleShot(1s, [&] { loop.quit(); }); loop.exec(); }", true},
      {"TEST(A, B){ QTimer::singleShot(200, qApp, &QCoreApplication::quit); app.exec(); }", true},
      {"TEST(A, B){ QEventLoop loop; QTimer::singleShot(kx::testutil::kWaitMs, &loop, &QEventLoop::quit); loop.exec(); }", false},
      {"TEST(A, B){ QTimer::singleShot(0, [&] { Click(); }); dlg.exec(); }", false},
      {"TEST(A, B){ QEventLoop loop; QTimer t; QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);\n"
       "  t.start(300); loop.exec(); }", true},
      {"TEST(A, B){ QEventLoop loop; QTimer t; t.setInterval(std::chrono::seconds(2));\n"
       "  QObject::connect(&t, &QTimer::timeout, [&] { loop.quit(); }); t.start(); loop.exec(); }", true},
      {"TEST(A, B){ QEventLoop loop; QTimer t; QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);\n"
       "  t.start(kx::testutil::kWaitMs); QObject::connect(&o, &O::Done, &loop, &QEventLoop::quit); loop.exec(); }", false},
      {"TEST(A, B){ QTimer t; t.start(300); QObject::connect(&t, &QTimer::timeout, [&] { Tick(); }); }", false},
      // a shared wait given a short bound of its own
      {"TEST(A, B){ ASSERT_TRUE(kx::testutil::WaitUntil([&] { return done; }, 200)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(PollUntil([&] { return Up(); }, kWaitMs / 10)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(WaitExposed(&w, 500)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(desk.Ended(pid, status, 3000)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(WaitUntil(p, kWaitMs - 500)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(PollUntil(p, 2 * kRunWaitMs)); EXPECT_FALSE(desk->Ended(pid, status, 0)); }", false},
      {"TEST(A, B){ ASSERT_TRUE(Ended(pid, status, 3000)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(WaitUntil([&] { return n > 3; })); ASSERT_TRUE(PollUntil(up, kRunWaitMs)); }", false},
      {"template <class Pred> bool WaitUntil(Pred pred, int ms = 5000);\nTEST(A, B){}", true},
      {"template <class Pred> bool WaitUntil(Pred pred, int ms = kWaitMs);\nTEST(A, B){ WaitUntil(p, ms); }", false},
      // a condition's, a future's or a lock's wait for a time given by hand
      {"TEST(A, B){ std::unique_lock<std::mutex> l(m); cv.wait_for(l, 100ms); }", true},
      {"TEST(A, B){ cv.wait_for(l, std::chrono::milliseconds(100), [&] { return done; }); }", true},
      {"TEST(A, B){ cv.wait_until(l, Clock::now() + 2s); }", true},
      {"TEST(A, B){ auto f = std::async(Work); ASSERT_EQ(f.wait_for(std::chrono::seconds(1)), std::future_status::ready); }", true},
      {"TEST(A, B){ ASSERT_TRUE(m.try_lock_for(50ms)); }", true},
      {"TEST(A, B){ cv.wait_for(l, std::chrono::milliseconds(kx::testutil::kWaitMs), [&] { return done; }); }", false},
      {"TEST(A, B){ if (f.wait_for(0s) == std::future_status::ready) Use(f.get()); }", false},
      // a loop on a timer, however busy
      {"TEST(A, B){ QElapsedTimer t; t.start(); while (t.elapsed() < 300) {} }", true},
      {"TEST(A, B){ QElapsedTimer t; t.start(); while (!t.hasExpired(300)) QCoreApplication::processEvents(); }", true},
      {"TEST(A, B){ const auto start = std::chrono::steady_clock::now();\n"
       "  while (std::chrono::steady_clock::now() - start < 300ms) Spin(); }", true},
      {"TEST(A, B){ for (;;) { if (Clock::now() - t0 > std::chrono::milliseconds(300)) break; Spin(); } }", true},
      {"TEST(A, B){ do { Spin(); } while (timer.elapsed() < 2000 && !done); }", true},
      {"TEST(A, B){ while (!done && Clock::now() < until) Spin(); for (int i = 0; i < 100 && Clock::now() < until; ++i) Spin(); }", false},
      {"TEST(A, B){ QElapsedTimer t; t.start(); Work(); EXPECT_GE(t.elapsed(), 1450); }", false},
      {"TEST(A, B){ while (t.elapsed() < kx::testutil::kWaitMs && !done) Spin(); }", false},
      // descriptors waited on as a sleep
      {"TEST(A, B){ poll(nullptr, 0, 300); }", true},
      {"TEST(A, B){ ::poll(&p, 1, 300); Read(fd); }", true},
      {"TEST(A, B){ timeval tv{0, 300000}; select(0, nullptr, nullptr, nullptr, &tv); }", true},
      {"TEST(A, B){ timespec ts{0, 300000000}; ppoll(nullptr, 0, &ts, nullptr); }", true},
      {"TEST(A, B){ epoll_wait(ep, events, 8, 300); }", true},
      {"TEST(A, B){ ::poll(&p, 1, 0); ::poll(&p, 1, -1); epoll_wait(ep, ev, 8, -1); select(n, &r, nullptr, nullptr, nullptr); }", false},
      {"TEST(A, B){ while (Clock::now() < until) { if (::poll(&p, 1, 100) <= 0) continue; Read(); } }", false},
      {"TEST(A, B){ static const std::regex select(R\"(x)\"); sock.poll(300); }", false},
      // a short bound held in a constant of the file
      {"constexpr int kShortMs = 300;\nTEST(A, B){ ASSERT_TRUE(WaitUntil(p, kShortMs)); }", true},
      {"constexpr auto kShort = std::chrono::milliseconds(300);\nTEST(A, B){ cv.wait_for(l, kShort); }", true},
      {"TEST(A, B){ const int kShortMs{300}; poll(nullptr, 0, kShortMs); }", true},
      {"constexpr int kLong = 2 * kWaitMs;\nconstexpr int kTurns = 3;\n"
       "TEST(A, B){ ASSERT_TRUE(WaitUntil(p, kLong)); for (int i = 0; i < kTurns; ++i) Step(i); }", false},
      // a semaphore's or a deadline's time given by hand
      {"TEST(A, B){ QSemaphore sem; ASSERT_TRUE(sem.tryAcquire(1, 300)); }", true},
      {"TEST(A, B){ QDeadlineTimer dl(300); while (!dl.hasExpired()) Spin(); }", true},
      {"TEST(A, B){ ASSERT_TRUE(thread.wait(QDeadlineTimer(2s))); }", true},
      {"TEST(A, B){ ASSERT_TRUE(sem.tryAcquire(1)); QDeadlineTimer dl(kx::testutil::kWaitMs); }", false},
      // a signal after a given time, and a wait for any signal
      {"TEST(A, B){ alarm(2); }", true},
      {"TEST(A, B){ Start(); pause(); }", true},
      {"TEST(A, B){ ::pause(); }", true},
      {"TEST(A, B){ player.pause(); alarm(0); Movie::pause(); }", false},
      // a loop on the calendar's clock
      {"TEST(A, B){ const auto t0 = std::time(nullptr); while (std::time(nullptr) - t0 < 3) Spin(); }", true},
      {"TEST(A, B){ const time_t t0 = time(nullptr); while (time(nullptr) < t0 + 2) {} }", true},
      {"TEST(A, B){ const auto t0 = std::time(nullptr); for (;;) { if (std::time(nullptr) - t0 > 3) break; Spin(); } }", true},
      {"TEST(A, B){ bool up = false; while (!up) { if (::time(nullptr) - t0 >= 2) up = true; Spin(); } }", true},
      {"TEST(A, B){ for (const auto& e : entries) { if (::time(nullptr) - e.mtime > 60) Remove(e); } }", false},
      // a while loop that counts its turns
      {"TEST(A, B){ int i = 0; while (i < 3) { ++i; usleep(1000); } }", true},
      {"TEST(A, B){ int i = 0; while (i < 300 && !Up()) { i += 1; usleep(1000); } }", true},
      {"TEST(A, B){ do { usleep(100); n++; } while (n < 5); }", true},
      {"TEST(A, B){ int i = 0; while (!Up()) { ++i; usleep(1000); } }", false},
      // a flag that a timer of a given time sets, waited on by a loop
      {"TEST(A, B){ bool done = false; QTimer::singleShot(300, [&] { done = true; });\n"
       "  while (!done) QCoreApplication::processEvents(); }", true},
      {"TEST(A, B){ bool done = false; QTimer::singleShot(1s, &o, [&] { done = true; });\n"
       "  do QCoreApplication::processEvents(); while (!done); }", true},
      {"TEST(A, B){ bool done = false; QTimer::singleShot(0, [&] { done = true; });\n"
       "  while (!done) QCoreApplication::processEvents(); }", false},
      {"TEST(A, B){ bool done = false; QTimer::singleShot(300, [&] { done = true; });\n"
       "  ASSERT_TRUE(WaitUntil([&] { return done; })); }", false},
      {"TEST(A, B){ bool shown = false; QTimer::singleShot(300, [&] { shown = true; }); ASSERT_TRUE(WaitUntil(p)); }\n"
       "TEST(A, C){ std::vector<int> shown; for (std::size_t i = 0; i < shown.size(); ++i) Use(i); }", false},
      // a lock's or the event loop's time given by hand
      {"TEST(A, B){ QMutex m; ASSERT_TRUE(m.tryLock(300)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(lock->tryLockForWrite(1000)); }", true},
      {"TEST(A, B){ QCoreApplication::processEvents(QEventLoop::AllEvents, 300); }", true},
      {"TEST(A, B){ ASSERT_TRUE(m.tryLock()); QCoreApplication::processEvents(QEventLoop::AllEvents); }", false},
      // the C library's timed waits and timers
      {"TEST(A, B){ timespec ts{1, 0}; sigtimedwait(&set, nullptr, &ts); }", true},
      {"TEST(A, B){ ::sem_timedwait(&sem, &deadline); }", true},
      {"TEST(A, B){ pthread_cond_timedwait(&cv, &mu, &deadline); }", true},
      {"TEST(A, B){ const int fd = timerfd_create(CLOCK_MONOTONIC, 0); timerfd_settime(fd, 0, &spec, nullptr); Read(fd); }", true},
      {"TEST(A, B){ ::setitimer(ITIMER_REAL, &it, nullptr); }", true},
      {"TEST(A, B){ sigwaitinfo(&set, &info); sem_wait(&sem); pthread_cond_wait(&cv, &mu); }", false},
      // a loop on the time of day or the processor's clock
      {"TEST(A, B){ timeval t0, now; gettimeofday(&t0, nullptr);\n"
       "  for (;;) { gettimeofday(&now, nullptr); if (now.tv_sec - t0.tv_sec > 2) break; Spin(); } }", true},
      {"TEST(A, B){ timespec now; do { clock_gettime(CLOCK_MONOTONIC, &now); Spin(); } while (now.tv_sec < t0.tv_sec + 2); }", true},
      {"TEST(A, B){ const clock_t c0 = clock(); while (clock() - c0 < CLOCKS_PER_SEC) Spin(); }", true},
      {"TEST(A, B){ for (const auto& f : files) { if (f.st.st_mtim.tv_sec > 0) Use(f); } }", false},
      // events handled a counted number of times
      {"TEST(A, B){ for (int i = 0; i < 100; ++i) QCoreApplication::processEvents(); }", true},
      {"TEST(A, B){ int n = 0; while (n < 50) { QCoreApplication::processEvents(); ++n; } }", true},
      {"TEST(A, B){ for (int i = 0; i < 100 && !done; ++i) QCoreApplication::processEvents(); }", true},
      {"TEST(A, B){ while (!done) QCoreApplication::processEvents(); for (auto* w : windows) QApplication::processEvents(); }", false},
      {"TEST(A, B){ for (int click = 1; click <= 12; ++click) {\n"
       "  QTest::mouseClick(b, Qt::LeftButton); QApplication::processEvents(); EXPECT_EQ(n, click); } }", false},
      {"TEST(A, B){ for (int i = 0; i < 3; ++i) { QCoreApplication::sendPostedEvents(); QCoreApplication::processEvents(); } }", true},
  };
  std::vector<std::pair<std::string, std::string>> tree =
      kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"tests/support"});
  const Helpers helpers = BoundedHelpers(tree);
  // the shared waits that take a bound, as their declarations say
  EXPECT_EQ(helpers.count("WaitUntil"), 1u);
  EXPECT_EQ(helpers.count("PollUntil"), 1u);
  EXPECT_EQ(helpers.count("WaitExposed"), 1u);
  for (const Case& c : cases) {
    const std::string rel = "tests/x/a_test.cpp";
    EXPECT_EQ(!WaitsAround(rel, c.code).empty() || !SleepsIn(rel, c.code, {}, {}, helpers).empty(), c.caught)
        << c.code;
  }
  // a macro of another source is read where it is used
  const kx::testutil::Macros shared = kx::testutil::MacrosOf(
      {{"tests/support/m.h", "#define SETTLE QTest::qWait(20)\n#define NAP(s) ::usleep(s)\n#define QUIET(x) Log(x)"}});
  EXPECT_FALSE(WaitsAround("tests/x/a_test.cpp", "TEST(A, B){ SETTLE; }", shared).empty());
  EXPECT_FALSE(SleepsIn("tests/x/a_test.cpp", "TEST(A, B){ NAP(2000); }", {}, shared).empty());
  EXPECT_TRUE(WaitsAround("tests/x/a_test.cpp", "TEST(A, B){ QUIET(1); }", shared).empty());
  EXPECT_TRUE(SleepsIn("tests/x/a_test.cpp", "TEST(A, B){ QUIET(1); }", {}, shared).empty());
  // a stand-in program under tests/ sleeps to be slow on purpose; a test
  // program with a main of its own is still read
  const std::string standIn = "#include <unistd.h>\nint main(int argc, char** argv) { ::sleep(4); return 0; }";
  EXPECT_TRUE(SleepsIn("tests/standins/slow.cpp", standIn).empty());
  EXPECT_FALSE(SleepsIn("tests/x/b_test.cpp", "#include <gtest/gtest.h>\n" + standIn).empty());
  EXPECT_FALSE(SleepsIn("tests/x/run.cpp", standIn, {"tests/x/run.cpp"}).empty());
  // a test with its own main, GoogleTest by way of support/testutil.h
  EXPECT_FALSE(SleepsIn("tests/x/c_test.cpp", "#include \"support/testutil.h\"\nTEST(A, B){ ::sleep(4); }\n"
                                              "int main(int c, char** v) { ::testing::InitGoogleTest(&c, v); return RUN_ALL_TESTS(); }").empty());
  EXPECT_FALSE(SleepsIn("tests/x/d.cpp", "#include \"support/testutil.h\"\n"
                                         "int main(int c, char** v) { ::sleep(4); ::testing::InitGoogleTest(&c, v); return RUN_ALL_TESTS(); }").empty());
  EXPECT_TRUE(SleepsIn("tests/standins/e.cpp", "#include \"support/testutil.h\"\nint main() { ::sleep(4); return 0; }").empty());
  // a wait of Qt's own in a file named like the helpers' is still one
  EXPECT_FALSE(WaitsAround("tests/support/onmodal2.h", "inline bool W(QWidget* w) { return QTest::qWaitForWindowExposed(w); }").empty());
  EXPECT_FALSE(WaitsAround("tests/support/onmodal.h", "inline bool Other(QWidget* w) { return QTest::qWaitForWindowExposed(w); }").empty());
}

// A name chosen in a file dialog a test meets goes in as a user types it
// (TypeFileName, support/nametext.h): selectFile leaves the name box as it
// was once the box has the focus, which it has whenever the dialog became
// active before the test met it, and the dialog then answers with its
// folder. A dialog never shown may be given a name so, its line saying why:
// "// not shown: <reason>".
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
