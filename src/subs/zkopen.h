// Opening files by name for the console programs: asking for the name, opening
// with explanations of a failure, and the interactive front ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

// Longest file name that the openers take.
inline constexpr std::size_t kOpenNameMax = 512;

// Opens a named file; opened false with a blank status when the opening failed
// and the reason has been explained. Typewords: "header", "formatted", "unformatted", "print".
void OPSFPN(int unit, std::string_view name, std::string_view statusword,
            std::string_view typeword, int reclIn, int& reclOut, bool& opened, std::string& st);
void OPSEQ(int unit, std::string_view name, std::string_view statusword,
           std::string_view formword, int reclIn, int& reclOut, bool& opened, std::string& st);
// Asks for the name (or takes the given one) and opens the file, asking again
// on a failure in recovery mode. usedName receives the name as opened (at most
// usedNameMax characters) and namelen its length.
void OPSFL(int unit, bool nameGiven, std::string_view name, std::string_view statusword,
           std::string_view typeword, bool useSuffix, std::string_view suffix, bool useDefault,
           std::string_view defName, int reclIn, int& reclOut, std::string& usedName,
           std::size_t usedNameMax, int& namelen, bool essential, bool& opened, std::string& st);
void ZKDFNM(bool& again, std::string& st);
// The status of a run that cannot go on without the file its last open
// failed on: "E-File refused" for a file it may not use as asked, "E-WRITE
// ERROR" for a new file that could not be written (a full disk), else
// "E-Unexpected input in non-recovery mode".
std::string ZkNotOpenedStatus();
// " Because <why>." on the terminal and in the log, its first line unbroken
// however long (a file's name in it stays whole); a reason of several lines
// (commands to type) goes on after its first line whole, each line as it is,
// so that a command is never broken.
void ZkBecause(const std::string& why, std::string& st);
void OPFLPN(int unit, std::string_view name, std::string_view statusword, std::string_view form,
            bool& opened, std::string& st);
void OPFILE(int unit, std::string_view statusword, std::string_view typeword, std::string& name,
            bool& opened, std::string& st);
void OPAPPS(int unit, std::string_view statusword, std::string_view typeword,
            std::string_view suffix, std::string& name, bool& opened, std::string& st);
void OPNOFH(std::string_view name, int len, int iostat, std::string& st);

}  // namespace kx
