/*
 * Turns the accuracy summary texts of a header-array file into figures that can be shown.
 * GetAccSummaryFromHAFile reads the ACSV header for variables and ACSD for data, and
 * GetPlacesSumry counts from their lines how many results are accurate to 0 to 6 figures.
 * SummarisePlaces reduces the counts to an average and a face number, and FindWorstSummaries picks
 * the lowest average. AccBarLengths and AccCaption work from the finished counts and record.
 * Summaries are numbered from 1; in each, part 0 is variables and part 1 is data.
 */
#include "analysis/accsum.h"

#include "hardata/mystrucs.h"

#include <cfenv>
#include <cmath>

namespace kx {

namespace {

std::string NoBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

std::string Trimmed(const std::string& s) {
  std::string r = s;
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundEven(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// An empty text is refused before conversion; otherwise a nonzero code means the text was not a
// number.
bool ToInt(const std::string& t, std::int32_t& v) {
  std::int32_t code = 0;
  if (t.empty()) return false;
  ShortStrToInt(t, v, code);
  return code == 0;
}

}  // namespace

// places is ten times the average number of accurate figures, from 0 to 60. Ten results at 3
// figures and ten at 5 give 10 * 80 / 20 = 40, which is above 39 but not above 45, so the face is
// 5. With no results at all, both are 0.
void SummarisePlaces(const TFigureCounts& counts, float& places, std::int32_t& face) {
  float n = 0;
  float w = 0;
  for (int k = 0; k <= 6; ++k) {
    n += static_cast<float>(counts[static_cast<std::size_t>(k)]);
    w += static_cast<float>(k) * static_cast<float>(counts[static_cast<std::size_t>(k)]);
  }
  places = n > 0 ? 10.0f * w / n : 0.0f;
  const std::int32_t r = RoundEven(places);
  static const std::int32_t kUpper[] = {8, 16, 24, 32, 39, 45, 50, 54, 57, 59};
  // Face 10 is kept when the average is above the last limit, which means a rounded 60.
  face = 10;
  for (int f = 0; f < 10; ++f)
    if (r <= kUpper[f]) {
      face = f;
      break;
    }
}

// Skips ahead from start to the first line with the phrase, then reads lines until one lacks it. A
// line such as "25 results are judged accurate to 4 figures" sets counts[4] to 25; a figure that
// no line mentions stays 0.
bool GetPlacesSumry(const THeadRec* head, std::int32_t start, float& places, std::int32_t& face,
                    TFigureCounts& counts, std::string& err) {
  static const std::string kPhrase = "results are judged accurate to";
  const char* tag = "[GetPlacesSumry]";
  counts.fill(0);
  const std::int32_t n = head->NStrings;
  std::int32_t i = start;
  while (i <= n && head->StringRec[static_cast<std::size_t>(i)].find(kPhrase) == std::string::npos) ++i;
  // Strings count from 1, so i is past the end only when it exceeds n.
  if (i > n) {
    err = std::string("Unexpected end-of-file") + tag;
    return false;
  }
  for (; i <= n; ++i) {
    const std::string line = Trimmed(head->StringRec[static_cast<std::size_t>(i)]);
    const std::size_t p = line.find(kPhrase);
    if (p == std::string::npos) break;
    const std::string rest = line.substr(p + kPhrase.size());
    const std::size_t fig = rest.find("figures");
    // At least two characters, a blank and a digit, must stand between the phrase and "figures".
    if (fig == std::string::npos || fig < 2) {
      err = "Expected \"figures\" in: " + line + tag;
      return false;
    }
    std::int32_t count = 0;
    std::int32_t figures = 0;
    // The upper limit of 6 also keeps the index below inside counts.
    if (!ToInt(NoBlanks(line.substr(0, p)), count) || !ToInt(NoBlanks(rest.substr(0, fig)), figures) ||
        count < 0 || figures < 0 || figures > 6) {
      err = "Cannot read the counts in: " + line + tag;
      return false;
    }
    counts[static_cast<std::size_t>(figures)] = count;
  }
  SummarisePlaces(counts, places, face);
  return true;
}

void FindWorstSummaries(TAccSumRec& rec, bool skipOverall) {
  for (int part = 0; part < 2; ++part) {
    // Averages are at most 60, so the first summary looked at always replaces this. A tie keeps
    // the earlier summary, and 1 stands when all are skipped.
    float least = 1000;
    std::int32_t worst = 1;
    for (std::int32_t q = 1; q <= rec.Count && q <= MaxAccSummaries; ++q) {
      if (skipOverall && rec.OverallPresent && q == rec.OverallIndex) continue;
      const float v = rec.Places[static_cast<std::size_t>(q)][static_cast<std::size_t>(part)];
      if (v < least) {
        least = v;
        worst = q;
      }
    }
    (part == 0 ? rec.WorstVar : rec.WorstData) = worst;
  }
}

// Fills summary 1 of rec. The overall fields are set but not cleared here, so rec should come in
// fresh.
bool GetAccSummaryFromHAFile(const std::string& file, TAccSumRec& rec, std::string& err) {
  err.clear();
  PHeadRec v;
  PHeadRec d;
  std::string e;
  // Either header may be absent; it is an error only when both are.
  if (!ReadHeaderFromHarFile(file, "ACSV", true, v, e)) v.reset();
  if (!ReadHeaderFromHarFile(file, "ACSD", true, d, e)) d.reset();
  if (!v && !d) {
    err = "No accuracy summary headers";
    return false;
  }
  rec.Count = 1;
  if (v) {
    if (v->Type != "1C") return false;
    std::int32_t s = 0;
    // Stops at the first heading found; the counts are then looked for from that line on.
    for (std::int32_t i = 1; i <= v->NStrings && s == 0; ++i) {
      const std::string& t = v->StringRec[static_cast<std::size_t>(i)];
      if (t.find("Below are for levels values") != std::string::npos ||
          t.find("Below are for overall levels values") != std::string::npos)
        s = i;
    }
    if (s == 0) return false;
    if (!GetPlacesSumry(v.get(), s, rec.Places[1][0], rec.Faces[1][0], rec.FigureCounts[1][0], err))
      return false;
    rec.HasVar[1] = true;
    rec.HasData[1] = false;
    std::string ln = v->LongName;
    for (char& c : ln) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ln.find("overall") != std::string::npos) {
      rec.OverallIndex = 1;
      rec.OverallRow = 1;
      rec.OverallPresent = true;
    }
  }
  if (rec.OverallIndex == 1) rec.OverallHasData = d != nullptr;
  if (d) {
    if (d->Type != "1C") return false;
    // The data header is searched from its first line, without looking for a heading.
    if (!GetPlacesSumry(d.get(), 1, rec.Places[1][1], rec.Faces[1][1], rec.FigureCounts[1][1], err))
      return false;
    rec.HasData[1] = true;
  }
  FindWorstSummaries(rec, true);
  return true;
}

std::array<std::int32_t, 7> AccBarLengths(const TFigureCounts& counts) {
  // Starting at 1 avoids dividing by zero when all counts are 0.
  std::int32_t m = 1;
  for (auto c : counts) m = std::max(m, c);
  std::array<std::int32_t, 7> bars{};
  // The largest count gets the full 370 and the others their share: counts of 50 and 100 give 185
  // and 370.
  for (std::size_t k = 0; k < 7; ++k)
    bars[k] = RoundEven(static_cast<double>(counts[k]) / m * 370.0);
  return bars;
}

// The overall summary takes precedence over the numbered ones. With no prefix, summary 2 of 3 on
// page 1 reads "Accuracy Summary for Subinterval Number 2: data"; with a prefix the page is not
// named.
std::string AccCaption(const TAccSumRec& rec, std::int32_t current, int page,
                       const std::string& prefix) {
  if (rec.OverallPresent && current == rec.OverallIndex) {
    if (!prefix.empty()) return prefix + ": Overall Accuracy Summary";
    return rec.OverallHasData ? "Overall Accuracy Summary"
                              : "Overall Accuracy Summary (no corresponding summary for data)";
  }
  if (!prefix.empty())
    return rec.Count < 2 ? prefix + ": whole simulation"
                         : prefix + ": Subinterval Number " + std::to_string(current);
  const std::string s = rec.Count < 2 ? "Accuracy Summary for whole simulation"
                                      : "Accuracy Summary for Subinterval Number " + std::to_string(current);
  return s + (page == 1 ? ": data" : ": variables");
}

}  // namespace kx
