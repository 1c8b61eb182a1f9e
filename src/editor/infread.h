// The translator's information listing (INF) read into a page's model-text
// record, and the model text read with comments removed and statements joined.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/vldinfo.h"

namespace kx {

// Reads declarations, errors and warnings. errorExit tells whether the listing
// holds the translator's error-exit line. False (with an error box) when the
// listing cannot be opened or holds more than 100000 lines: then no message is
// read, so a caller never reports a clean model from an unread listing.
bool ReadInfFile(const std::string& fileName, TVldInfoRec& info, bool& errorExit);
// The declaration table at the end of the listing; false when it cannot be opened.
bool ReadDeclarationTable(const std::string& fileName, TVldInfoRec& info);
// Appends a copy; the 101st and later are dropped.
void AddErrRec(TVldInfoRec& info, const TErrRec& rec);
// The model text with comments removed, one entry per line.
bool ReadModelTextLines(const std::string& fileName, TVldInfoRec& info);
// The same, then each statement joined into its first line.
bool ReadModelStatements(const std::string& fileName, TVldInfoRec& info);
// Line of the declaration of an upper-case name (0 when it is not declared).
int32_t FindDeclaration(const std::string& name, int32_t& kind, const TVldInfoRec& info);
// The distinct identifiers of text, upper-cased, in order of first appearance.
void IdentifiersOf(const std::string& text, std::vector<std::string>& list);
// True when name occurs in the upper-cased line as a whole identifier outside
// labelling text; leftOfEquals when that occurrence stands before the first "=".
bool MentionsIdentifier(const std::string& name, const std::string& line, bool& leftOfEquals);
// Lists the joined statements that mention name (or name2 when given) with
// "~line: " jump marks, broken to width characters.
void BuildGlossListing(const std::string& name, const std::string& name2, int32_t declKind,
                       std::string& result, int32_t& lineCounter, int32_t width,
                       const TVldInfoRec& info);

// A character of a model text's identifiers.
bool IsIdentChar(char c);

// Every run of blanks reduced to one blank.
std::string ReduceBlankRuns(const std::string& s);

}  // namespace kx
