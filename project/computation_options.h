// The computation's options beyond the thirteen header lines: the random
// streams, the resampling and the search start. Their defaults compute as
// every earlier version did; a project keeps the others in its computation
// record. Each has one name on the command line, in the record and in the
// desktop application's choices.
#pragma once

#include <string>
#include <vector>

#include "engine/computation.h"

struct ComputationOptions {
    RandomStreams streams = RandomStreams::sequence;
    Resampling resampling = Resampling::geneCopies;
    SearchStart searchStart = SearchStart::previous;

    bool isDefault() const {
        return streams == RandomStreams::sequence && resampling == Resampling::geneCopies &&
               searchStart == SearchStart::previous;
    }
    bool operator==(const ComputationOptions& o) const {
        return streams == o.streams && resampling == o.resampling && searchStart == o.searchStart;
    }
    bool operator!=(const ComputationOptions& o) const { return !(*this == o); }
};

// "sequence", "rows"; "gene-copies", "individuals"; "previous", "maximum".
std::string optionName(RandomStreams value);
std::string optionName(Resampling value);
std::string optionName(SearchStart value);
// The value of a name; false for any other text.
bool optionFromName(const std::string& name, RandomStreams& value);
bool optionFromName(const std::string& name, Resampling& value);
bool optionFromName(const std::string& name, SearchStart& value);
// Every name of an option, in the order above (the first the default).
std::vector<std::string> streamsNames();
std::vector<std::string> resamplingNames();
std::vector<std::string> searchStartNames();

// Copies the options into a computation's settings.
void applyOptions(const ComputationOptions& options, EngineSettings& settings);
