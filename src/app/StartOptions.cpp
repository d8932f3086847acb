/*
 * Reads the command line into a StartOptions and carries out the actions that end the program at
 * once. readStartOptions walks the arguments from left to right: help, version or the first
 * refusal ends the walk, while Qt's own options are skipped for QApplication to take.
 * answerStartOptions then prints what was decided and gives the exit status, so it runs after the
 * reading and needs no QApplication.
 */
#include "StartOptions.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace kvr {
namespace {

// Qt's own options, which QApplication takes out of the command line (a
// session manager restarts a program with -session); those in the first list
// take a value.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",       "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-display",      "-style",
    "-stylesheet",  "-geometry",           "-title",         "-qmljsdebugger"};
// These stand alone; one listed among the options with a value by mistake would swallow the
// argument after it.
constexpr std::array<std::string_view, 5> kQtFlags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view option)
{
    for (std::string_view entry : list)
        if (entry == option)
            return true;
    return false;
}

// Qt also takes "--platform" for "-platform" and "-platform=xcb".
std::string_view qtName(std::string_view argument)
{
    // One dash is dropped and the text cut at "=": "--platform=xcb" becomes "-platform=xcb", then
    // "-platform". Without "=", find() gives npos and substr() keeps the whole text.
    if (argument.starts_with("--"))
        argument.remove_prefix(1);
    return argument.substr(0, argument.find('='));
}

}  // namespace

StartOptions readStartOptions(int argc, const char* const* argv)
{
    StartOptions options;
    // argv[0] is the program's own name, so reading starts at 1.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            options.action = StartOptions::Action::Help;
            return options;
        }
        if (argument == "--version") {
            options.action = StartOptions::Action::Version;
            return options;
        }
        const std::string_view name = qtName(argument);
        if (contains(kQtOptionsWithValue, name)) {
            // A value after "=" is part of this argument, so the index stays. Otherwise ++i steps
            // over the value: for "kavrun -style fusion", i goes from 1 to 2 and the loop goes on
            // at 3. With "kavrun -style" alone, i becomes 2, which equals argc, and the option is
            // refused.
            if (argument.find('=') == std::string_view::npos && ++i >= argc) {
                options.action = StartOptions::Action::Refuse;
                options.error = "kavrun: option " + std::string(argument) + " needs a value";
                return options;
            }
            continue;
        }
        if (contains(kQtFlags, name))
            continue;
        options.action = StartOptions::Action::Refuse;
        // The leading dash only chooses the wording; an empty argument counts as unexpected.
        options.error = argument.starts_with("-") ? "kavrun: unknown option " + std::string(argument)
                                                  : "kavrun: unexpected argument " + std::string(argument);
        return options;
    }
    return options;
}

std::string startUsage()
{
    return "usage: kavrun [--help | --version]\n"
           "\n"
           "Kavrun keeps documents under a tree of named folders; checking files in\n"
           "packs them into a numbered LZH archive under a folder. It starts its window\n"
           "on the desktop's display and takes no arguments.\n"
           "\n"
           "  -h, --help   show this text and exit\n"
           "  --version    show the version and exit\n"
           "\n"
           "Qt's own options (-platform, -style, -session and the like) are passed to Qt.\n"
           "Its files: KVRFILE.INI, KVRTree.KVR and the archives in the program's\n"
           "directory, or in ~/.local/share/Kavrun/Kavrun when that cannot be written.\n"
           "The archives also open with kavrun-lha(1). See kavrun(1).\n";
}

std::string startVersion()
{
    return "kavrun " KAVRUN_VERSION "\n";
}

int answerStartOptions(const StartOptions& options)
{
    switch (options.action) {
        case StartOptions::Action::Help:
            std::fputs(startUsage().c_str(), stdout);
            // The text may still sit in stdio's buffer, so the flush is what shows a failed write,
            // such as on a full disk, in the exit status.
            return std::fflush(stdout) == 0 ? 0 : 1;
        case StartOptions::Action::Version:
            std::fputs(startVersion().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case StartOptions::Action::Refuse:
            std::fprintf(stderr, "%s\n%s", options.error.c_str(), startUsage().c_str());
            return 2;
        case StartOptions::Action::Run:
            break;
    }
    return 0;
}

}  // namespace kvr
