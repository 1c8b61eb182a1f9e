/*
 * Loads a solution's sets and variables from a line-oriented text whose sections open with marker
 * lines such as "#SETS", and fills a TSlInfoRec with them. GetSolInfoJX moves forward through the
 * text, reading sets before variables because argument set numbers are checked against NKalSet.
 * AddMinInfoToSolInfoJX then lays status and type characters from a second text over the entries
 * already loaded, so it needs a filled record. Failures return false, usually with a message in
 * err, and can leave the record partly filled. The remaining functions fetch single counts,
 * allocate or free parts of the record, and complete its subset table.
 */
#include "hardata/haslinf.h"

#include "foundations/linecur.h"
#include "foundations/txtfile.h"
#include "platform/textutil.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kx {

namespace {

// Set data lines and element names are cut to this length before they are parsed or stored.
constexpr std::size_t kShortLine = 255;
// A variable of this size or larger gets no IsExog array.
constexpr std::int64_t kNoExogFlagsSize = 268435454;

std::string HaslinfS(std::int64_t v) { return std::to_string(v); }
std::string HaslinfQ(std::string_view s) { return "\"" + std::string(s) + "\""; }

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Free-format items end at blanks, tabs and line ends only.
using Cursor = LineCursor<IsBlankChar>;

// The line is emptied first, so at the end of the file the caller holds an empty text and not the
// previous line. GetSolInfoJX relies on this where it ignores the result and just compares the
// line.
bool NextLine(TextFile& f, std::string& line) {
  line.clear();
  if (f.Eof()) return false;
  return f.ReadLine(line);
}

bool ReadIntLine(TextFile& f, std::int32_t& v) {
  std::string line;
  if (!NextLine(f, line)) return false;
  Cursor c(line);
  return c.Int(v);
}

// Reads on until a line equals key.
bool FindLine(TextFile& f, const std::string& key, std::string& err) {
  // The search only goes forward and uses up the lines it passes, so sections must be asked for in
  // file order. On success the next read gives the line after the key.
  std::string line;
  while (NextLine(f, line))
    if (line == key) return true;
  err = "Could not find " + HaslinfQ(key) + " line";
  return false;
}

bool ReadCountAfter(const std::string& fileName, const std::string& key, std::int32_t& count,
                    std::string& err) {
  err.clear();
  TextFile f;
  if (!TxtOpen(f, fileName, err)) return false;
  bool ok = FindLine(f, key, err);
  if (ok && !ReadIntLine(f, count)) {
    err = "Could not read the count after " + HaslinfQ(key) + " line";
    ok = false;
  }
  // A close error is reported only when the reading worked, so that it does not replace the
  // earlier message.
  std::string closeErr;
  if (!TxtClose(f, closeErr) && ok) {
    err = closeErr;
    ok = false;
  }
  return ok;
}

bool ReadSets(TextFile& f, TSlInfoRec& rec, std::int32_t maxSets, std::string& err) {
  std::int32_t n = 0;
  if (!ReadIntLine(f, n)) {
    err = "cannot read NKalSet";
    return false;
  }
  if (n < 0) {
    err = "cannot read NKalSet";
    return false;
  }
  // Checked before the table is sized, since the slots are laid out for maxSets and not for n.
  if (n > maxSets) {
    err = "Sorry, there are " + HaslinfS(n) + " sets in this model but only " + HaslinfS(maxSets) +
          " are allowed at present.\nPlease tell the developers of this program.";
    return false;
  }
  rec.NKalSet = n;
  rec.SetData.clear();
  rec.SetData.resize(static_cast<std::size_t>(std::max(maxSets, 0)) + 1);
  // Every slot up to maxSets gets a record, also those beyond n, so a later set can be filled in
  // without allocating one.
  for (std::int32_t i = 1; i <= maxSets; ++i)
    if (!AllocSetRec(rec.SetData[static_cast<std::size_t>(i)], err)) return false;
  std::string line;
  std::int64_t made = kMaxMadeElementNames;
  for (std::int32_t i = 1; i <= n; ++i) {
    TSetRec& set = *rec.SetData[static_cast<std::size_t>(i)];
    if (!NextLine(f, line)) {
      err = "cannot read Set data line";
      return false;
    }
    if (line.size() > kShortLine) line.resize(kShortLine);
    // The line starts with fixed columns: six characters are passed over and the next twelve hold
    // the name. The size follows in free format, and of the three characters read after it only
    // the last matters, 'k' meaning that the element names are listed below.
    Cursor c(line);
    c.Take(6);
    set.Name = TrimWhitespace(c.Take(12));
    std::int32_t size = 0;
    if (!c.Int(size)) {
      err = "cannot read Set data line";
      return false;
    }
    c.Char();
    c.Char();
    const char known = c.Char();
    set.Label = TrimWhitespace(c.Rest());
    if (set.Label.empty()) set.Label = set.Name;
    set.NumElements = size;
    // A negative size is stored as it stands, but no element lines are read and no names are made
    // for the set.
    if (size < 0) continue;
    set.ElmsKnown = known == 'k';
    if (set.ElmsKnown && size > 0) {
      // Gathered first: a size beyond the lines present fails at the end of
      // the file, not in a huge allocation.
      std::vector<std::string> names;
      for (std::int32_t k = 1; k <= size; ++k) {
        if (!NextLine(f, line)) {
          err = "Unexpected end of file";
          return false;
        }
        if (line.size() > kShortLine) line.resize(kShortLine);
        names.push_back(TrimWhitespace(line));
      }
      if (!AllocPStrVec(set.SetElms, size, err)) return false;
      // SetElms counts from 1 and names from 0, so element 1 comes from names[0].
      for (std::int32_t k = 1; k <= size; ++k)
        set.SetElms[static_cast<std::size_t>(k)] = std::move(names[static_cast<std::size_t>(k - 1)]);
    } else {
      // Reached when the names are not listed, and also for a listed set of size 0. The names are
      // built from at most the first nine characters of the set's name.
      if (!MakeElementNames(set.SetElms, set.Name.substr(0, 9), size, made, err)) return false;
    }
  }
  return true;
}

bool ReadVariables(TextFile& f, TSlInfoRec& rec, bool lowerCase, std::int32_t extra1,
                   std::int32_t extra2, std::string& err) {
  std::int32_t n = 0;
  if (!ReadIntLine(f, n) || n < 0) {
    err = "cannot read NKalVar";
    return false;
  }
  if (n > MaxKalVar) {
    err = "Too many variables";
    return false;
  }
  // Room for the extra entries is reserved behind the variables, with negative extras counted as
  // 0. The sum is 64-bit so that large extras cannot overflow it. For example, n = 3900 with
  // extras 80 and 30 gives 4010, which is refused although 3900 alone would fit within 4000.
  const std::int64_t total = static_cast<std::int64_t>(n) + std::max(extra1, 0) + std::max(extra2, 0);
  if (total > MaxKalVar) {
    err = "Too many variables and coefficients";
    return false;
  }
  if (!AllocSVarData(rec, static_cast<std::int32_t>(total), err)) return false;
  // A tree already in the record is kept, so in the justVariables case its names take part in the
  // duplicate test below.
  if (!rec.VarTree.Head) InitRBTree(rec.VarTree);
  std::string line;
  for (std::int32_t m = 1; m <= n; ++m) {
    TSlVarRec& v = rec.SVarData[static_cast<std::size_t>(m)];
    if (!NextLine(f, line)) {
      err = "Unexpected end of file";
      return false;
    }
    // Six characters are passed over, fifteen hold the name, and the size and argument count
    // follow in free format.
    Cursor c(line);
    c.Take(6);
    v.Name = TrimWhitespace(c.Take(15));
    if (!c.Int(v.Size) || !c.Int(v.NArgs)) {
      err = "cannot read variable data line";
      return false;
    }
    c.Char();
    v.ExoStat = c.Char();
    v.Label = TrimWhitespace(c.Rest());
    if (v.ExoStat != '?' && v.ExoStat != 'B' && v.ExoStat != 'N' && v.ExoStat != 'X' &&
        v.ExoStat != 'x') {
      err = "ExoStat must be X, N, B, ?, or x";
      return false;
    }
    const std::size_t ll = v.Label.size();
    // A label ending in "(B)" turns status N into B, as with "tax rate (B)". The length test comes
    // first because ll - 3 would wrap round for a shorter label.
    if (v.ExoStat == 'N' && ll >= 3 && v.Label.compare(ll - 3, 3, "(B)") == 0) v.ExoStat = 'B';
    if (v.Name.empty()) {
      err = "Variable name is blank";
      return false;
    }
    RBNode* node = nullptr;
    // Only the tree key is lowercased; v.Name keeps its spelling. With lowerCase set, "Qty" and
    // "QTY" therefore count as duplicates.
    const int r = InsertKeyInRBTree(rec.VarTree, lowerCase ? LowerAscii(v.Name) : v.Name, node);
    if (r == 2) {
      err = "Duplicate name in SolInfo file";
      return false;
    }
    if (r != 1) {
      err = "Cannot add " + HaslinfQ(v.Name) + " to the name tree";
      return false;
    }
    // The tree leads from a name to its index in SVarData, which starts at 1.
    node->Value = m;
    if (v.NArgs < 0 || v.NArgs > 7) {
      err = "Variable " + HaslinfQ(v.Name) + " has " + HaslinfS(v.NArgs) + " arguments; allowed are 0 to 7";
      return false;
    }
    // In all other cases IsExog stays nil, so code that sets or reads single flags has to test for
    // that first.
    if (v.Size >= 0 && v.ExoStat != '?' && v.NArgs <= 3 && v.Size < kNoExogFlagsSize) {
      if (!AllocBoolArr(v.IsExog, v.Size, err)) return false;
    }
    // The line of set numbers is present only when there are arguments. Reading it for a variable
    // without any would swallow the next variable's line.
    if (v.NArgs > 0) {
      if (!NextLine(f, line)) {
        err = "Unexpected end of file";
        return false;
      }
      Cursor a(line);
      for (std::int32_t k = 1; k <= v.NArgs; ++k) {
        std::int32_t s = 0;
        if (!a.Int(s)) {
          err = "cannot read argument sets of var " + v.Name;
          return false;
        }
        // Set numbers index the set table: one outside it is damage.
        if (s < 1 || s > rec.NKalSet) {
          err = "Argument set number " + HaslinfS(s) + " out of range for var " + v.Name;
          return false;
        }
        v.ArgSets[static_cast<std::size_t>(k)] = s;
      }
    }
    if (v.ExoStat == 'X') {
      v.NExog = v.Size;
      for (std::size_t k = 1; k < v.IsExog.size(); ++k) v.IsExog[k] = true;
    } else if (v.ExoStat == 'N' || v.ExoStat == 'B') {
      v.NExog = 0;
    } else if (v.ExoStat == 'x') {
      if (!ReadIntLine(f, v.NExog)) {
        err = "cannot read NExog for var " + v.Name;
        return false;
      }
      // Each range adds its length, and the total must equal the NExog read above. Ranges 1-3 and
      // 7-7 give 3 + 1 = 4.
      std::int64_t count = 0;
      for (;;) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!NextLine(f, line)) {
          err = "Unexpected end of file";
          return false;
        }
        Cursor a(line);
        if (!a.Int(first)) {
          err = "cannot read exogenous range of var " + v.Name;
          return false;
        }
        // A first number of 0 or less ends the list. It is tested before the second number is
        // read, so the closing line needs just one number.
        if (first <= 0) break;
        if (!a.Int(last)) {
          err = "cannot read exogenous range of var " + v.Name;
          return false;
        }
        // The upper bound keeps the flag writes below inside IsExog. A negative Size gives no
        // bound to test, but such a variable has no IsExog array either.
        if (last < first || (v.Size >= 0 && last > v.Size)) {
          err = "Exogenous range " + HaslinfS(first) + "-" + HaslinfS(last) + " out of range for var " + v.Name;
          return false;
        }
        // Without the array the ranges are still read and counted, which keeps the file position
        // and the NExog check right.
        if (!v.IsExog.IsNil())
          for (std::int32_t k = first; k <= last; ++k) v.IsExog[static_cast<std::size_t>(k)] = true;
        count += static_cast<std::int64_t>(last) - first + 1;
      }
      if (count != v.NExog) {
        err = "NExog Miscount for var " + v.Name;
        return false;
      }
    }
  }
  // Set last, so a failure above leaves NKalVar as it was. It counts only the variables read,
  // while NSVarData also includes the reserved extra slots.
  rec.NKalVar = n;
  return true;
}

// Reads packed status or type characters into the first n entries.
bool ReadVCChars(TextFile& f, TSlInfoRec& rec, std::int32_t n, bool types, std::string& err) {
  // A line carries at most 40 characters, and a shorter one ends the data. For n = 95 the lines
  // hold 40, 40 and 15. With n = 0 no line is read.
  const std::string what = types ? "#VCTP" : "#VCSTAT";
  std::int32_t count = 0;
  std::string line;
  while (count < n) {
    if (!NextLine(f, line)) {
      err = "Unexpected end of file";
      return false;
    }
    const std::size_t take = std::min<std::size_t>(line.size(), 40);
    for (std::size_t i = 0; i < take && count < n; ++i) {
      char ch = line[i];
      // Type 'n' is stored as 'c', so users of VCType meet only 'p' and 'c' from here.
      if (types && ch == 'n') ch = 'c';
      const bool good = types ? (ch == 'p' || ch == 'c') : (ch == 'b' || ch == 'c');
      if (!good) {
        err = "Unexpected char " + HaslinfQ(std::string(1, line[i])) + "in " + what + " data";
        return false;
      }
      ++count;
      TSlVarRec& v = rec.SVarData[static_cast<std::size_t>(count)];
      (types ? v.VCType : v.VCStat) = ch;
    }
    // Stops even if count is still below n; the comparison after the loop then reports the
    // shortage.
    if (line.size() < 40) break;
  }
  if (count != n) {
    err = "Expected " + HaslinfS(n) + " chars in " + what + " data\nfound only " + HaslinfS(count) + " chars";
    return false;
  }
  return true;
}

}  // namespace

// Demands that the very next line equals the expected text, unlike FindLine, which skips ahead.
// The line is used up even when it does not match.
bool ChkLine(const std::string& expected, TextFile& f, std::string& err) {
  if (f.Eof()) {
    err = "Unexpected end of file";
    return false;
  }
  std::string line;
  f.ReadLine(line);
  if (line != expected) {
    err = "Expected " + HaslinfQ(expected) + ", found " + HaslinfQ(line) + " [ChkLine]";
    return false;
  }
  return true;
}

bool GetSolInfoJX(const std::string& fileName, bool lowerCase, bool justVariables,
                  std::string& err, std::int32_t maxSets, std::int32_t extra1,
                  std::int32_t extra2, TSlInfoRec& rec) {
  TextFile f;
  if (!TxtOpen(f, fileName, err)) {
    err += "[GetSolInfoJX]";
    return false;
  }
  // Closes the file into a throwaway text so that the message already in err survives, then adds
  // the function's tag.
  auto fail = [&]() {
    std::string ignored;
    TxtClose(f, ignored);
    err += "[GetSolInfoJX]";
    return false;
  };
  std::string line;
  // The sets in the record are kept here and the text is skipped up to the variables. Argument set
  // numbers are still checked against rec.NKalSet, so the sets must have been filled in
  // beforehand.
  if (justVariables) {
    if (rec.NKalVar != 0) {
      err = "Expect NKalVar to be zero in the JustVariables case";
      return fail();
    }
    if (!FindLine(f, "#VARIABLES", err)) return fail();
  } else {
    // Resetting the record also drops its name tree, which is why a new one is started straight
    // afterwards.
    if (!FreeSolInfo(rec, err)) return fail();
    InitRBTree(rec.VarTree);
    NextLine(f, line);
    // An optional opening block: a stamp line, "#AVAIL" and its value. The line after the block
    // then takes the place of the first line.
    if (line == "#TMDATE") {
      std::string stamp;
      NextLine(f, stamp);
      std::string avail;
      NextLine(f, avail);
      if (avail != "#AVAIL") {
        // With the text emptied, the caller receives only the tag added by fail.
        err.clear();
        return fail();
      }
      NextLine(f, line);  // its value
      NextLine(f, line);
    }
    // "#FILES" and "#SETS" lead straight to the sets. Otherwise the solution numbers and
    // description come first, and after a "#LEV" line "#NSOL" must follow before them.
    bool toSets = false;
    if (line.compare(0, 4, "#LEV") == 0) {
      if (!ChkLine("#NSOL", f, err)) return fail();
    } else if (line == "#FILES") {
      if (!FindLine(f, "#SETS", err)) return fail();
      toSets = true;
    } else if (line == "#SETS") {
      toSets = true;
    }
    if (!toSets) {
      std::string nsol;
      NextLine(f, nsol);
      Cursor c(nsol);
      std::int32_t a = 0, b = 0, d = 0;
      // Only the numbers 1 0 0 are accepted.
      if (!c.Int(a) || !c.Int(b) || !c.Int(d) || a != 1 || b != 0 || d != 0) {
        err = "Not a single col solution";
        return fail();
      }
      if (!ChkLine("#VBDSC", f, err)) return fail();
      std::int32_t nd = 0;
      if (!ReadIntLine(f, nd) || nd < 0) {
        err = "cannot read number of description lines";
        return fail();
      }
      for (std::int32_t i = 1; i <= nd; ++i) {
        if (!NextLine(f, line)) {
          err = "Unexpected end of file";
          return fail();
        }
        if (rec.NDescription < MaxSlDescLines)
          rec.Description[static_cast<std::size_t>(++rec.NDescription)] = line;
      }
      NextLine(f, line);
      if (line == "#SBTDESC") {
        if (!FindLine(f, "#SETS", err)) return fail();
      } else if (line != "#SETS") {
        err = "Expected " + HaslinfQ("#SETS") + ", found " + HaslinfQ(line);
        return fail();
      }
    }
    // Each path above has used up the "#SETS" line, so the next line is the set count.
    if (!ReadSets(f, rec, maxSets, err)) return fail();
    // No skipping here: if the set sizes do not agree with the element lines present, the mismatch
    // shows up at this point.
    if (!ChkLine("#VARIABLES", f, err)) return fail();
  }
  if (!ReadVariables(f, rec, lowerCase, extra1, extra2, err)) return fail();
  if (!TxtClose(f, err)) {
    err += "[GetSolInfoJX]";
    return false;
  }
  return true;
}

bool AddMinInfoToSolInfoJX(const std::string& fileName, TSlInfoRec& rec, std::int32_t maxSets,
                           std::string& err, bool skipSetCheck) {
  (void)maxSets;
  TextFile f;
  if (!TxtOpen(f, fileName, err)) {
    err += "[AddMinInfoToSolInfoJX]";
    return false;
  }
  auto fail = [&]() {
    std::string ignored;
    TxtClose(f, ignored);
    err += "[AddMinInfoToSolInfoJX]";
    return false;
  };
  std::int32_t n = 0;
  if (!skipSetCheck) {
    if (!FindLine(f, "#SETS", err)) return fail();
    if (!ReadIntLine(f, n)) {
      err = "cannot read NKalSet";
      return fail();
    }
    if (n != rec.NKalSet) {
      err = "SLI and MIN files do not match: different NKalSet " + HaslinfS(rec.NKalSet) + "<>" + HaslinfS(n);
      return fail();
    }
  }
  // Coefficients that were appended after the variables are not in the text.
  std::int32_t nVars = 0;
  // Bounded by both counts so that the index stays inside SVarData. ReadVCChars fills entries 1 to
  // nVars, which works because the variables come before the 'C' entries.
  for (std::int32_t i = 1; i <= std::min(rec.NKalVar, rec.NSVarData); ++i)
    if (rec.SVarData[static_cast<std::size_t>(i)].VCStat != 'C') ++nVars;
  if (!FindLine(f, "#VARIABLES", err)) return fail();
  if (!ReadIntLine(f, n)) {
    err = "cannot read NKalVar";
    return fail();
  }
  // With NKalVar = 120, of which 20 are marked 'C', the text must say 100.
  if (n != nVars) {
    err = "SLI and MIN files do not match: different NKalVar " + HaslinfS(nVars) + "<>" + HaslinfS(n);
    return fail();
  }
  // Status comes before type, in file order. If the type part fails, the status characters already
  // stored remain.
  if (!FindLine(f, "#VCSTAT", err) || !ReadVCChars(f, rec, nVars, false, err)) return fail();
  if (!FindLine(f, "#VCTP", err) || !ReadVCChars(f, rec, nVars, true, err)) return fail();
  if (!TxtClose(f, err)) {
    err += "[AddMinInfoToSolInfoJX]";
    return false;
  }
  return true;
}

bool ReadCoeffCountLine(const std::string& fileName, std::int32_t& count, std::string& err) {
  return ReadCountAfter(fileName, "#COEFFICIENTS", count, err);
}

bool ReadNCVarCountLine(const std::string& fileName, std::int32_t& count, std::string& err) {
  return ReadCountAfter(fileName, "#NCVARIABLES", count, err);
}

bool ReadVarCountLine(const std::string& fileName, std::int32_t& count, std::string& err) {
  // Zeroed first, so a file that cannot be opened or has no key line yields 0. The two readers
  // above leave the caller's value in that case.
  count = 0;
  return ReadCountAfter(fileName, "#VARIABLES", count, err);
}

bool ReadSetCountLine(const std::string& fileName, std::int32_t& count, std::string& err) {
  count = 0;
  return ReadCountAfter(fileName, "#SETS", count, err);
}

// Joins the names of the argument sets with '*', as in "COM*REG". A variable without arguments
// gives an empty text and true, so the result is what tells it from a failure.
bool VarDimsText(std::int32_t entry, const TSlInfoRec& rec, std::string& text) {
  text.clear();
  if (entry < 1 || entry > rec.NSVarData ||
      static_cast<std::size_t>(entry) >= rec.SVarData.size())
    return false;
  const TSlVarRec& v = rec.SVarData[static_cast<std::size_t>(entry)];
  if (v.NArgs < 0 || v.NArgs > 7) return false;
  for (std::int32_t k = 1; k <= v.NArgs; ++k) {
    const std::int32_t s = v.ArgSets[static_cast<std::size_t>(k)];
    if (s < 1 || s > rec.NKalSet || static_cast<std::size_t>(s) >= rec.SetData.size() ||
        !rec.SetData[static_cast<std::size_t>(s)]) {
      // Drops the names gathered so far, so a failure does not hand back half a text.
      text.clear();
      return false;
    }
    if (k > 1) text += '*';
    text += rec.SetData[static_cast<std::size_t>(s)]->Name;
  }
  return true;
}

bool FreeSolInfo(TSlInfoRec& rec, std::string& err) {
  (void)err;
  // The tree is released before the assignment overwrites the record that holds it.
  FreeRBTree(rec.VarTree);
  rec = TSlInfoRec{};
  return true;
}

bool AllocIsSubset(TSlInfoRec& rec, std::int32_t n, std::string& err) {
  rec.IsSubSet.Reset();
  rec.NIsSubSet = 0;
  if (!AllocBoolArr2(rec.IsSubSet, n, n, err)) {
    err += " [AllocIsSubset]";
    return false;
  }
  // Set only after the allocation succeeded, so NIsSubSet stays 0 when there is no table.
  rec.NIsSubSet = n;
  return true;
}

bool FreeIsSubset(TSlInfoRec& rec, std::int32_t, std::string&) {
  rec.IsSubSet.Reset();
  rec.NIsSubSet = 0;
  return true;
}

bool AllocSVarData(TSlInfoRec& rec, std::int32_t n, std::string& err) {
  rec.SVarData.clear();
  rec.NSVarData = 0;
  if (n < 0) {
    err = "Size<0 [AllocSVarData]";
    return false;
  }
  // One more than n because slot 0 is unused; n = 0 is valid and leaves just that slot. Earlier
  // entries are lost.
  rec.SVarData.resize(static_cast<std::size_t>(n) + 1);
  rec.NSVarData = n;
  return true;
}

bool FreeSVarData(TSlInfoRec& rec, std::int32_t, std::string&) {
  rec.SVarData.clear();
  rec.NSVarData = 0;
  return true;
}

// If i is a subset of j and j of k, marks i as a subset of k, and repeats until a full pass
// changes nothing. It must end, because flags only go from false to true. Given 1 in 2, 2 in 3 and
// 3 in 4, the first pass adds 1 in 3, 1 in 4 and 2 in 4, and the second finds nothing new.
bool MakeTransitiveClosure(TSlInfoRec& rec, std::string& err) {
  if (rec.IsSubSet.IsNil()) {
    err = "IsSubSet=nil [MakeTransitiveClosure]";
    return false;
  }
  // The smaller count keeps the indices inside the table when it was allocated for fewer sets than
  // the record holds.
  const std::int32_t n = std::min(rec.NKalSet, rec.NIsSubSet);
  auto at = [&](std::int32_t i, std::int32_t j) -> bool& {
    return rec.IsSubSet[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  };
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::int32_t i = 1; i <= n; ++i)
      for (std::int32_t j = 1; j <= n; ++j) {
        if (!at(i, j)) continue;
        for (std::int32_t k = 1; k <= n; ++k)
          if (i != k && at(j, k) && !at(i, k)) {
            at(i, k) = true;
            changed = true;
          }
      }
  }
  return true;
}

}  // namespace kx
