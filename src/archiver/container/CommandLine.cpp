/*
 * Turns one command line into a Command in two passes. The line is first cut into words, each
 * remembering whether it was quoted; then the first word picks the command kind, and the rest are
 * read from left to right as switch groups or paths. Switches write straight into the Command
 * being built, so a later one overrides an earlier one wherever it stands among the paths. The
 * first failure ends the parse with its text in the CommandLineError, and the half-filled Command
 * is dropped.
 */
#include "container/CommandLine.h"

#include <cctype>

namespace lzh {
namespace {

struct Word {
    // Holds the word without its quotes, which is why the flag below is needed: afterwards "-x1"
    // in quotes and a bare -x1 have the same text.
    std::string text;
    bool quoted = false;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends to words as it goes, so after a false return the vector may hold the words before the
// bad one.
bool splitWords(std::string_view line, std::vector<Word>& words, CommandLineError& error)
{
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        const std::size_t start = i;
        Word word;
        if (line[i] == '"') {
            word.quoted = true;
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                error.message = "unterminated quote in the command line";
                return false;
            }
            // May be empty: a pair of quotes with nothing between them still becomes a word, and
            // the caller decides whether an empty path is acceptable.
            word.text = line.substr(i + 1, close - i - 1);
            i = close + 1;
        }
        // After a closing quote this loop must find a blank or the end at once. An unquoted word
        // is gathered here byte by byte, so UTF-8 sequences pass through unchanged.
        while (i < line.size() && !isBlank(line[i])) {
            // A quote here, or text glued to a closing quote, would make the
            // word boundaries depend on how the reader pairs the quotes.
            if (word.quoted || line[i] == '"') {
                // Runs on to the next blank so that the message shows the whole run: for x"y z it
                // quotes x"y.
                std::size_t end = i;
                while (end < line.size() && !isBlank(line[end]))
                    ++end;
                error.message =
                    "double quote inside a word of the command line: " + std::string(line.substr(start, end - start));
                return false;
            }
            word.text += line[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
}

// May already have changed command when it returns false, so the caller must not use it then.
bool applySwitches(std::string_view group, Command& command, CommandLineError& error)
{
    // group is the word after its first "-"; further dashes ("--") are empty groups.
    for (std::size_t i = 0; i < group.size(); ++i) {
        // The cast matters: a UTF-8 byte above 127 can be a negative char, which tolower and
        // isdigit do not accept.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(group[i])));
        if (letter == '-')
            continue;
        // A switch takes at most one digit, and taking it moves i past it. In x1r0, x gets 1, the
        // loop goes on at r, and r gets 0; in x12 the 2 would be read as a switch letter and
        // refused.
        std::optional<int> digit;
        if (i + 1 < group.size() && std::isdigit(static_cast<unsigned char>(group[i + 1])))
            digit = group[++i] - '0';
        switch (letter) {
            case 'x':  // -x, -x1: folders; -x0: file names alone
                command.keepFolders = digit.value_or(1) != 0;
                break;
            case 'r':  // -r0: directory arguments as they stand; -r1, -r2: walk them
                command.recurse = digit.value_or(1) != 0;
                break;
            case 'o':  // method of new members
                // Unlike the other switches, this one has no default digit: a bare -o becomes -1
                // and is refused.
                switch (digit.value_or(-1)) {
                    case 0:
                        command.method = MemberMethod::Lh0;
                        break;
                    case 5:
                        command.method = MemberMethod::Lh5;
                        break;
                    case 6:
                        command.method = MemberMethod::Lh6;
                        break;
                    case 7:
                        command.method = MemberMethod::Lh7;
                        break;
                    default:
                        error.message = "unknown method switch -o" + (digit ? std::to_string(*digit) : std::string());
                        return false;
                }
                break;
            case 'z':  // -z, -z1: pack smaller, more slowly
                command.effort = digit.value_or(1) != 0 ? Effort::Best : Effort::Normal;
                break;
            case 'p':  // -p0: a bare name matches a file part too; -p, -p1: whole stored paths; -p2: taken literally
                switch (digit.value_or(1)) {
                    case 0:
                        command.nameMatch = NameMatch::FileParts;
                        break;
                    case 1:
                        command.nameMatch = NameMatch::WholePaths;
                        break;
                    case 2:
                        command.nameMatch = NameMatch::Literal;
                        break;
                    default:
                        // digit holds a value here, since a missing one counts as 1 and is handled
                        // above.
                        error.message = "unknown switch -p" + std::to_string(*digit);
                        return false;
                }
                break;
            case 'l':  // -l, -l1: "a" stores symbolic links as links; -l0: follows them
                command.storeLinks = digit.value_or(1) != 0;
                break;
            case 'n':  // -n, -n1: no progress window; the library never opens one
                break;
            default:
                error.message = std::string("unknown switch -") + group[i];
                return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Command> parseCommandLine(std::string_view line, CommandLineError& error)
{
    std::vector<Word> words;
    if (!splitWords(line, words, error))
        return std::nullopt;
    // A quoted word is a path, so it cannot serve as the command letter.
    if (words.empty() || words.front().quoted) {
        error.message = "no command";
        return std::nullopt;
    }
    Command command;
    const std::string& name = words.front().text;
    if (name.size() != 1) {
        error.message = "unknown command " + name;
        return std::nullopt;
    }
    switch (std::tolower(static_cast<unsigned char>(name[0]))) {
        case 'a':
            command.kind = CommandKind::Add;
            break;
        case 'e':
            command.kind = CommandKind::Extract;
            break;
        case 'x':
            command.kind = CommandKind::Extract;
            // Set before the switches are read, so a later -x0 still turns it off.
            command.keepFolders = true;
            break;
        case 'l':
        case 'v':
            command.kind = CommandKind::List;
            break;
        case 't':
            command.kind = CommandKind::Test;
            break;
        default:
            error.message = "unknown command " + name;
            return std::nullopt;
    }

    bool haveArchive = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const Word& word = words[i];
        // Testing quoted first lets a path begin with a dash. A lone dash passes an empty group,
        // which changes nothing.
        if (!word.quoted && !word.text.empty() && word.text[0] == '-') {
            if (!applySwitches(std::string_view(word.text).substr(1), command, error))
                return std::nullopt;
            continue;
        }
        CommandArgument argument{word.text};
        if (!haveArchive) {
            if (argument.path.empty()) {
                error.message = "empty archive name";
                return std::nullopt;
            }
            command.archive = argument.path;
            haveArchive = true;
        } else {
            // Empty paths are refused only for the archive; here they are passed on as given.
            command.arguments.push_back(std::move(argument));
        }
    }
    if (!haveArchive) {
        error.message = "no archive name";
        return std::nullopt;
    }
    return command;
}

}  // namespace lzh
