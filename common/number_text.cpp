/*
 * Checks and converts number texts by hand. isNumberText walks optional spaces, one number shaped
 * by the NumberSyntax flags, and trailing spaces; the whole text must be used. integerFromText
 * clamps to the int range, and floatingFromText reads with a fixed C locale, so results do not
 * depend on the process locale. clockText formats a duration as hours, minutes and seconds.
 */
#include "common/number_text.h"

#include <locale.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one number of the syntax from pos; false when there is none.
bool scanNumber(const std::string& t, std::size_t& pos, const NumberSyntax& syntax) {
    if (syntax.sign && pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    std::size_t wholeDigits = 0;
    while (pos < t.size() && isDigit(t[pos])) {
        ++pos;
        ++wholeDigits;
    }
    // Without bareFraction a number must start with a digit, so ".5" fails under kSettingWhole.
    if (wholeDigits == 0 && !syntax.bareFraction) return false;
    std::size_t fractionDigits = 0;
    if (syntax.fraction && pos < t.size() && t[pos] == '.') {
        ++pos;
        while (pos < t.size() && isDigit(t[pos])) {
            ++pos;
            ++fractionDigits;
        }
    }
    // A lone sign or a lone "." has no digits and is refused.
    if (wholeDigits + fractionDigits == 0) return false;
    if (syntax.exponent && pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
        std::size_t p = pos + 1;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
        const std::size_t digits = p;
        while (p < t.size() && isDigit(t[p])) ++p;
        // An "e" with no digits after it is not consumed. For "1e" the "e" stays unread, and
        // isNumberText's whole-text test then fails.
        if (p > digits) pos = p;
    }
    return true;
}

}  // namespace

bool isNumberText(const std::string& text, const NumberSyntax& syntax) {
    std::size_t pos = 0;
    if (syntax.spaces)
        while (pos < text.size() && isSpace(text[pos])) ++pos;
    // Also reached when spaces are allowed and the text holds only white space.
    if (pos == text.size()) return syntax.emptyIsZero;
    if (!scanNumber(text, pos, syntax)) return false;
    if (syntax.spaces)
        while (pos < text.size() && isSpace(text[pos])) ++pos;
    return pos == text.size();
}

int integerFromText(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        // Growth stops once the value passes INT_MAX + 1, so a long string of digits cannot
        // overflow the long long; the remaining digits are still skipped. INT_MAX + 1 is allowed
        // so that "-2147483648" gives INT_MIN.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double floatingFromText(const std::string& text) {
    // The C locale is created once, on first use, and kept.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // Up to the first NUL, as the C conversion sees the text.
    return strtod_l(text.c_str(), nullptr, cLocale);
}

std::string clockText(double seconds) {
    // The negated test also turns NaN into dashes. Example: 3661.4 s rounds to 3661 and prints
    // 1:01:01.
    if (!(seconds >= 0) || seconds > 359999999) return "--:--:--";
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}
