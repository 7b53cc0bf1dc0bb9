// Number texts: the one place that reads them, for the project's settings
// and the command line's options alike.
#pragma once

#include <string>

// What a number text may hold besides decimal digits.
struct NumberSyntax {
    bool sign;          // a leading + or -
    bool fraction;      // a "." and digits after the whole part
    bool bareFraction;  // a fraction without a whole part (".5")
    bool exponent;      // e or E, an optional sign and digits, after the digits
    bool spaces;        // white space before and after
    bool emptyIsZero;   // an empty (or all white) text stands for 0
};

// A setting of the project read as a whole number: the integer conversion
// drops a fraction, so "5.7" is accepted (as 5).
constexpr NumberSyntax kSettingWhole{true, true, false, false, true, true};
// A setting read as a decimal number ("0.5", ".5", "1e-3").
constexpr NumberSyntax kSettingDecimal{true, true, true, true, true, true};
// A command-line option's whole number: digits only.
constexpr NumberSyntax kOptionWhole{false, false, false, false, false, false};
// A command-line option's decimal number: digits with an optional point.
constexpr NumberSyntax kOptionDecimal{false, true, true, false, false, false};

// Whether the whole text is a number of that syntax.
bool isNumberText(const std::string& text, const NumberSyntax& syntax);

// As atoi: leading white space, an optional sign, the decimal digits that
// follow; 0 without digits. Values beyond the int range are clamped.
int integerFromText(const std::string& text);
// As atof, with "." as the decimal point whatever the locale; 0.0 without
// a leading number.
double floatingFromText(const std::string& text);

// "H:MM:SS" of a number of seconds (rounded), "--:--:--" for a negative or
// unknown one or one of more than 99,999 hours: the elapsed and remaining
// times of a computation's progress line.
std::string clockText(double seconds);
