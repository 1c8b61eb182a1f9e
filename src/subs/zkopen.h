// Opening files by name for the console programs: asking for the name, opening
// with explanations of a failure, and the interactive front ends.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Typewords: "header", "formatted", "unformatted", "print".
void OPSFPN(int unit, std::string_view name, std::string_view statusword,
            std::string_view typeword, int reclIn, int& reclOut, bool& opened, std::string& st);
void OPSEQ(int unit, std::string_view name, std::string_view statusword,
           std::string_view formword, int reclIn, int& reclOut, bool& opened, std::string& st);
void OPSFL(int unit, bool nameGiven, std::string_view name, std::string_view statusword,
           std::string_view typeword, bool useSuffix, std::string_view suffix, bool useDefault,
           std::string_view defName, int reclIn, int& reclOut, std::string& usedName,
           bool essential, bool& opened, std::string& st);
void ZKDFNM(bool& again, std::string& st);
void OPFLPN(int unit, std::string_view name, std::string_view statusword, std::string_view form,
            bool& opened, std::string& st);
void OPFILE(int unit, std::string_view statusword, std::string_view typeword, std::string& name,
            bool& opened, std::string& st);
void OPAPPS(int unit, std::string_view statusword, std::string_view typeword,
            std::string_view suffix, std::string& name, bool& opened, std::string& st);
void OPNOFH(std::string_view name, int len, int iostat, std::string& st);

}  // namespace kx
