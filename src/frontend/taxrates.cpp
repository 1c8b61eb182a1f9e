/*
 * Writes the values of a real header as a text shock file after transforming each rate, and loads
 * the region list from a sets file. WriteTransformedRates checks its input, then passes the values
 * through Transform and FormatRate and separates the matrices by blank lines. getsets replaces the
 * whole list and uses FindStringVec to move the strings out of the file, so they outlive it.
 * Errors travel up in err, with function names in brackets added on the way.
 */
#include "frontend/taxrates.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "foundations/txtfile.h"
#include "frontend/mainstate.h"
#include "hardata/harfile.h"
#include "hardata/rdkaltxt.h"
#include "platform/textutil.h"

namespace kx {

std::string TextOrQuery(const std::string& text) { return text.empty() ? "?" : text; }

std::string FormatRate(float value) {
  const double d = static_cast<double>(value);
  const double a = std::fabs(d);
  // Minus zero also lands here and loses its sign. Further down, magnitudes below 0.01 or above
  // 100000000 take the exponent form, so 0.005 does and 0.5 stays fixed.
  if (a == 0) return "0";
  if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d < 0 ? "-Inf" : "Inf");
  // The exponent form keeps a blank where a positive value's sign would be.
  if (a < 0.01 || a > 100000000.0) return std::string(1, d < 0 ? '-' : ' ') + KalExponentText(a);
  std::string t = KalFixedText(d);
  if (t.size() > 50) t.resize(50);
  return t;
}

namespace {

bool Transform(int kind, float v, float x, float& y) {
  // With x 20 and v 10, kRatePercent gives -2 and kRateTarget gives 20 + 10 + 2 = 32. The work is
  // done in long double and converted to float once, at the end.
  const long double lv = v;
  const long double lx = x;
  switch (kind) {
    case kRateCopy: y = v; return true;
    case kRatePercent: y = static_cast<float>(-0.01L * lx * lv); return true;
    case kRateTarget: y = static_cast<float>(lx + lv + 0.01L * lx * lv); return true;
    default: return false;
  }
}

}  // namespace

bool WriteTransformedRates(const std::string& fileName, const THeadRec* head, int kind,
                           std::string& err, float x) {
  auto fail = [&err] {
    err += "[WriteTransformedRates]";
    return false;
  };
  if (CheckNotNil(head, err)) return fail();
  TextFile f;
  if (!TxtCreate(f, fileName, err)) return fail();
  if (head->Type != "RL" && head->Type != "RE") {
    err = "Expected RL or RE header";
    return fail();
  }
  // A trial with rate 0 rejects an unknown kind before the heading is written, which is why the
  // loop below can ignore Transform's result.
  float probe = 0;
  if (!Transform(kind, 0, x, probe)) {
    err = "Unrecognized TransformType";
    return fail();
  }

  std::vector<std::int32_t> sizes;  // dimension 1 first
  // Dims is stored backwards: dimension 1 is Dims[7] and dimension 7 is Dims[1].
  for (int k = 1; k <= head->NDim && k <= 7; ++k) sizes.push_back(head->Dims[8 - k]);
  const int n = static_cast<int>(sizes.size());
  f.WriteLine(KalRealHeading(sizes, head->Name, TextOrQuery(head->LongName)));

  std::int64_t total = 1;
  for (std::int32_t s : sizes) total *= s;
  if (total <= 0) {
    f.WriteLine();
  } else {
    const auto flat = head->HeadMat.Flat();
    if (!head->HeadMat.HoldsData() || static_cast<std::int64_t>(flat.size()) < total) {
      err = "Header " + head->Name + " holds no values";
      return fail();
    }
    // Missing dimensions count as 1, so a vector prints one value a line; sizes 2, 3, 4 give 24 /
    // 6 = 4 matrices.
    const std::int64_t d1 = n > 0 ? sizes[0] : 1;
    const std::int64_t d2 = n > 1 ? sizes[1] : 1;
    const std::int64_t matrices = total / (d1 * d2);
    std::vector<std::int32_t> idx(8, 1);  // indices of dimensions 3..7
    std::string line;
    for (std::int64_t m = 0; m < matrices && !f.Failed(); ++m) {
      const std::int64_t base = m * d1 * d2;
      for (std::int64_t i1 = 0; i1 < d1; ++i1) {
        line.clear();
        for (std::int64_t i2 = 0; i2 < d2; ++i2) {
          float y = 0;
          // The first dimension varies fastest: with d1 2 and d2 3, the first line takes offsets
          // 0, 2, 4 and the second 1, 3, 5.
          Transform(kind, flat[static_cast<std::size_t>(base + i1 + d1 * i2)], x, y);
          // A rate file is read back in single precision: an overflow would be
          // an unreadable shock, not a value.
          if (!std::isfinite(y)) {
            err = "Transformed value out of range";
            return fail();
          }
          if (i2 > 0) line += ',';
          line += FormatRate(y);
        }
        f.WriteLine(line);
      }
      // One empty line after each matrix, one more after each completed run of
      // dimension 3, of dimensions 3 and 4, and so on.
      if (n > 2) {
        // Sizes 2, 3, 2, 2 give 1, 2, 1, 2 empty lines after the four matrices.
        int blanks = 1;
        for (int k = 3; k < n; ++k) {
          bool last = true;
          for (int q = 3; q <= k; ++q) last = last && idx[q] == sizes[q - 1];
          if (!last) break;
          ++blanks;
        }
        for (int b = 0; b < blanks; ++b) f.WriteLine();
        // Steps the indices like a counter, dimension 3 first. This must follow the blank lines,
        // whose count depends on the matrix just written.
        for (int k = 3; k <= n; ++k) {
          if (idx[k] < sizes[k - 1]) {
            ++idx[k];
            break;
          }
          idx[k] = 1;
        }
      }
    }
  }
  if (f.Failed()) {
    err = f.WriteFailure();
    return fail();
  }
  if (!TxtClose(f, err)) return fail();
  return true;
}

bool FindStringVec(THarData* file, const std::string& headerName, TPStrVec& vec,
                   std::string& err, std::int32_t& count) {
  std::string name4;
  MakeHeaderName4(headerName, name4);
  const std::int32_t no = file != nullptr ? FindHeaderNo(file, name4) : 0;
  if (no <= 0 || !file->Headers[static_cast<std::size_t>(no)]) {
    err = "Can't find header \"" + name4 + "\"[FindStringVec]";
    return false;
  }
  THeadRec* h = file->Headers[static_cast<std::size_t>(no)].get();
  vec = std::move(h->StringRec);
  count = vec.IsNil() ? 0 : std::min<std::int64_t>(h->NStrings, vec.High());
  h->StringRec.Reset();
  h->NStrings = 0;
  return true;
}

bool getsets(TRegionList& regions, const std::string& setsFile, std::string& err) {
  auto fail = [&] {
    regions.RegionList.Reset();
    regions.NumRegions = 0;
    regions.SlackRegion = 0;
    err += "[getsets]";
    return false;
  };
  if (!FreePStrVec(regions.RegionList, regions.NumRegions, err)) return fail();
  regions.NumRegions = 0;
  regions.SlackRegion = 0;
  PHarData file;
  bool skipped = false;
  if (!ReadHarFile(setsFile, file, false, false, skipped, err)) return fail();
  std::int32_t count = 0;
  TPStrVec vec;
  const bool found = FindStringVec(file.get(), "H1", vec, err, count);
  std::string freeErr;
  // The file is freed whether or not the header was found, as vec already owns the strings. A
  // missing header keeps its own message.
  if (!FreeHarData(file, freeErr) && found) {
    err = freeErr;
    return fail();
  }
  if (!found) return fail();
  // Without a region there is no slack region to name: position 0 would write
  // a closure that the model cannot read.
  if (count < 1) {
    err = "No regions in header \"H1  \" of " + setsFile;
    return fail();
  }
  regions.RegionList = std::move(vec);
  regions.NumRegions = count;
  regions.SlackRegion = count;
  // ROW is matched in any letter case and a later match replaces an earlier one: USA, row, EU
  // gives 2.
  for (std::int32_t i = 1; i <= count; ++i)
    if (UpperAscii(regions.RegionList[static_cast<std::size_t>(i)]) == "ROW")
      regions.SlackRegion = i;
  return true;
}

bool getsets(TMainState& state, const std::string& setsFile, std::string& err) {
  return getsets(state.Regions, setsFile, err);
}

}  // namespace kx
