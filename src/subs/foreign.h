// Binary files in the foreign record layout (Old Lahey on this system): the layout
// tester and converter, the test made before an old unformatted file is opened,
// the conversion into a native temporary copy, and the copy's name.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// rdfltp "laq", "lah", "fuq" or "fuj"; wrfltp "lah", "fuj" or " ". done and ok
// are 1 when the routine ran to its end and the file had the layout (and was
// copied). A conversion that stops half-way removes what it wrote of outFile.
void ZKTCLF(std::string_view rdfltp, const std::string& inFile, std::string_view wrfltp,
            const std::string& outFile, bool quiet, int& done, int& ok, std::string& st);
// omess becomes 22 (21 under "LF90") when the test switch is on and the file is foreign.
void ZKLAHTBF(const std::string& fileName, int& omess, std::string& st);
// convnm: fileName, or the temporary copy's name when converted (converted = 1).
void ZKCVBF(const std::string& fileName, int& converted, std::string& convnm, std::string& st);
void ZKLAHCVB(const std::string& fileName, bool report, int& converted, std::string& convnm,
              std::string& st);
// A new temporary file "z<day><counter><suffix>" in the folder named by TEMP,
// created exclusively (mode 0600) and left empty for the caller. The run holds
// it locked until it is removed below; the first call of a run removes the
// copies there that no run holds (runs that were killed), this user's only.
void ZKLAHTMN(std::string_view suffix, std::string& name, std::string& st);
// Removes one copy made by ZKLAHTMN (a no-op for any other name), or every
// copy the run still has: the stop removes them whatever the run's outcome.
void ZkRemoveTempCopy(std::string_view name);
void ZkRemoveTempCopies();

}  // namespace kx
