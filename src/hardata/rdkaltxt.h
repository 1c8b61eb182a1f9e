// Text data files: the plain-text form of header-array data, read into and
// written from in-memory header-array files.
//
// The grammar pieces (how-much-data text, item classification, value lines,
// number texts and block heading lines) are free functions that know nothing
// of header records, so that every reader and writer of the format shares them.
#pragma once

#include "hardata/harfile.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kx {

class TextFile;

inline constexpr std::int32_t KalMaxParms = 50;
inline constexpr std::size_t KalMaxHowMuchLen = 250;
inline constexpr std::size_t KalMaxLineLen = 255;
inline constexpr std::int32_t KalIntLimit = 67108862;  // leading integers stay below it
inline constexpr std::int32_t KalMaxValuesPerLine = 100000;

// --- the how-much-data text ----------------------------------------------------

enum class TKalKind { Real, Integer, Strings };
enum class TKalOrder { None, Row, Col, Spreadsheet };

// What one how-much-data text says, as the grammar gives it.
struct TKalHowMuch {
  std::vector<std::int32_t> Sizes;  // leading integers in order (1..7)
  TKalKind Kind = TKalKind::Real;
  std::int32_t StringLength = 0;
  TKalOrder Order = TKalOrder::None;
  bool HeaderGiven = false;
  std::string Header;  // as quoted, upper-cased
  bool LongNameGiven = false;
  std::string LongName;  // as quoted
  bool ColOrder() const { return Order == TKalOrder::Col; }
};

// Collects the next how-much-data text (";" removed, trimmed). Every physical
// line read adds 1 to lineNo. At end of file with nothing collected: true and
// an empty text, with found false; a lone ";" gives an empty text with found
// true. Blanks inside quotes come back as KalQuotedBlank so that GetParms
// keeps a quoted text whole.
inline constexpr char KalQuotedBlank = '\x01';
bool FindHowMuchData(TextFile& f, std::int32_t& lineNo, std::string& text, std::string& err,
                     bool* found = nullptr);
// Splits at blanks; 1..50 items.
bool GetParms(const std::string& text, std::vector<std::string>& items, std::string& err);
// Applies the item rules; failures carry the message only (no tag).
bool ParseHowMuchItems(const std::vector<std::string>& items, TKalHowMuch& hm, std::string& err);

// The next automatic header name: N001 .. N999, then further four-character
// legal names ("N" and three of 0-9/A-Z, never all digits; then other first
// letters). The counter lives for the whole process and is never reset.
std::string NextKalAutoName();
// The counter's next value (for callers that report or test it).
std::int32_t PeekKalAutoCounter();
// The name the counter value c gives (c >= 1).
std::string KalAutoName(std::int32_t c);

// Makes a new header record of what the items say. A missing or illegal
// header name takes the next automatic name that the file does not hold yet
// (file may be nil). h must be nil.
bool ClassifyParms(const std::vector<std::string>& items, THarData* file, PHeadRec& h,
                   TKalOrder& order, std::string& err);

// --- value lines ------------------------------------------------------------------

// Parses one data line (its comment already removed) into buf[0..count-1]:
// commas and control characters separate items, "n*x" stands for n copies of
// x. Numbers beyond single range are refused. The line is overwritten.
bool GetSinglesfromPChar(std::string& line, std::vector<float>& buf, std::int32_t& count,
                         std::string& err);
// Parses one number text of the data grammar ("." decimal point, optional
// exponent after E, "5." read as "5.0"). False when it is no number.
bool ParseKalNumber(std::string_view text, double& value);

// Reads values of data lines one at a time; every line read adds 1 to lineNo.
class TKalValueReader {
 public:
  TKalValueReader(TextFile& f, std::int32_t& lineNo);
  // False with "Premature end of file" when the file ends first.
  bool Next(float& v, std::string& err);
  // True when values remain on the line last read.
  bool ValuesLeft() const { return pos_ < count_; }

 private:
  TextFile& f_;
  std::int32_t& lineNo_;
  std::vector<float> buf_;
  std::int32_t count_ = 0;
  std::int32_t pos_ = 0;
  std::string line_;
};

// --- the data readers ---------------------------------------------------------------

bool ReadTextReals(TextFile& f, std::int32_t& lineNo, THeadRec* h, bool colOrder,
                   std::string& err);
bool ReadTextInts(TextFile& f, std::int32_t& lineNo, THeadRec* h, bool colOrder,
                  std::string& err);
bool ReadTextStrings(TextFile& f, std::int32_t& lineNo, THeadRec* h, std::string& err);

using TKalProgress = std::function<void(const std::string&)>;

// Reads a whole text data file into a new in-memory file (h nil on failure).
// lineNo receives the number of lines read, on success and on failure. More
// than MaxHeaders arrays are refused before the extra array is read.
bool ReadKalTextFile(const std::string& fileName, PHarData& h, std::int32_t& lineNo,
                     const TKalProgress& progress, bool sort, std::string& err);

// --- writing --------------------------------------------------------------------------

// The writer's text of a real value (always "." as decimal point).
std::string KalRealText(float v);
// Its two forms: a mantissa of 15 digits, "E", the exponent's sign and four
// digits (below 0.01 and above 1e8); otherwise fixed decimals by magnitude,
// trailing zeros dropped.
std::string KalExponentText(double d);
std::string KalFixedText(double d);
// Heading lines of the three block kinds. Quotes in a name or long name are
// written as apostrophes, so that the line always reads back; an empty long
// name is written as "?".
std::string KalStringsHeading(std::int64_t count, std::int64_t length, const std::string& name,
                              const std::string& longName);
std::string KalIntegerHeading(std::int32_t rows, std::int32_t cols, const std::string& name,
                              const std::string& longName);
std::string KalRealHeading(const std::vector<std::int32_t>& sizes, const std::string& name,
                           const std::string& longName);
// Data lines of a real array in storage order (dimension 1 fastest), each
// value multiplied by factor first.
bool WriteKalRealValues(TextFile& f, const std::vector<std::int32_t>& sizes,
                        std::span<const float> flat, float factor, std::string& err);

bool WriteHeadAsText(TextFile& f, const THeadRec* h, float factor, std::string& err);
// Both save into a new file beside the target and rename it over the target
// only when every line reached the disk: a failed save leaves the old file.
bool SaveHeaderAsKalTextFile(const std::string& fileName, const THeadRec* h, float factor,
                             std::string& err);
bool SaveHARasKalTextFile(const std::string& fileName, const THarData* h, std::string& err);

// Creates a new file beside fileName for a safe save; the caller writes it and
// then calls FinishSafeTextSave. On any failure the target is left as it was.
bool BeginSafeTextSave(const std::string& fileName, TextFile& f, std::string& tmpName,
                       std::string& err);
bool FinishSafeTextSave(const std::string& fileName, TextFile& f, const std::string& tmpName,
                        bool ok, std::string& err);

}  // namespace kx
