/*
 * Gathers a command's text and result, and settles whether a file may be overwritten. Failures and
 * warnings go through line(), which replaces control characters and stops growing at the cap,
 * while the result is kept apart and so stays right when the text is full. copyTo() then cuts the
 * text to the caller's buffer.
 */
#include "container/Report.h"

#include "container/MemberPath.h"

#include <algorithm>
#include <cstring>

namespace lzh {

std::string shown(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const std::size_t control = controlCharacterAt(text, i)) {
            out += '?';
            // The loop's own ++i takes the last byte, so a control character of two bytes becomes
            // one "?".
            i += control - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

void Report::line(std::string_view text)
{
    if (m_text.size() >= m_keep)
        return;
    m_text += shown(text);
    m_text += '\n';
    // The byte at the cut stays, so copyTo sees whether the cut falls inside a character.
    if (m_text.size() > m_keep)
        m_text.resize(m_keep);
}

void Report::fail(UnlhaResult result, std::string_view text)
{
    if (m_result == UNLHA_OK)
        m_result = result;
    line(text);
}

void Report::warn(std::string_view text)
{
    m_warned = true;
    line("warning: " + std::string(text));
}

void Report::failMember(UnlhaResult result, std::string_view member, std::string_view text, UnlhaMemberCause cause)
{
    // A full text drops the line, but the listener is still told.
    fail(result, text);
    if (m_memberFailures)
        m_memberFailures({shown(member), result, cause, shown(text)});
}

void Report::copyTo(char* output, std::uint32_t size) const
{
    if (output == nullptr || size == 0)
        return;
    // One byte is kept for the NUL: a size of 10 copies at most 9 bytes, a size of 1 none.
    std::size_t length = std::min<std::size_t>(m_text.size(), size - 1);
    // Back off over continuation bytes (10xxxxxx) so no character is cut in two.
    if (length < m_text.size())
        while (length > 0 && (static_cast<unsigned char>(m_text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(output, m_text.data(), length);
    output[length] = '\0';
}

bool OverwriteQuestion::mayOverwrite(const std::string& path)
{
    switch (m_standing) {
        case Standing::AllYes:
            return true;
        case Standing::AllNo:
            return false;
        case Standing::Ask:
            break;
    }
    // With no callback to ask, the answer is no, as it is for a reply outside the known ones.
    if (m_callback == nullptr)
        return false;
    switch (m_callback(m_window, path.c_str(), m_context)) {
        case UNLHA_OVERWRITE_YES:
            return true;
        case UNLHA_OVERWRITE_YES_TO_ALL:
            m_standing = Standing::AllYes;
            return true;
        case UNLHA_OVERWRITE_NO_TO_ALL:
            m_standing = Standing::AllNo;
            return false;
        case UNLHA_OVERWRITE_NO:
        default:
            return false;
    }
}

}  // namespace lzh
