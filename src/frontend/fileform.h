// What Morlane's own file dialog lists: the files of one kind in a version
// folder, or the version folders, each with a one-line description read from
// the entry itself; and the description at the head of a memo's text.
#pragma once

#include <string>
#include <vector>

namespace kx {

// The first non-blank line, trimmed; with comments only lines holding "!"
// count and the text after the first "!" is taken; "?" when there is none.
std::string MemoDescription(const std::vector<std::string>& lines, bool comments);
// Makes "! " + description the first line: it replaces a first line that
// starts with "!" (after blanks), else it is inserted before it.
void DescribeMemo(std::vector<std::string>& lines, const std::string& description);
// MemoDescription over the lines of a text file; "?" when it cannot be opened.
std::string FileDescription(const std::string& fileName, bool comments);

// The extension as the dialog keeps it: upper case, at most 4 characters.
std::string FileFormExtension(const std::string& ext);
// The description the dialog shows for an entry (a version folder, or a file
// whose kind the extension tells).
std::string EntryDescription(const std::string& path, const std::string& ext, bool versionsMode);

struct TFileFormList {
  std::vector<std::string> Names;  // without folder and extension, sorted
  std::vector<std::string> Descriptions;
  std::vector<std::string> Paths;  // full paths
};
// The entries of the folder: subfolders holding "Version.txt" (any case)
// whose names pass CheckFileName8 and do not start with "." in versions mode,
// else the files whose extension is ext (letter case ignored).
TFileFormList FillFileList(const std::string& folder, const std::string& ext, bool versionsMode);

// "NEW" + the smallest n from 1 for which the folder holds no such file.
std::string ProposeNewName(const std::string& folder, const std::string& ext);

}  // namespace kx
