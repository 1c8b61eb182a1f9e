/*
 * Makes date and time texts from the local clock and works out elapsed time from them. ZKDATE and
 * ZKTIME build the texts, ZKIELAPS cuts them up again into year, day of year and second of day,
 * and ZKRELAPS compares an earlier triple of this kind with the present one. An unreadable clock
 * shows as question marks or -1, not as an error. ZKDATE and ZKIELAPS are tolerant when st already
 * holds an error or ZKISTP() is true: problems on the way then leave st as it is.
 */
#include "subs/zktime.h"

#include <cstdio>
#include <ctime>

#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool Now(std::tm& out) {
  std::time_t t = std::time(nullptr);
  return t != static_cast<std::time_t>(-1) && localtime_r(&t, &out) != nullptr;
}

// Days since 1970-01-01 of a civil date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March here, so January and February belong to the year before and a
  // leap day comes last.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

void ZKMNTH(std::string_view mm, std::string& mon, std::string& st) {
  mon = "???";
  if (mm.size() == 2 && ZKISDG(mm[0]) && ZKISDG(mm[1])) {
    int m = (mm[0] - '0') * 10 + (mm[1] - '0');
    if (m >= 1 && m <= 12) {
      mon = kMonths[m - 1];
      return;
    }
  }
  if (ZkIsErr(st)) return;
  ZkStopWith("ZKMNTH", "E-Unexpected MM", true, st);
}

void ZKDATE(std::string& date, std::string& st) {
  bool tolerant = ZkIsErr(st) || ZKISTP();
  date = "?\?-?\?\?-?\?\?\?";
  std::tm tm{};
  if (!Now(tm)) return;
  char ymd[48];
  std::snprintf(ymd, sizeof ymd, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::string mon;
  std::string s2 = tolerant ? std::string() : st;
  ZKMNTH(std::string_view(ymd + 4, 2), mon, s2);
  if (ZkIsErr(s2) && !tolerant) {
    st = s2;
    PERET("ZKDATE");
    return;
  }
  // The digits are cut at 4 and 6: "20240305" becomes "05-MAR-2024".
  std::string d = std::string(ymd + 6, 2) + "-" + mon + "-" + std::string(ymd, 4);
  if (d[0] == ' ') d[0] = '0';
  if (d[7] == ' ') d[7] = '0';
  std::string s3;
  TBTRCS(d, "UPPER", 11, s3);
  date = d;
}

// Matches upper case only. When nothing matches, number keeps its old value, so callers must look
// at found.
void ZKCMN(std::string_view abbreviation, int& number, bool& found) {
  found = false;
  for (int i = 0; i < 12; ++i) {
    if (abbreviation == kMonths[i]) {
      number = i + 1;
      found = true;
      return;
    }
  }
}

void ZKTIME(std::string& time8) {
  time8 = "??:??:??";
  std::tm tm{};
  if (!Now(tm)) return;
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  time8 = b;
}

void ZKTDC(std::string& tmdate, std::string& st, std::size_t room) {
  bool tolerant = ZkIsErr(st) || ZKISTP();
  std::string date, time;
  std::string s2;
  ZKDATE(date, s2);
  if (ZkIsErr(s2) && !tolerant) {
    st = s2;
    PERET("ZKTDC ");
    return;
  }
  ZKTIME(time);
  // The finished text has 3 + 8 + 4 + 11 = 26 characters, yet 40 are demanded. With less room
  // tmdate is left unchanged and st gets an error, even in tolerant mode.
  if (room >= 40) {
    tmdate = "at " + time + " on " + date;
    return;
  }
  ZKPGER();
  st = (room >= 26 || tolerant) ? "E-LEN(TMDATE) problem" : "E-TMDATE too short";
  PERETM("ZKTDC ", st);
}

void ZKIELAPS(int& year, int& dayno, int& secs, std::string& st) {
  year = dayno = secs = -1;
  bool tolerant = ZkIsErr(st) || ZKISTP();
  std::string date, time;
  std::string s2;
  ZKDATE(date, s2);
  ZKTIME(time);
  if (date.size() != 11 || date[0] == '?' || time[0] == '?') return;
  int before = 0;
  int m = 0;
  bool found = false;
  ZKCMN(date.substr(3, 3), m, found);
  int y = 0, d = 0;
  bool ok1 = false, ok2 = false;
  ZKCTIP(date.substr(7, 4), ok1, y, s2);
  ZKCTIP(date.substr(0, 2), ok2, d, s2);
  if (!ok1 || !ok2) {
    if (tolerant) return;
    st = "E-Conversion error";
    PERET("ZKIELAPS");
    return;
  }
  if (found) {
    // Day 0 asks for the count up to the start of the month, and d is added below. In tolerant
    // mode an unknown month leaves before at 0.
    before = ZKDNO(m, 0, y);
  } else if (!tolerant) {
    ZkStopWith("ZKIELAPS", "E-Unexpected Month: " + date.substr(3, 3), true, st);
    return;
  }
  // The digits sit at fixed places of "hh:mm:ss": 10:02:30 gives 36000 + 120 + 30 = 36150 seconds.
  int hh = (time[0] - '0') * 10 + (time[1] - '0');
  int mi = (time[3] - '0') * 10 + (time[4] - '0');
  int ss = (time[6] - '0') * 10 + (time[7] - '0');
  year = y;
  dayno = before + d;
  secs = hh * 3600 + mi * 60 + ss;
}

// Both times become seconds since 1970 first, so a change of year needs no special case: from day
// 365 of 2023 at second 86390 to day 1 of 2024 at second 10 is 20. The result is negative if the
// second time is the earlier one.
long long ZkElapsedSeconds(int y0, int d0, int s0, int y1, int d1, int s1) {
  long long a = (DaysFromCivil(y0, 1, 1) + d0 - 1) * 86400LL + s0;
  long long b = (DaysFromCivil(y1, 1, 1) + d1 - 1) * 86400LL + s1;
  return b - a;
}

std::string ZkElapsedText(long long e) {
  if (e < 1) return "less than one second.";
  long long days = e / 86400, rest = e % 86400;
  long long hours = rest / 3600, minutes = (rest % 3600) / 60, seconds = rest % 60;
  std::string t;
  char b[64];
  if (days >= 1) {
    std::snprintf(b, sizeof b, "%4lld days, ", days);
    t += b;
  }
  if (hours >= 1) {
    std::snprintf(b, sizeof b, "%2lld hours, ", hours);
    t += b;
  }
  if (minutes >= 1) {
    std::snprintf(b, sizeof b, "%2lld minutes, ", minutes);
    t += b;
  }
  if (seconds >= 1) {
    std::snprintf(b, sizeof b, "%2lld seconds.", seconds);
    t += b;
  }
  return t;
}

void ZKRELAPS(std::string_view label, int year, int dayno, int secs, std::string& st) {
  bool clearOnEntry = !ZkIsErr(st) && !ZKISTP();
  // An error already in st is handed to ZKIELAPS and makes it tolerant. Only a call that began
  // without one passes a new failure back through st.
  std::string s2 = clearOnEntry ? std::string() : st;
  int y = -1, d = -1, s = -1;
  ZKIELAPS(y, d, s, s2);
  if (ZkIsErr(s2) && clearOnEntry) {
    st = s2;
    PERET("ZKRELAPS2");
    return;
  }
  // A negative year marks a time that could not be read; the elapsed time then counts as 0 and
  // prints as "less than one second."
  long long e = (y < 0 || year < 0) ? 0 : ZkElapsedSeconds(year, dayno, secs, y, d, s);
  std::string text = ZkElapsedText(e);
  std::string lab = ZkTrim(label);
  // 78 leaves room for the blank between the two texts and the one that 'x' puts in front, 80
  // columns in all. Longer pairs take two lines.
  if (text.size() + lab.size() > 78) {
    ZKTOWE('t', 0, 'x', lab);
    ZKTOWE('t', 0, 'x', "  " + text);
  } else {
    ZKTOWE('t', 0, 'x', lab + " " + text);
  }
}

}  // namespace kx
