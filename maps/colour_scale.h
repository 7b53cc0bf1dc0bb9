// The colour ramp of the maps and the scales that place values on it. Plain
// doubles and RGB bytes: the map windows and the exported figures share it.
#pragma once

#include <string>
#include <vector>

struct Rgb {
    unsigned char r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// The colour ramps of the maps.
enum class Ramp {
    viridis,  // dark blue-violet through teal and green to yellow
    cividis,  // dark blue through grey to yellow, for every kind of colour vision
    classic   // green through yellow-orange to near white (the first ramp)
};
constexpr Ramp kDefaultRamp = Ramp::viridis;

// "viridis", "cividis", "classic"; false for any other text.
bool parseRamp(const std::string& text, Ramp& out);
const char* rampName(Ramp ramp);

// The classic ramp at t (0: green, 0.5: yellow-orange, 1: near white).
// t is clamped to 0 .. 1, so no value wraps around; a NaN gives the colour
// at 0.
Rgb rampColour(double t);
// The ramp at t, clamped as above. Viridis and cividis are smooth paths
// through their published key colours (at t = 0, 1/4, 1/2, 3/4, 1) in CIE
// L*a*b*, their lightness rising evenly from the first to the last: equal
// steps of t look like equal steps of colour, and no value range shows an
// edge that is not in the values.
Rgb rampColour(Ramp ramp, double t);
// The CIE L*a*b* lightness of an sRGB colour (D65 white).
double lightnessOf(const Rgb& c);

// The colour of cells that were not computed.
constexpr Rgb kNotComputedColour{160, 160, 160};

enum class ScaleKind {
    Full,        // smallest to largest value
    Percentile,  // 2nd to 98th percentile; values beyond at the ramp's ends
    Log          // logarithmic, from the smallest positive value to the largest
};

// "full", "percentile", "log"; false for any other text.
bool parseScaleKind(const std::string& text, ScaleKind& out);

struct ColourScale {
    ScaleKind kind = ScaleKind::Full;  // the scale in use (Log may fall back to Full)
    double low = 0.0, high = 0.0;      // the value range the ramp spans
    // Inverted: the largest value at the ramp's start (the bandwidth map,
    // where small bandwidths mark boundaries).
    bool inverted = false;
    Ramp ramp = kDefaultRamp;
    // What the reader of the map must know: values clamped at an end,
    // values a logarithmic scale cannot show, a fallback. Empty otherwise.
    std::string note;

    // The place of a value between low (0) and high (1), clamped; a
    // logarithmic scale puts non-positive values at 0. A range of a single
    // value puts everything at 0.5.
    double position(double value) const;
    // The value at a place between 0 and 1 (the inverse of position).
    double valueAt(double position) const;
    Rgb colour(double value) const;
    // The values of the legend's ticks, increasing, within low .. high.
    std::vector<double> ticks() const;
};

// The scale of a map's computed values (any order). No values: a range of
// 0 .. 0.
ColourScale makeColourScale(const std::vector<double>& values, ScaleKind kind, bool inverted,
                            Ramp ramp = kDefaultRamp);

// Tick values at "nice" steps (1, 2 or 5 times a power of ten) within
// low .. high, about `wanted` of them; {low} when low == high.
std::vector<double> niceTicks(double low, double high, int wanted);

// "full", "percentile", "log".
const char* scaleName(ScaleKind kind);
