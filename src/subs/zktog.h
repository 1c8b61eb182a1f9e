// Message formatter ZKTOG with its wrappers, and the line writers under it.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Raw line writer: never fails. dest 't' terminal/log, 'f' unit, 'u' unit or 't' for 0;
// space 'x' one leading blank, 'a' as is.
void ZKTOWE(char dest, int unit, char space, std::string_view line);
// Checked line writer used by the formatter ('b' also writes to both).
void ZKTOW(char dest, int unit, char space, std::string_view line, std::string& st);
void ZKWIDE(int unit, int& width, std::string& st);

// Formats and writes one message of up to three pieces ("\x" for an absent piece).
void ZKTOG(char dest, int unit, std::string_view msg1, std::string_view msg2,
           std::string_view msg3, std::string_view t1, std::string_view t2, std::string_view t3,
           int i1, int i2, float r1, float r2, std::string& st);
void ZKTO(std::string_view msg, std::string& st);
void ZKTO1(std::string_view msg, std::string_view t1, int i1, std::string& st);
void ZKTO2(std::string_view msg1, std::string_view msg2, std::string_view t1, std::string_view t2,
           int i1, int i2, std::string& st);
void ZKTO2R(std::string_view msg1, std::string_view msg2, std::string_view t1,
            std::string_view t2, float r1, float r2, std::string& st);
void ZKTOL(std::string_view name, bool flag, std::string& st);

// Decimal text of n >= 0 at the start of text (text.size() is the room; the rest
// is blank); len receives the number of digits.
void ZKPITC(int n, std::string& text, int& len, std::string& st);
// Signed form of ZKPITC.
void ZKAITC(int n, std::string& text, int& len, std::string& st);
// Text of %r as the formatter shows it (before stripping); empty on failure.
std::string ZkRealText(float r);

}  // namespace kx
