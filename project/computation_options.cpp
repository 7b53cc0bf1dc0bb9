/*
 * Converts the computation's option enums to and from their command-line names and lists those
 * names. A method is a preset of resampling and search start: methodOptions builds it, methodOf
 * recognises it in given options, and applyOptions copies all three options into the engine's
 * settings.
 */
#include "project/computation_options.h"

#include <initializer_list>

std::string optionName(RandomStreams value) {
    return value == RandomStreams::rows ? "rows" : "sequence";
}
std::string optionName(Resampling value) {
    return value == Resampling::individuals ? "individuals" : "gene-copies";
}
// The previous case breaks to the final return, so every path returns a name.
std::string optionName(SearchStart value) {
    switch (value) {
        case SearchStart::maximum:
            return "maximum";
        case SearchStart::belowPrevious:
            return "below-previous";
        case SearchStart::previous:
            break;
    }
    return "previous";
}

namespace {

// Looks up the value whose optionName equals name; value is left unchanged when none does.
template <class T>
bool fromName(const std::string& name, std::initializer_list<T> values, T& value) {
    for (T candidate : values) {
        if (name == optionName(candidate)) {
            value = candidate;
            return true;
        }
    }
    return false;
}

template <class T>
std::vector<std::string> namesOf(std::initializer_list<T> values) {
    std::vector<std::string> names;
    for (T value : values) names.push_back(optionName(value));
    return names;
}

// The order of these lists sets the order of the names that the *Names functions return.
const std::initializer_list<RandomStreams> kStreams = {RandomStreams::sequence,
                                                       RandomStreams::rows};
const std::initializer_list<Resampling> kResampling = {Resampling::geneCopies,
                                                       Resampling::individuals};
const std::initializer_list<SearchStart> kSearchStart = {
    SearchStart::previous, SearchStart::maximum, SearchStart::belowPrevious};

}  // namespace

bool optionFromName(const std::string& name, RandomStreams& value) {
    return fromName(name, kStreams, value);
}
bool optionFromName(const std::string& name, Resampling& value) {
    return fromName(name, kResampling, value);
}
bool optionFromName(const std::string& name, SearchStart& value) {
    return fromName(name, kSearchStart, value);
}

std::vector<std::string> streamsNames() { return namesOf(kStreams); }
std::vector<std::string> resamplingNames() { return namesOf(kResampling); }
std::vector<std::string> searchStartNames() { return namesOf(kSearchStart); }

// Original keeps the default-constructed options; recommended changes only resampling and search
// start, never streams.
ComputationOptions methodOptions(Method method) {
    ComputationOptions options;
    if (method == Method::recommended) {
        options.resampling = Resampling::individuals;
        options.searchStart = SearchStart::belowPrevious;
    }
    return options;
}

ComputationOptions newProjectOptions() { return methodOptions(Method::recommended); }

// Only resampling and searchStart are compared, and streams is ignored, so a mix such as
// individuals with previous matches neither method and returns false.
bool methodOf(const ComputationOptions& options, Method& method) {
    for (Method candidate : {Method::recommended, Method::original}) {
        const ComputationOptions values = methodOptions(candidate);
        if (options.resampling == values.resampling && options.searchStart == values.searchStart) {
            method = candidate;
            return true;
        }
    }
    return false;
}

std::string methodName(Method method) {
    return method == Method::original ? "original" : "recommended";
}

bool methodFromName(const std::string& name, Method& method) {
    for (Method candidate : {Method::recommended, Method::original}) {
        if (name == methodName(candidate)) {
            method = candidate;
            return true;
        }
    }
    return false;
}

std::vector<std::string> methodNames() {
    return {methodName(Method::recommended), methodName(Method::original)};
}

// Streams is copied too, although no method sets it.
void applyOptions(const ComputationOptions& options, EngineSettings& settings) {
    settings.streams = options.streams;
    settings.resampling = options.resampling;
    settings.searchStart = options.searchStart;
}
