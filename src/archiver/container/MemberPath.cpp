#include "container/MemberPath.h"

#include "Cp932.h"

#include <cctype>

namespace lzh {
namespace {

// Bytes of the code page 932 character that starts at text[at]: two for a lead
// byte followed by its trail byte, one otherwise. "?" stands for one character
// and "*" resumes only at character starts, so a trail byte (which may be "\"
// or a letter) is never matched on its own.
std::size_t characterLength(std::string_view text, std::size_t at)
{
    return kvr::cp932::isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

bool sameCharacter(std::string_view text, std::size_t t, std::string_view pattern, std::size_t p, std::size_t length)
{
    return p + length <= pattern.size() && text.substr(t, length) == pattern.substr(p, length) &&
           characterLength(pattern, p) == length;
}

bool globMatch(std::string_view text, std::string_view pattern)
{
    // Iterative match with one backtrack point for the last "*".
    std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        const std::size_t length = characterLength(text, t);
        if (p < pattern.size() && pattern[p] == '?') {
            t += length;
            ++p;
        } else if (p < pattern.size() && pattern[p] != '*' && sameCharacter(text, t, pattern, p, length)) {
            t += length;
            p += length;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starT += characterLength(text, starT);
            t = starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

PathVerdict checkMemberPath(const MemberHeader& member, std::vector<std::string>& components)
{
    components.clear();
    if (member.absolute)
        return PathVerdict::Absolute;
    for (std::size_t i = 0; i < member.components.size(); ++i) {
        const std::string& part = member.components[i];
        if (part == "..")
            return PathVerdict::ParentReference;
        if (part.find('\0') != std::string::npos)
            return PathVerdict::BadCharacter;
        if (i == 0 && part.size() >= 2 && part[1] == ':' && std::isalpha(static_cast<unsigned char>(part[0])))
            return PathVerdict::DriveLetter;
        components.push_back(kvr::cp932::toUtf8(part));
    }
    if (components.empty())
        return PathVerdict::Empty;
    return PathVerdict::Ok;
}

const char* verdictText(PathVerdict verdict)
{
    switch (verdict) {
    case PathVerdict::Ok: return "ok";
    case PathVerdict::Absolute: return "absolute path refused";
    case PathVerdict::DriveLetter: return "drive letter refused";
    case PathVerdict::ParentReference: return "\"..\" in the path refused";
    case PathVerdict::BadCharacter: return "NUL byte in the name refused";
    case PathVerdict::Empty: return "empty name refused";
    }
    return "refused";
}

bool linkStaysInside(const std::vector<std::string>& linkFolder, std::string_view target)
{
    if (target.empty() || target.front() == '/')
        return false;
    std::size_t depth = linkFolder.size();
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos)
            end = target.size();
        const std::string_view part = target.substr(start, end - start);
        if (part == "..") {
            if (depth == 0)
                return false;
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

bool matchesPattern(std::string_view name, std::string_view pattern)
{
    if (pattern.empty() || pattern == "*" || pattern == "*.*")
        return true;
    if (globMatch(name, pattern))
        return true;
    if (pattern.find('/') == std::string_view::npos) {
        std::string_view file = name;
        if (!file.empty() && file.back() == '/')
            file.remove_suffix(1);
        const auto slash = file.rfind('/');
        if (slash != std::string_view::npos)
            file.remove_prefix(slash + 1);
        return globMatch(file, pattern);
    }
    return false;
}

}  // namespace lzh
