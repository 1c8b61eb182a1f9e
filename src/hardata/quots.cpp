/*
 * Keeps two lists of quotation lines in one shared state object: a small sample that stays
 * scrambled until a line is picked, and a larger list unscrambled while loading so that it can be
 * searched. Both loaders collect into a local vector and replace the shared list only after the
 * reading ended without failure, so a failed read leaves the former list in place. PickQuote works
 * without a load, because it falls back on the built-in texts. The clock and random hooks live in
 * the same state and must be set before the load or pick they are to steer.
 */
#include "hardata/quots.h"

#include <cstdlib>
#include <random>

#include "foundations/txtfile.h"
#include "platform/textutil.h"

namespace kx {

namespace {

constexpr int kLow = 32, kHigh = 123;

struct QuoteState {
  std::vector<std::string> selected;  // scrambled
  std::vector<std::string> search;    // unscrambled
  std::function<std::time_t()> clock;
  std::function<int(int)> random;
};

QuoteState& QuotsState() {
  // A function-local static is built on first use, so the state is ready even for a caller that
  // runs during static initialization.
  static QuoteState s;
  return s;
}

std::time_t Now() { return QuotsState().clock ? QuotsState().clock() : std::time(nullptr); }

// Seeded from the clock once per program start.
int Random(int n) {
  if (QuotsState().random) return QuotsState().random(n);
  static std::mt19937 gen(static_cast<unsigned>(std::time(nullptr)));
  // The distribution includes both bounds, hence n - 1; n must be at least 1.
  return std::uniform_int_distribution<int>(0, n - 1)(gen);
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement is not itself searched again.
  // from must not be empty: an empty string is found at every position and the loop would not end.
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

// Lower case of the texts as the windows show them (Latin-1).
std::string LowerLatin1(std::string s) {
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The Latin-1 capitals 0xC0 to 0xDE lie 0x20 below their small letters, as 'A' 0x41 does below
    // 'a' 0x61. 0xD7 is the multiplication sign and has no small form.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = static_cast<char>(u + 0x20);
  }
  return s;
}

std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

}  // namespace

const std::vector<std::string>& BuiltInQuotes() {
  // PickQuote draws an index from 0 to size - 1, so at least one entry must remain. The texts are
  // plain, not scrambled, and "~~" is the one break mark replaced in them.
  static const std::vector<std::string> kQuotes = {
      "A model is a map, not the territory.~~-- Old modellers' saying",
      "Every closure is a choice; choose it on purpose.~~-- Workshop notes",
      "Elasticities are opinions with decimals.~~-- Anonymous referee",
      "Balance the data before you trust the results.~~-- First rule of the database",
      "When the solution looks surprising, look first at the shocks.~~-- Help desk proverb",
      "A small model understood beats a large one admired.~~-- Seminar wisdom",
      "The equations do not care what you hoped.~~-- A patient tutor",
      "Check the units, then check them again.~~-- Every lab notebook",
      "Prices clear markets; assumptions clear arguments.~~-- Conference hallway",
      "Sensitivity analysis is honesty in numbers.~~-- Course handout",
      "Aggregate with care: the details you lose may be the story.~~-- Data manager",
      "Good documentation is a letter to your future self.~~-- Programmer's maxim",
      "If the result is too good to be true, read the log.~~-- Night-shift analyst",
      "Shares add to one; so should your explanations.~~-- Decomposition folklore",
      "A benchmark is only as good as its sources.~~-- Statistical office motto",
      "Start simple, then add what the question needs.~~-- Modelling course, lesson one",
      "Numbers without labels are only noise.~~-- Viewer's lament",
      "The exogenous list says what you assume; read it aloud.~~-- Closure clinic",
      "Every residual is a question waiting to be asked.~~-- Analyst's notebook",
      "Trade follows prices, but data follow deadlines.~~-- Project manager",
      "There is no free lunch, only unpriced externalities.~~-- Environmental economist",
      "Patience is the first solver setting.~~-- Support line",
      "A test that cannot fail teaches nothing.~~-- Code review",
      "Make the change, run the model, and look at the welfare.~~-- Policy desk",
      "Do not confuse precision with accuracy.~~-- Measurement primer",
      "Keep a copy of the data you started from.~~-- Hard-won lesson",
      "Tables tell stories when the rows are chosen well.~~-- Report writer",
      "The best shock is the one you can explain.~~-- Teaching assistant",
      "Assumptions are cheap; consequences are not.~~-- Budget office",
      "Read the error message; it was written for you.~~-- Every programmer"
  };
  return kQuotes;
}

std::string ScrambleQuote(const std::string& line) {
  std::string out = line;
  for (char& c : out) {
    const int code = static_cast<unsigned char>(c);
    // The two limits add up to 155, so 'A' (65) becomes 'Z' (90), and a second pass gives 155 - 90
    // = 65 again.
    if (code >= kLow && code <= kHigh) c = static_cast<char>(kLow + kHigh - code);
  }
  return out;
}

std::string UnscrambleQuote(const std::string& line) {
  std::string out = ScrambleQuote(line);
  // The break marks can be replaced after the substitution, because it neither changes nor
  // produces a code above 123.
  out = ReplaceAll(out, "~~", "\r\n");
  return ReplaceAll(out, "||", "\r\n");
}

bool WriteQuoteFile(const std::string& file, const std::vector<std::string>& quotes, std::string& err) {
  TextFile f;
  if (!TxtCreate(f, file, err)) return false;
  for (const std::string& q : quotes) f.WriteLine(ScrambleQuote(q));
  return TxtClose(f, err);
}

void SetQuoteClock(std::function<std::time_t()> clock) { QuotsState().clock = std::move(clock); }
void SetQuoteRandom(std::function<int(int)> random) { QuotsState().random = std::move(random); }

bool LoadQuotes(const std::string& file, std::string& err) {
  TextFile f;
  if (!TxtOpen(f, file, err)) {
    err += "[LoadQuotes]";
    return false;
  }
  const int s = LocalTime(Now()).tm_sec;
  std::vector<std::string> kept;
  std::string line;
  for (long n = 1; kept.size() < kMaxSelectedQuotes && f.ReadLine(line); ++n)
    if (n % 10 == s % 10) kept.push_back(line);
  // ReadLine returns false at the end of the file as well as on an error; Failed tells the two
  // apart.
  if (f.Failed()) {
    err = "Cannot read file " + file + "[LoadQuotes]";
    return false;
  }
  QuotsState().selected = std::move(kept);
  // The comma expression appends the tag and yields false, so the tag is added only when the close
  // fails.
  return TxtClose(f, err) || (err += "[LoadQuotes]", false);
}

bool LoadAllQuotes(const std::string& file, std::string& err) {
  TextFile f;
  if (!TxtOpen(f, file, err)) {
    err += "[LoadAllQuotes]";
    return false;
  }
  std::vector<std::string> all;
  std::string line;
  while (all.size() < kMaxSearchQuotes && f.ReadLine(line)) {
    std::string q = UnscrambleQuote(line);
    // Each break mark is as long as the CR LF that replaced it, so the limit counts the same bytes
    // as in the file line.
    if (q.size() > kMaxQuoteLength) q.resize(kMaxQuoteLength);
    all.push_back(std::move(q));
  }
  if (f.Failed()) {
    err = "Cannot read file " + file + "[LoadAllQuotes]";
    return false;
  }
  QuotsState().search = std::move(all);
  return TxtClose(f, err) || (err += "[LoadAllQuotes]", false);
}

bool FreeQuotes(std::string& err) {
  (void)err;
  QuotsState().selected.clear();
  // clear alone keeps the capacity; this asks for the memory back.
  QuotsState().selected.shrink_to_fit();
  return true;
}

bool FreeAllQuotes(std::string& err) {
  (void)err;
  QuotsState().search.clear();
  QuotsState().search.shrink_to_fit();
  return true;
}

const std::vector<std::string>& SelectedQuotes() { return QuotsState().selected; }
const std::vector<std::string>& SearchQuotes() { return QuotsState().search; }

void PickQuote(std::string& text) {
  const std::vector<std::string>& list = QuotsState().selected;
  if (!list.empty()) {
    const std::tm tm = LocalTime(Now());
    const long r = Random(100);
    // With r = 5 at 10 minutes 30 seconds the sum is (5 + 10) * 60 + 30 = 930, which in a list of
    // 600 gives index 330. With r from 0 to 99 no term is negative, so the remainder is a valid
    // index.
    const std::size_t index =
        static_cast<std::size_t>(((r + tm.tm_min) * 60 + tm.tm_sec) % static_cast<long>(list.size()));
    text = UnscrambleQuote(list[index]);
    // An empty line in the file gives an empty text; the built-in list then takes over.
    if (!text.empty()) return;
  }
  const std::vector<std::string>& built = BuiltInQuotes();
  text = ReplaceAll(built[static_cast<std::size_t>(Random(static_cast<int>(built.size())))], "~~", "\r\n");
}

QuoteSearchResult SearchQuoteList(const std::vector<std::string>& list, const std::string& text) {
  QuoteSearchResult r;
  const std::string wanted = LowerLatin1(Trim(text));
  r.Text = wanted;
  // An empty string is found in every line, so it has to be stopped before the loop.
  if (wanted.empty()) return r;
  for (const std::string& line : list) {
    // Only the comparison is in lower case; the match is returned as it stands in the list.
    if (LowerLatin1(line).find(wanted) != std::string::npos) {
      r.Matches.push_back(line);
      if (r.Matches.size() == 50) break;
    }
  }
  const std::size_t n = r.Matches.size();
  // A search stopped at the limit reports 50, whatever number of further lines would match.
  r.Summary = n == 0 ? "No match found" : n == 1 ? "1 match found" : std::to_string(n) + "  matches found";
  return r;
}

}  // namespace kx
