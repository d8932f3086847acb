#pragma once
// Progress of one command as the caller's callback sees it: bytes of the whole
// command done and in total, with the member being worked on.

#include "Unlha.h"

#include <cstdint>
#include <exception>
#include <string>

namespace lzh {

// Thrown out of a report when the caller's callback asked the command to
// stop; the command unwinds as from any failure (an "a" drops what it
// appended, an extraction its half-written file) and Unlha() tells
// UNLHA_CANCELLED.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

class Progress {
public:
    Progress(UnlhaProgressCallback callback, HWND window, void* context)
        : m_callback(callback), m_window(window), m_context(context)
    {
    }

    void setTotal(std::uint64_t total) { m_total = total; }
    // The member now being worked on, UTF-8; tells the caller at once.
    void beginMember(const std::string& name);
    void advance(std::uint64_t bytes);
    // The last bytes since the latest report, so the caller sees the end.
    void finish()
    {
        if (m_done != m_lastReported && !m_cancelled)
            report();
    }
    std::uint64_t done() const { return m_done; }
    // True once the callback asked the command to stop.
    bool cancelled() const { return m_cancelled; }

private:
    void report();

    // About every 256 KiB: often enough to keep a window painting, rare
    // enough to cost nothing against the codec.
    static constexpr std::uint64_t kInterval = 256 * 1024;
    UnlhaProgressCallback m_callback;
    HWND m_window;
    void* m_context;
    std::string m_member;
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
    std::uint64_t m_lastReported = 0;
    bool m_cancelled = false;
};

}  // namespace lzh
