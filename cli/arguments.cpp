/*
 * Parses one command's arguments into an ordered list of (name, value) options and a list of
 * positional arguments. Each dash argument is checked against the value and flag option names the
 * command passes in. Afterwards has() reports whether a name occurred at all and value() returns
 * its last value. readSliceOption checks the "K/N" text of --slice.
 */
#include <algorithm>
#include <cstdlib>

#include "cli/cli.h"
#include "common/number_text.h"

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

bool Arguments::parse(const std::vector<std::string>& args,
                      const std::vector<std::string>& valueOptions,
                      const std::vector<std::string>& flagOptions, std::string& error) {
    bool optionsEnded = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // A lone "-", any text without a leading dash and everything after "--" are positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        const std::size_t equals = arg.find('=');
        // Only a long option splits at "=": "--threads=4" gives the name "--threads" and the value
        // "4", while "-x=1" stays whole and is looked up as it is.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        // Renaming "-h" lets each command list only "--help".
        if (name == "-h") name = "--help";
        if (contains(valueOptions, name)) {
            if (!hasValue) {
                if (k + 1 >= args.size()) {
                    error = "option " + name + " needs a value";
                    return false;
                }
                // The next argument is taken as the value even when it starts with a dash, so
                // "--output -x" gives "-x".
                value = args[++k];
            }
            options_.emplace_back(name, value);
        } else if (contains(flagOptions, name)) {
            if (hasValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            options_.emplace_back(name, std::string());
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    return true;
}

bool Arguments::has(const std::string& name) const {
    for (const auto& option : options_)
        if (option.first == name) return true;
    return false;
}

const std::string* Arguments::value(const std::string& name) const {
    const std::string* found = nullptr;
    // The whole list is scanned and the last match is kept, so a repeated option yields its last
    // value; for a flag the pointer is to an empty string.
    for (const auto& option : options_)
        if (option.first == name) found = &option.second;
    return found;
}

bool readSliceOption(const std::string& text, int& index, int& count) {
    const std::size_t slash = text.find('/');
    // Each side may be at most six characters, which keeps atoi within int range; in "2/8" the
    // slash is at 1 with one character after it.
    if (slash == std::string::npos || slash > 6 || text.size() - slash - 1 > 6) return false;
    const std::string k = text.substr(0, slash), n = text.substr(slash + 1);
    if (!isNumberText(k, kOptionWhole) || !isNumberText(n, kOptionWhole)) return false;
    index = std::atoi(k.c_str());
    count = std::atoi(n.c_str());
    // "0/4" and "5/4" fail here.
    return index >= 1 && count >= 1 && index <= count;
}
