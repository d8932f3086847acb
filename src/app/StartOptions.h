#pragma once
// The command line of `kavrun`, read before anything else: --help and
// --version answer without a display, the lock or any file of the program.

#include <string>

namespace kvr {

struct StartOptions {
    enum class Action {
        Run,      // start the program
        Help,     // print the usage to standard output, exit 0
        Version,  // print the version to standard output, exit 0
        Refuse,   // print `error` and the usage to standard error, exit 2
    };
    Action action = Action::Run;
    std::string error;
};

StartOptions readStartOptions(int argc, const char* const* argv);

// The texts the actions print.
std::string startUsage();
std::string startVersion();

// What main() does for an action other than Run: prints, and gives the exit status.
int answerStartOptions(const StartOptions& options);

}  // namespace kvr
