// Date and time texts and the elapsed time of a console run.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// "dd-MON-yyyy".
void ZKDATE(std::string& date, std::string& st);
void ZKCMN(std::string_view abbreviation, int& number, bool& found);
// "hh:mm:ss".
void ZKTIME(std::string& time8);
void ZKMNTH(std::string_view mm, std::string& mon, std::string& st);
// "at hh:mm:ss on dd-MON-yyyy" in a text of room characters (at least 40).
void ZKTDC(std::string& tmdate, std::string& st, std::size_t room = 40);

void ZKIELAPS(int& year, int& dayno, int& secs, std::string& st);
void ZKRELAPS(std::string_view label, int year, int dayno, int secs, std::string& st);

// Seconds between two (year, day of year, second of day) times on the real calendar.
long long ZkElapsedSeconds(int y0, int d0, int s0, int y1, int d1, int s1);
// The elapsed-time text of ZKRELAPS for e seconds.
std::string ZkElapsedText(long long e);

}  // namespace kx
