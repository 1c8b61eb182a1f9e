// The decimal separator in force: the locale's, or "." when ForceDecimalPoint is on,
// and the small conversions between a decimal comma and the point of the data files.
#pragma once

#include <string>

namespace kx {

// Start-up: stores the locale's separator (from LC_ALL / LC_NUMERIC / LANG, without
// touching the process's C locale) and forces "." when ForceDecimalPoint is on. Runs by
// itself on first use of anything below; calling it again repeats it.
void InitCommaPnt();
// The same with a given locale separator instead of the environment's.
void InitCommaPntWith(char localeSeparator);

// The locale's separator as found at start, kept so that forcing can be undone.
char LocaleDecimalSeparator();
// The separator in force for every conversion of reals to text and back.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

bool GetForceDecimalPoint();
void SetForceDecimalPoint(bool value);

// Under a decimal comma, the first "." becomes ","; otherwise the text is unchanged.
std::string PointToComma(const std::string& text);
// Under a decimal comma, the first "," becomes "."; otherwise the text is unchanged.
std::string CommaToPoint(const std::string& text);
// Under a decimal point, every "," (thousands separators) is removed.
std::string StripCommas(const std::string& text);

// The decimal separator of the user's locale as the environment names it; "." when
// the locale is unknown or its separator is not one byte.
char ReadLocaleDecimalSeparator();

}  // namespace kx
