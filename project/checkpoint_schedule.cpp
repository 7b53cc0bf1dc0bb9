/*
 * Parses a checkpoint interval in seconds from text, and picks the default interval, which is the
 * environment's value when that parses and 30 seconds otherwise.
 */
#include "project/checkpoint_schedule.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kDefaultSeconds = 30.0;
constexpr double kLongestSeconds = 86400.0;

}  // namespace

bool readCheckpointSeconds(const std::string& text, double& seconds) {
    // The character scan rejects signs, exponents, spaces and words such as "inf", so strtod
    // always reads the whole text: "1e3" fails at 'e', and "." fails because it has no digit.
    if (text.empty() || text.size() > 32) return false;
    // Digits with at most one decimal point, nothing else.
    int points = 0, digits = 0;
    for (char c : text) {
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    if (points > 1 || digits == 0) return false;
    // strtod sets errno only on a range error, so it is cleared first.
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    if (errno != 0 || !std::isfinite(value) || value < 0.0 || value > kLongestSeconds)
        return false;
    seconds = value;
    return true;
}

double defaultCheckpointSeconds() {
    const char* text = std::getenv("TARNIVO_CHECKPOINT_SECONDS");
    double seconds = kDefaultSeconds;
    if (text != nullptr && readCheckpointSeconds(text, seconds)) return seconds;
    return kDefaultSeconds;
}
