// tarnivo-cli: the commands and what they share.
#pragma once

#include <string>
#include <vector>

enum ExitStatus { kExitOk = 0, kExitBadInput = 1, kExitUsage = 2, kExitInterrupted = 130 };

// Command-line arguments of one command: "--name value", "--name=value",
// flags, and positional arguments. A "--" ends the options.
class Arguments {
public:
    // valueOptions take a value, flagOptions do not; anything else starting
    // with "-" is an error.
    bool parse(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flagOptions, std::string& error);
    bool has(const std::string& name) const;
    // The value of the last occurrence of a value option.
    const std::string* value(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }

private:
    std::vector<std::pair<std::string, std::string>> options_;
    std::vector<std::string> positional_;
};

int runCheck(const std::vector<std::string>& args);
int runNew(const std::vector<std::string>& args);
int runCompute(const std::vector<std::string>& args);
int runMerge(const std::vector<std::string>& args);
int runNull(const std::vector<std::string>& args);
int runImport(const std::vector<std::string>& args);
int runExport(const std::vector<std::string>& args);
int runReport(const std::vector<std::string>& args);
// "--mask distance D" and "--mask hull M" joined into one value.
std::vector<std::string> joinMaskDistance(const std::vector<std::string>& args);

struct GenotypeCheck;
struct GenotypeData;
// Checks and reads a genotype file; on failure prints the reason on stderr.
bool loadGenotypes(const std::string& path, GenotypeCheck& check, GenotypeData& data);

// "K/N" with 1 <= K <= N (the --slice option).
bool readSliceOption(const std::string& text, int& index, int& count);

// "tarnivo-cli COMMAND: message" and a hint to --help on stderr; returns kExitUsage.
int usageError(const std::string& command, const std::string& message);
