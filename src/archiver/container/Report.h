#pragma once
// The text a command leaves in the caller's output buffer: one line per member
// and per failure, in UTF-8, so a path or a name always shows in full. The
// result of a command is the first failure it met.

#include "Unlha.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lzh {

// Names come from archives: a control character in one (a NUL, a line feed,
// an escape sequence) shows as "?", as other LHA programs show it, so it
// cannot end the text early, forge a line or steer a terminal.
std::string shown(std::string_view text);

// One member a command failed on, told as it fails (Report::failMember).
struct MemberFailure {
    std::string member;  // as listings show it
    UnlhaResult result;
    UnlhaMemberCause cause;
    std::string text;  // the report's line
};
using MemberFailureListener = std::function<void(const MemberFailure&)>;

class Report {
public:
    // Keeps the first `keep` bytes of the text: a caller's buffer of that
    // size takes no more (copyTo), and a command over millions of members
    // must not hold all their lines.
    explicit Report(std::size_t keep = SIZE_MAX, MemberFailureListener memberFailures = {})
        : m_keep(keep), m_memberFailures(std::move(memberFailures))
    {
    }

    void line(std::string_view text);
    // Records a failure; the command's result stays the first one.
    void fail(UnlhaResult result, std::string_view text);
    // A failure of one member: recorded as fail() does, and told to the listener.
    void failMember(UnlhaResult result, std::string_view member, std::string_view text,
                    UnlhaMemberCause cause = UNLHA_CAUSE_OTHER);
    // Something the command did otherwise than asked, though nothing failed:
    // a line "warning: ...", and the result UNLHA_WARNINGS unless a failure is recorded.
    void warn(std::string_view text);
    UnlhaResult result() const { return m_result == UNLHA_OK && m_warned ? UNLHA_WARNINGS : m_result; }
    // True once the text holds all it keeps: later lines need not be made.
    bool full() const { return m_text.size() >= m_keep; }
    const std::string& text() const { return m_text; }
    // Copies the text into a caller's buffer, cut at a UTF-8 character boundary and NUL-terminated.
    void copyTo(char* output, std::uint32_t size) const;

private:
    std::size_t m_keep;
    std::string m_text;
    UnlhaResult m_result = UNLHA_OK;
    bool m_warned = false;
    MemberFailureListener m_memberFailures;
};

// The caller's answers to "overwrite this file?", remembering "to all".
class OverwriteQuestion {
public:
    OverwriteQuestion(UnlhaOverwriteCallback callback, HWND window, void* context)
        : m_callback(callback), m_window(window), m_context(context)
    {
    }
    bool mayOverwrite(const std::string& path);

private:
    UnlhaOverwriteCallback m_callback;
    HWND m_window;
    void* m_context;
    enum class Standing { Ask, AllYes, AllNo } m_standing = Standing::Ask;
};

}  // namespace lzh
