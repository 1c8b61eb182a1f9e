// List-directed ("free form") reading and writing of text records over the
// console run time's units, as the sensitivity-analysis files and the
// spreadsheet layout of text data files use them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One read statement: takes count items from the next record on, across as
// many records as it needs (blanks, tabulation characters, commas and record
// ends separate items; "n*x" stands for n copies of x), and skips the rest of
// the last record it touched. A count of 0 skips one record. Returns 0,
// kRtEof or a positive I/O status.
int FreeReadItems(int unit, int count, std::vector<std::string>& items);

// Item conversions of a list-directed read: an optionally signed integer; a real
// with an optional exponent letter E, e, D or d (or a bare exponent sign).
bool FreeItemInt(std::string_view item, int& value);
bool FreeItemReal(std::string_view item, double& value);

// Read statements of count integers or count reals. Errors as FreeReadItems;
// an item that is not a number gives kRtErrListItem.
int FreeReadInts(int unit, int count, std::vector<int>& values);
int FreeReadReals(int unit, int count, std::vector<double>& values);
int FreeReadFloats(int unit, int count, float* first, int stride);

// Counts the values of a text data file fed to it piece by piece: the items
// after the first ';' (which ends the how-much-data statement), outside
// comments ('!' to the end of the line), "n*x" counting n.
class ListValueCounter {
 public:
  void Feed(const char* p, std::size_t n);
  // The values of the items ended so far.
  long long Ended() const { return count_; }
  // The count, with an item still open at the end taken as ended.
  long long Count() const;

 private:
  void Step(char c);
  void EndItem() {
    if (inItem_) count_ += starred_ ? repeat_ : 1;
    inItem_ = false;
  }
  long long count_ = 0;
  bool inData_ = false, inComment_ = false;
  // The item being passed: its leading digits while they last.
  bool inItem_ = false, digitsOnly_ = true, starred_ = false;
  int digits_ = 0;
  long long repeat_ = 0;
};

// Text of a double for free-form output: every digit needed to read back the
// same value, always with a decimal point and an exponent.
std::string FreeRealText(double v);
// The same text into out (room for kFreeRealRoom characters); its length.
inline constexpr std::size_t kFreeRealRoom = 40;
std::size_t FreeRealChars(char* out, double v);

}  // namespace kx
