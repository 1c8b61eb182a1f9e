// The command line of a console program, its temporary log and how the temporary
// log becomes the user's log, and the naming of full paths and work files.
#pragma once

#include <string>
#include <string_view>

namespace kx {

inline constexpr const char* kLogMarker = "$$$XYXYXY$$$";

// The program's arguments (argv[1..]); called by main before ZKSTRT.
void ZkSetArgs(int argc, const char* const* argv);

void ZKTLOG(std::string_view banner, std::string& st);
void ZKPCML(std::string_view programName, std::string& st);
void ZKTLG(bool tempLog, bool keep, std::string& st);
void ZKPLOG(int logUnit, std::string& st);
void ZKCML(std::string& cmdline, std::string& st);

void ZKTMN2(std::string_view suffix, std::string_view avoid, std::string& name, std::string& st);
void ZKTMPN(std::string_view suffix, std::string& name, std::string& st);
void ZKFLPN(std::string_view dir, std::string_view rel, std::string& full, std::string& st);

// The log header lines of a new log (time and date, banner, release).
void ZkWriteLogHeader(int unit, std::string_view banner, std::string& st);

}  // namespace kx
