#include "container/Report.h"

#include "container/MemberPath.h"
#include "Cp932.h"

#include <cstring>

namespace lzh {

void Report::line(std::string_view text)
{
    // Names come from archives: a control character in one (a NUL, a line
    // feed, an escape sequence) shows as "?", as other LHA programs show it,
    // so it cannot end the text early, forge a line or steer a terminal.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const std::size_t control = controlCharacterAt(text, i)) {
            m_text += '?';
            i += control - 1;
        } else {
            m_text += text[i];
        }
    }
    m_text += '\n';
}

void Report::fail(UnlhaResult result, std::string_view text)
{
    if (m_result == UNLHA_OK)
        m_result = result;
    line(text);
}

void Report::copyTo(char* output, std::uint32_t size) const
{
    if (output == nullptr || size == 0)
        return;
    // Reports are kept in UTF-8; the caller gets code page 932 like every
    // other string of this interface. A line that has no such form keeps its
    // ASCII characters only.
    std::string encoded;
    std::size_t start = 0;
    while (start < m_text.size()) {
        std::size_t end = m_text.find('\n', start);
        end = end == std::string::npos ? m_text.size() : end + 1;
        const std::string_view line(m_text.data() + start, end - start);
        if (auto converted = kvr::cp932::fromUtf8(line)) {
            encoded += *converted;
        } else {
            for (char c : line)
                encoded += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        }
        start = end;
    }
    const std::string_view fitting = kvr::cp932::cutToBytes(encoded, size - 1);
    std::memcpy(output, fitting.data(), fitting.size());
    output[fitting.size()] = '\0';
}

bool OverwriteQuestion::mayOverwrite(const std::string& path)
{
    switch (m_standing) {
    case Standing::AllYes: return true;
    case Standing::AllNo: return false;
    case Standing::Ask: break;
    }
    if (m_callback == nullptr)
        return false;
    switch (m_callback(m_window, path.c_str(), m_context)) {
    case UNLHA_OVERWRITE_YES: return true;
    case UNLHA_OVERWRITE_YES_TO_ALL: m_standing = Standing::AllYes; return true;
    case UNLHA_OVERWRITE_NO_TO_ALL: m_standing = Standing::AllNo; return false;
    case UNLHA_OVERWRITE_NO:
    default: return false;
    }
}

}  // namespace lzh
