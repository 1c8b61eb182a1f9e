/*
 * Reads a counted block of text lines into a fixed array and keeps Count in step with what is
 * stored. ReadDescNLinesUnKnown empties the block, takes the number from ReadCountLine and then
 * fills the slots from 1 upwards.
 */
#include "hardata/descline.h"

#include "foundations/txtfile.h"

#include <charconv>

namespace kx {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Reads an integer as the package's run time does: blanks and empty lines before it are
// skipped, the number must end at a blank or the line's end, the rest of its line is dropped.
bool ReadCountLine(TextFile& f, int64_t& n) {
    std::string line;
    size_t p = 0;
    for (;;) {
        if (f.Eof()) return false;
        if (!f.ReadLine(line)) return false;
        p = 0;
        while (p < line.size() && IsSpace(line[p])) ++p;
        if (p < line.size()) break;
    }
    size_t start = p;
    if (line[p] == '+' || line[p] == '-') ++p;
    size_t digits = p;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
    if (p == digits) return false;
    if (p < line.size() && !IsSpace(line[p])) return false;
    // from_chars does not accept a leading plus, so it is stepped over. "+12 lines" gives 12,
    // "12a" was refused above, and "-3" is read here and left to the caller to reject.
    const char* b = line.data() + start + (line[start] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(b, line.data() + p, n);
    // A number such as 3000000000 fits the 64-bit variable but not 32 bits, and is refused too.
    return ec == std::errc() && ptr == line.data() + p && n >= INT32_MIN && n <= INT32_MAX;
}

}  // namespace

void FreeDescLines(TDesclines& d) {
    for (std::string& l : d.Lines) l.clear();
    d.Count = 0;
}

void AddDescLine(TDesclines& d, const std::string& line) {
    if (d.Count < 0) d.Count = 0;
    if (d.Count >= MaxDescLines) return;
    // Count is raised before it is used as the index, so the first line goes to slot 1 and slot 0
    // stays unused.
    d.Lines[static_cast<size_t>(++d.Count)] = line;
}

bool ReadDescNLinesUnKnown(TextFile& f, TDesclines& d, std::string& err) {
    FreeDescLines(d);
    int64_t n = 0;
    if (!ReadCountLine(f, n)) {
        err = "cannot read NDescLine";
    } else if (n < 0) {
        err = "NumToRead<0";
    } else {
        int32_t toRead = n > MaxDescLines ? MaxDescLines : static_cast<int32_t>(n);
        bool ok = true;
        for (int32_t i = 1; i <= toRead && ok; ++i) {
            if (TxtCheckEof(f, err)) {
                ok = false;
                break;
            }
            std::string line;
            if (!f.ReadLine(line) && f.Failed()) {
                err = "Unexpected end of file";
                ok = false;
                break;
            }
            d.Lines[static_cast<size_t>(i)] = std::move(line);
            // Count advances only after a line is stored, so after a failure it still covers
            // exactly the lines that were read.
            d.Count = i;
        }
        if (ok) return true;
    }
    err += "[ReadDescNLinesUnKnown]";
    return false;
}

}  // namespace kx
