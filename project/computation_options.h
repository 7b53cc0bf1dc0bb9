// The computation's options beyond the thirteen header lines: the random
// streams, the resampling and the search start. A project that names none
// of them (no record, or a record from before they existed) computes with
// the original method, as every earlier version did; a new project gets
// the recommended ones, and its computation record names them. Each has
// one name on the command line, in the record and in the desktop
// application's choices.
#pragma once

#include <string>
#include <vector>

#include "engine/computation.h"

struct ComputationOptions {
    // The values of a project that names no option: the original method.
    RandomStreams streams = RandomStreams::sequence;
    Resampling resampling = Resampling::geneCopies;
    SearchStart searchStart = SearchStart::previous;

    // Whether these are the values a project means by naming no option (a
    // record needs no word for them).
    bool isOriginal() const {
        return streams == RandomStreams::sequence && resampling == Resampling::geneCopies &&
               searchStart == SearchStart::previous;
    }
    bool operator==(const ComputationOptions& o) const {
        return streams == o.streams && resampling == o.resampling && searchStart == o.searchStart;
    }
    bool operator!=(const ComputationOptions& o) const { return !(*this == o); }
};

// The two ways a new project can compute.
enum class Method {
    // Whole individuals resampled, and the search one step below the
    // previous cell's bandwidth but never below the precision: the test
    // keeps its level with a heterozygote deficit, and the map has no
    // stripes of 0 and the precision. What every new project gets.
    recommended,
    // Gene copies resampled one by one, and the search one step below the
    // previous cell's bandwidth even down to 0: the method as it was first
    // published, to reproduce maps made with it.
    original,
};

// The options of a new project computed with `method` (one sequence of
// random numbers either way).
ComputationOptions methodOptions(Method method);
// The options every front end gives a new project and "Reset default
// settings" restores: methodOptions(Method::recommended).
ComputationOptions newProjectOptions();
// Which method the resampling and the search start are; false when they
// are neither (the random streams are not looked at).
bool methodOf(const ComputationOptions& options, Method& method);

// "recommended", "original".
std::string methodName(Method method);
bool methodFromName(const std::string& name, Method& method);
std::vector<std::string> methodNames();

// "sequence", "rows"; "gene-copies", "individuals"; "previous", "maximum",
// "below-previous".
std::string optionName(RandomStreams value);
std::string optionName(Resampling value);
std::string optionName(SearchStart value);
// The value of a name; false for any other text.
bool optionFromName(const std::string& name, RandomStreams& value);
bool optionFromName(const std::string& name, Resampling& value);
bool optionFromName(const std::string& name, SearchStart& value);
// Every name of an option, in the order of the enums' values (the
// original method's first).
std::vector<std::string> streamsNames();
std::vector<std::string> resamplingNames();
std::vector<std::string> searchStartNames();

// Copies the options into a computation's settings.
void applyOptions(const ComputationOptions& options, EngineSettings& settings);
