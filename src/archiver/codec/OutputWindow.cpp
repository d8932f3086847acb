/*
 * Decoded bytes collect in one linear buffer that goes to the sink a full chunk at a time, and
 * finish() sends the rest. A successful commit() may slide the buffer and sets a new limit, so
 * writePosition() and limit() must be fetched again after it.
 */
#include "OutputWindow.h"

#include <algorithm>

namespace lzh {

// The buffer's size uses m_chunkSize, which must stay declared before m_buffer.
OutputWindow::OutputWindow(std::size_t windowSize, ByteSink& sink, std::uint64_t outSize)
    : m_sink(sink), m_windowSize(windowSize), m_chunkSize(std::max<std::size_t>(windowSize, 128 * 1024)),
      m_buffer(new std::uint8_t[windowSize + m_chunkSize + kSlack]), m_pos(windowSize), m_flushed(windowSize),
      m_validStart(windowSize), m_left(outSize)
{
    updateLimit();
}

void OutputWindow::prefillHistory(const std::uint8_t* history)
{
    std::memcpy(m_buffer.get(), history, m_windowSize);
    m_validStart = 0;
}

void OutputWindow::updateLimit()
{
    // Cannot wrap, as commit() slides once m_pos reaches the chunk's end. An 8 KiB window gets a
    // 128 KiB chunk, so a 100 KiB member is final from the start.
    const std::size_t room = m_windowSize + m_chunkSize - m_pos;
    m_final = m_left <= room;
    m_limit = m_buffer.get() + m_pos + (m_final ? static_cast<std::size_t>(m_left) : room);
}

bool OutputWindow::commit(std::uint8_t* end)
{
    std::size_t written = static_cast<std::size_t>(end - (m_buffer.get() + m_pos));
    // Drops what a last match wrote past the member's end, and keeps m_left from wrapping.
    if (written > m_left)
        written = static_cast<std::size_t>(m_left);
    m_pos += written;
    m_left -= written;
    if (m_pos >= m_windowSize + m_chunkSize) {
        // Includes any match bytes beyond the chunk's end, so the history kept below ends at the
        // last byte written.
        if (!m_sink.write(m_buffer.get() + m_flushed, m_pos - m_flushed))
            return false;
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos - m_windowSize, m_windowSize);
        m_pos = m_flushed = m_windowSize;
        m_validStart = 0;  // a whole window of real bytes lies behind
    }
    updateLimit();
    return true;
}

bool OutputWindow::finish()
{
    // Right after a slide nothing is pending, and the sink gets no empty write.
    if (m_pos > m_flushed && !m_sink.write(m_buffer.get() + m_flushed, m_pos - m_flushed))
        return false;
    m_flushed = m_pos;
    return true;
}

}  // namespace lzh
