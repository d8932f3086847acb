#include "container/MemberPath.h"

#include "Cp932.h"

#include <cctype>
#include <optional>

namespace lzh {
namespace {

// Longer stored names are refused: no LHA program writes them (Windows paths
// end at 260 characters), and keeping them whole would let every header of a
// large archive cost kilobytes of folder names.
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kDisplayedBytes = 512;

constexpr bool isSeparatorByte(unsigned char byte)
{
    return byte == '/' || byte == '\\' || byte == 0xFF;
}

// Bytes of the code page 932 character that starts at text[at]: two for a lead
// byte followed by a valid trail byte, one otherwise (as names are split). "?" stands for one character
// and "*" resumes only at character starts, so a trail byte (which may be "\"
// or a letter) is never matched on its own.
std::size_t characterLength(std::string_view text, std::size_t at)
{
    return kvr::cp932::isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size()
            && isTrailByte(static_cast<unsigned char>(text[at + 1]))
        ? 2
        : 1;
}

bool sameCharacter(std::string_view text, std::size_t t, std::string_view pattern, std::size_t p, std::size_t length)
{
    return p + length <= pattern.size() && text.substr(t, length) == pattern.substr(p, length)
        && characterLength(pattern, p) == length;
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

bool hasControlCharacter(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (controlCharacterAt(utf8, i) > 0)
            return true;
    return false;
}

PathVerdict checkComponent(const std::string& part)
{
    if (part.empty() || part == ".")
        return PathVerdict::EmptyComponent;
    if (part == "..")
        return PathVerdict::ParentReference;
    if (hasControlCharacter(part))
        return PathVerdict::BadCharacter;
    // An unassigned pair can decode as a replacement character followed by its
    // second byte on its own, which may be "\\".
    if (part.find_first_of("/\\") != std::string::npos)
        return PathVerdict::SeparatorInName;
    return PathVerdict::Ok;
}

}  // namespace

StoredName decodeStoredName(std::string_view directory, std::string_view fileName, bool mayBeLink)
{
    StoredName name;
    fileName = fileName.substr(0, fileName.find('\0'));
    std::string full(directory);
    if (!full.empty() && !isSeparatorByte(static_cast<unsigned char>(full.back())))
        full += '\xFF';
    full += fileName;
    bool tooLong = false;
    if (full.size() > kMaxNameBytes) {
        // Kept for the listing only; such a member is never extracted.
        full = std::string(kvr::cp932::cutToBytes(full, kDisplayedBytes));
        tooLong = true;
    }

    // Components of code page 932 bytes, split where a separator stands as a
    // character of its own; each is a run of the name's bytes as stored.
    const std::string_view bytes(full);
    std::vector<std::string_view> raw;
    std::optional<std::string> target;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (kvr::cp932::isLeadByte(byte) && i + 1 < bytes.size()
            && isTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
            if (target)
                *target += bytes.substr(i, 2);
            ++i;
        } else if (target) {
            *target += isSeparatorByte(byte) ? '/' : bytes[i];
        } else if (isSeparatorByte(byte) || (byte == '|' && mayBeLink)) {
            raw.push_back(bytes.substr(start, i - start));
            start = i + 1;
            if (byte == '|')
                target.emplace();
        }
    }
    if (!target)
        raw.push_back(bytes.substr(start));

    // Paths written from a root ("/Mounted Volume/...", "\\sub\\dir\\" of some
    // Windows writers, "C:\\...") are taken as relative to the destination.
    auto dropLeading = [&raw] {
        std::size_t leading = 0;
        while (leading + 1 < raw.size() && (raw[leading].empty() || raw[leading] == "."))
            ++leading;
        raw.erase(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(leading));
    };
    dropLeading();
    if (raw.front().size() >= 2 && raw.front()[1] == ':' && std::isalpha(static_cast<unsigned char>(raw.front()[0]))) {
        raw.front().remove_prefix(2);
        dropLeading();
    }
    if (raw.size() > 1 && raw.back().empty())
        raw.pop_back();  // a folder written with its closing separator
    if (raw.size() == 1 && raw.front().empty())
        raw.clear();

    name.verdict = raw.empty() ? PathVerdict::Empty : PathVerdict::Ok;
    for (const std::string_view& part : raw) {
        if (&part != &raw.front()) {
            name.path += '/';
            name.text += '/';
        }
        name.path += part;
        const std::string decoded = kvr::cp932::toUtf8(part);
        name.text += decoded;
        if (name.verdict == PathVerdict::Ok)
            name.verdict = checkComponent(decoded);
    }
    if (target) {
        name.linkTarget = kvr::cp932::toUtf8(*target);
        if (name.verdict == PathVerdict::Ok && hasControlCharacter(*name.linkTarget))
            name.verdict = PathVerdict::BadCharacter;
    }
    if (tooLong)
        name.verdict = PathVerdict::TooLong;
    return name;
}

std::size_t controlCharacterAt(std::string_view utf8, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if (byte < 0x20 || byte == 0x7F)
        return 1;
    // U+0080-U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && at + 1 < utf8.size()) {
        const auto next = static_cast<unsigned char>(utf8[at + 1]);
        if (next >= 0x80 && next < 0xA0)
            return 2;
    }
    return 0;
}

std::vector<std::string> StoredName::components() const
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('/', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

const char* verdictText(PathVerdict verdict)
{
    switch (verdict) {
        case PathVerdict::Ok:
            return "ok";
        case PathVerdict::ParentReference:
            return "\"..\" in the path refused";
        case PathVerdict::EmptyComponent:
            return "empty or \".\" folder name refused";
        case PathVerdict::BadCharacter:
            return "control character in the name refused";
        case PathVerdict::SeparatorInName:
            return "separator inside a name refused";
        case PathVerdict::TooLong:
            return "name too long, refused";
        case PathVerdict::Empty:
            return "empty name refused";
    }
    return "refused";
}

bool matchesPattern(std::string_view name, std::string_view pattern, NameMatch match)
{
    if (match == NameMatch::Literal)
        return name == pattern;
    if (pattern.empty() || pattern == "*" || pattern == "*.*")
        return true;
    if (globMatch(name, pattern))
        return true;
    if (match == NameMatch::FileParts && pattern.find('/') == std::string_view::npos) {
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
