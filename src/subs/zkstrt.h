// Start-up of a console program: run settings, temporary log, command line,
// basic options, and the echo of banner, release, folder, program, build and system.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Called first by every console program; an "E" status sends it to ZKSTOP.
void ZKSTRT(std::string_view banner, std::string_view years, bool notice, bool menu,
            std::string_view programName, int version, std::string& st);
void ECHPRV(std::string_view banner, std::string& st);
void ZKPNCD(std::string& st);
void ZKCCVER(std::string& text);
void ZKEOPSYS(std::string& st);

}  // namespace kx
