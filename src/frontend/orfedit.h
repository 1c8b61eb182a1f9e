// Loading and saving the texts of Morlane's built-in text-file editor.
#pragma once

#include <string>

namespace kx {

// The backup a save leaves of the file it replaces: the name with the
// extension "BAK" in place of its own.
std::string EditorBackupName(const std::string& fileName);

// The file's bytes with CR LF and lone LF line ends as LF; crLf (when given)
// tells whether its first line end is CR LF. False with "Cannot open file
// <name>" when it cannot be read.
bool LoadEditorText(const std::string& fileName, std::string& text, std::string& err,
                    bool* crLf = nullptr);

// Writes the text (trailing blanks of every line removed, LF line ends, or
// CR LF with crLf) to a new file beside fileName and renames it over the
// target; an existing target is first copied to its backup. On failure the
// target is as it was.
bool SaveEditorText(const std::string& fileName, const std::string& text, std::string& err,
                    bool crLf = false);

}  // namespace kx
