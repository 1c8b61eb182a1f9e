// Small text routines shared by the writers of command, stored-input and
// experiment files, and the version's CMFSTART block.
#pragma once

#include <string>

namespace kx {

class TextFile;
struct TMainState;

// Creates (or empties) folder/name for writing; a name ending ".cmf" in any
// case first gets the three "written by Morlane" comment lines. False with
// the text layer's message in err when the file cannot be created.
bool RewriteInFolder(TextFile& f, const std::string& folder, const std::string& name,
                     std::string& err);
// Writes every line of folder/name to out. False with a message in err when
// the input cannot be opened or read, or a line cannot be written.
bool AppendFileLines(TextFile& out, const std::string& folder, const std::string& name,
                     std::string& err);
// Replaces the first occurrence of word (ASCII case ignored) by replacement.
void ReplaceFirstCI(std::string& text, const std::string& word, const std::string& replacement);
// The text between the two markers with every blank removed; false with the
// reason in result when there is none.
bool TextBetween(const std::string& line, const std::string& first, const std::string& second,
                 std::string& result);
// Writes the version's CMFSTART lines to out (as "!@ " comment lines framed
// for an experiment file when asRecord). True when the version has no
// CMFSTART file; false with "[InsertCMFStart]" added to s.ErrorText.
bool InsertCMFStart(TMainState& s, TextFile& out, bool asRecord);

// The three lines every command file starts with.
void WriteMorlaneCmfHeader(TextFile& f, const std::string& fullPath);

}  // namespace kx
