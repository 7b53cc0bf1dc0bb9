#include "project/computation_options.h"

std::string optionName(RandomStreams value) {
    return value == RandomStreams::rows ? "rows" : "sequence";
}
std::string optionName(Resampling value) {
    return value == Resampling::individuals ? "individuals" : "gene-copies";
}
std::string optionName(SearchStart value) {
    return value == SearchStart::maximum ? "maximum" : "previous";
}

namespace {

template <class T>
bool fromName(const std::string& name, T first, T second, T& value) {
    if (name == optionName(first)) {
        value = first;
        return true;
    }
    if (name == optionName(second)) {
        value = second;
        return true;
    }
    return false;
}

}  // namespace

bool optionFromName(const std::string& name, RandomStreams& value) {
    return fromName(name, RandomStreams::sequence, RandomStreams::rows, value);
}
bool optionFromName(const std::string& name, Resampling& value) {
    return fromName(name, Resampling::geneCopies, Resampling::individuals, value);
}
bool optionFromName(const std::string& name, SearchStart& value) {
    return fromName(name, SearchStart::previous, SearchStart::maximum, value);
}

std::vector<std::string> streamsNames() {
    return {optionName(RandomStreams::sequence), optionName(RandomStreams::rows)};
}
std::vector<std::string> resamplingNames() {
    return {optionName(Resampling::geneCopies), optionName(Resampling::individuals)};
}
std::vector<std::string> searchStartNames() {
    return {optionName(SearchStart::previous), optionName(SearchStart::maximum)};
}

void applyOptions(const ComputationOptions& options, EngineSettings& settings) {
    settings.streams = options.streams;
    settings.resampling = options.resampling;
    settings.searchStart = options.searchStart;
}
