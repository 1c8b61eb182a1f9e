/*
 * Holds one process-wide pair of characters, the locale's decimal separator and the one in force,
 * and converts number text by the second. Access goes through Started, which initialises the pair
 * on first use. SetForceDecimalPoint only stores the switch; the separator in force follows when
 * InitCommaPnt runs again.
 */
#include "hardata/commapnt.h"

#include "hardata/zkregkey.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace kx {

namespace {

struct SeparatorState {
    bool started = false;
    char locale = '.';
    char inForce = '.';
};

SeparatorState& State() {
    static SeparatorState s;
    return s;
}

SeparatorState& Started() {
    SeparatorState& s = State();
    if (!s.started) InitCommaPnt();
    return s;
}

}  // namespace

char ReadLocaleDecimalSeparator() {
    // newlocale reads LC_ALL, LC_NUMERIC and LANG itself and leaves the global locale alone
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return '.';
    char sep = '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // The result is a single char, so a longer separator leaves the point in place. It is copied
    // before freelocale, as radix may point into the locale's data.
    if (radix && std::strlen(radix) == 1) sep = radix[0];
    freelocale(loc);
    return sep;
}

void InitCommaPnt() { InitCommaPntWith(ReadLocaleDecimalSeparator()); }

void InitCommaPntWith(char localeSeparator) {
    SeparatorState& s = State();
    s.started = true;
    s.locale = localeSeparator;
    s.inForce = localeSeparator;
    if (GetForceDecimalPoint()) s.inForce = '.';
}

char LocaleDecimalSeparator() { return Started().locale; }

char DecimalSeparator() { return Started().inForce; }

// Going through Started first means a later first use cannot initialise over the value set here.
void SetDecimalSeparator(char separator) { Started().inForce = separator; }

bool GetForceDecimalPoint() { return GetRegSwitch("ForceDecimalPoint", false); }

void SetForceDecimalPoint(bool value) { SetRegSwitch("ForceDecimalPoint", value); }

std::string PointToComma(const std::string& text) {
    std::string out = text;
    if (DecimalSeparator() == ',') {
        size_t p = out.find('.');
        if (p != std::string::npos) out[p] = ',';
    }
    return out;
}

std::string CommaToPoint(const std::string& text) {
    std::string out = text;
    if (DecimalSeparator() == ',') {
        size_t p = out.find(',');
        if (p != std::string::npos) out[p] = '.';
    }
    return out;
}

std::string StripCommas(const std::string& text) {
    if (DecimalSeparator() != '.') return text;
    std::string out;
    out.reserve(text.size());
    // With a point in force "1,234.5" becomes "1234.5".
    for (char c : text)
        if (c != ',') out += c;
    return out;
}

}  // namespace kx
