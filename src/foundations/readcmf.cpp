/*
 * Turns command text into words and statements, fetching a new line only when the current one has
 * no words left. NextCMFStatement drives NextCMFToken, which takes words through GetCMFWord and
 * calls ReadCMFLine to go on, so a statement may span lines. All state sits in TOpenCMFFile; one
 * of the two open functions must set its source first, and from there files and lists share the
 * same path.
 */
#include "foundations/readcmf.h"

#include "foundations/strutil.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// "!" starts a comment to the line's end; "!!" stands for nothing and the
// search goes on one character after where the pair stood.
void RemoveComment(std::string& line) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = line.find('!', from);
    if (p == std::string::npos) return;
    if (p + 1 < line.size() && line[p + 1] == '!') {
      // The character that moves into the gap is not looked at: "a!!!b" becomes "a!b", and the "!"
      // left over starts no comment.
      line.erase(p, 2);
      from = p + 1;
    } else {
      line.resize(p);
      return;
    }
  }
}

}  // namespace

void ResetCMFReader(TOpenCMFFile& r) {
  r.StatementWord.clear();
  r.PrevToken.clear();
  r.Line.clear();
  // Stands for the end of a statement before the first, so the first NextCMFStatement skips
  // nothing.
  r.Token = ";";
  r.LineIndex = r.Lines ? -1 : 0;
  r.ScanPos = 1;
}

bool OpenCMFFile(const std::string& fileName, TOpenCMFFile& r) {
  std::string err;
  if (r.TextFile.IsOpen()) TxtClose(r.TextFile, err);
  err.clear();
  if (!TxtOpen(r.TextFile, fileName, err)) return false;
  r.FileName = fileName;
  r.Lines = nullptr;
  ResetCMFReader(r);
  return true;
}

bool OpenCMFStrings(const std::vector<std::string>& lines, TOpenCMFFile& r) {
  std::string err;
  if (r.TextFile.IsOpen()) TxtClose(r.TextFile, err);
  r.FileName.clear();
  r.Lines = &lines;
  ResetCMFReader(r);
  return true;
}

void ReadCMFLine(TOpenCMFFile& r, bool& more) {
  more = false;
  std::string line;
  if (r.Lines) {
    if (r.LineIndex + 1 >= static_cast<std::int32_t>(r.Lines->size())) return;
    ++r.LineIndex;
    line = (*r.Lines)[static_cast<std::size_t>(r.LineIndex)];
    // A memo filled from a file may still carry the CR of a CR LF line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
  } else {
    if (!r.TextFile.IsOpen() || !r.TextFile.ReadLine(line)) return;
    ++r.LineIndex;
  }
  // Cut before comments are removed, so their characters count towards the limit too.
  if (line.size() > kCMFLineMax) line.resize(kCMFLineMax);
  RemoveComment(line);
  r.Line = std::move(line);
  r.ScanPos = 1;
  more = true;
}

void GetCMFWord(const std::string& line, int start, std::string& word, int& next) {
  GetNextWord(line, start, word, next);
  if (word.empty()) return;
  const int wordStart = next - static_cast<int>(word.size());
  if (word[0] == '=' || word[0] == ';') {
    word.resize(1);
    next = wordStart + 1;
    return;
  }
  // For "x=5" at position 1, next arrives as 4 and wordStart is 1; the word is cut to "x" and next
  // becomes 2, where the following call finds "=".
  const std::size_t k = word.find_first_of("=;");
  if (k != std::string::npos) {
    word.resize(k);
    next = wordStart + static_cast<int>(k);
  }
}

void NextCMFToken(TOpenCMFFile& r, bool& ok) {
  for (;;) {
    std::string word;
    int next = 0;
    GetCMFWord(r.Line, r.ScanPos, word, next);
    if (!word.empty()) {
      r.ScanPos = next;
      r.PrevToken = std::move(r.Token);
      r.Token = std::move(word);
      ok = true;
      return;
    }
    bool more = false;
    ReadCMFLine(r, more);
    if (!more) {
      // Token and PrevToken keep their last values at the end of the source.
      ok = false;
      return;
    }
  }
}

void NextCMFStatement(TOpenCMFFile& r, bool& ok) {
  while (r.Token != ";") {
    NextCMFToken(r, ok);
    if (!ok) return;
  }
  NextCMFToken(r, ok);
  if (ok) {
    r.StatementWord = r.Token;
    r.PrevToken.clear();
  }
}

bool CloseCMFFile(TOpenCMFFile& r) {
  if (r.Lines) return true;
  std::string err;
  return TxtClose(r.TextFile, err);
}

void ExpandCMFKeyword(std::string& keyword) {
  if (keyword.size() > 40) keyword.resize(40);
  keyword = LowerAscii(keyword);
  struct Abbrev {
    const char* start;
    const char* full;
  };
  // Order matters: the first abbreviation that matches wins.
  static const Abbrev kTable[] = {
      {"sh", "shock"},        {"as", "ashock"}, {"us", "use"},
      {"modi", "modify"},     {"env", "environment"}, {"lu", "lu"},
      {"ex", "exogenous"},    {"end", "endogenous"},  {"re", "rest"},
  };
  // Only the first letters are compared: "Shocks" becomes "shock", while "en" matches no entry and
  // stays as it is.
  for (const Abbrev& a : kTable) {
    if (keyword.rfind(a.start, 0) == 0) {
      keyword = a.full;
      return;
    }
  }
}

}  // namespace kx
