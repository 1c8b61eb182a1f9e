// Clipboard tables: the text a paste reads, as numbers and as strings.
#include "fuzz/fuzzkit.h"

#include <cmath>

#include "hardata/commapnt.h"
#include "viewer/paste.h"

namespace kx::fuzz {

// The same bytes are read under both decimal signs. The sign is a setting outside the call, so it
// is set before each round and put back to the point at the end, where later inputs expect it.
void FuzzPaste(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (char sep : {'.', ','}) {
    InitCommaPntWith(sep);
    TMat2 m;
    std::int32_t rows = -1, cols = -1;
    std::string err;
    if (PasteRealMatrix(text, m, rows, cols, err)) {
      // Rows above zero must come with a table and zero rows with none. Starting both counts at -1
      // exposes a success that never set them.
      if (rows < 0 || cols < 0 || (rows > 0) != !m.IsNil())
        Fail("paste", "number table size does not match its rows");
      for (std::int32_t r = 1; r <= rows; ++r) {
        if (static_cast<std::int32_t>(m.Row(r).size()) != cols) Fail("paste", "ragged number table");
        for (std::int32_t c = 1; c <= cols; ++c)
          if (!std::isfinite(m(r, c))) Fail("paste", "a number that is not finite");
      }
    } else if (err.empty() || !m.IsNil()) {
      Fail("paste", "refusal without a message or with a table");
    }
    TStringMatrix t;
    std::int32_t lastRow = 0, lastCol = 0;
    if (PasteStringMatrix(text, lastRow, lastCol, t, err)) {
      // Both results are last indices counted from 0: a table of two rows has lastRow 1 and
      // t.size() 2.
      if (static_cast<std::int32_t>(t.size()) != lastRow + 1) Fail("paste", "string rows miscounted");
      for (const auto& row : t) {
        if (static_cast<std::int32_t>(row.size()) != lastCol + 1) Fail("paste", "ragged string table");
        for (const auto& cell : row)
          if (cell.size() > 255) Fail("paste", "string cell longer than 255");
      }
    }
  }
  InitCommaPntWith('.');
}

void SeedPaste(const std::string& dir) {
  Seed(dir, "numbers.txt", "1\t2\t3\r\n4\t5,000.5\t-6e3\r\n7\t.5\t8.\r\n");
  Seed(dir, "strings.txt", "a\tb\r\n\tc\r\n\r\n");
  Seed(dir, "bad.txt", "1\t2\r\n3\tinf\r\n0x10\t1e99\r\n");
}

}  // namespace kx::fuzz
