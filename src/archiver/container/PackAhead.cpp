#include "container/PackAhead.h"

#include "codec/ParallelEncoder.h"

#include <algorithm>
#include <system_error>

namespace lzh {
namespace {

// Input bytes of the members handed to workers and not yet written: their
// packed forms wait in memory for the writer, at most about as large. Enough
// for a few long files in flight with the workers still busy on small ones.
constexpr std::uint64_t kHeldBytes = 24u << 20;

// What a member held for the writer counts at least: a folder entry or an
// empty file packs to a header alone, yet its job keeps a little memory.
constexpr std::uint64_t kLeastHeld = 4096;

std::uint64_t heldFor(const SourceItem& item)
{
    return std::max(item.size, kLeastHeld);
}

}  // namespace

PackAhead::PackAhead(std::vector<const SourceItem*> order, MemberMethod method, Effort effort)
    : m_order(std::move(order)), m_method(method), m_effort(effort), m_longest(chunkedInputBytes()),
      m_jobs(m_order.size())
{
    if (method == MemberMethod::Lh0)
        return;  // stored members cost the writer a copy, no more
    const std::size_t small = static_cast<std::size_t>(std::count_if(
        m_order.begin(), m_order.end(), [&](const SourceItem* item) { return item && item->size <= m_longest; }));
    // One core, or one file (a check-in adds one a command): the writer packs
    // each member itself, with no hand-over. Else as many workers as encode a
    // long file, each packing one file at a time.
    const unsigned count =
        usableCores() < 2 || small < 2 ? 0 : static_cast<unsigned>(std::min<std::size_t>(encoderWorkers(), small));
    try {
        for (unsigned i = 0; i < count; ++i)
            m_workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to spare: those started go on, or the writer packs alone.
    }
    m_packing = !m_workers.empty();
}

PackAhead::~PackAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wakeWorkers.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

bool PackAhead::packsAhead(std::size_t position) const
{
    const SourceItem* const item = m_order[position];
    return item && item->size <= m_longest;
}

void PackAhead::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The next member to pack, in order; the writer's next one is always
        // allowed, so it never waits for a member no worker may start.
        while (m_next < m_order.size() && !packsAhead(m_next))
            ++m_next;
        if (m_closed || m_next == m_order.size())
            return;
        const std::size_t position = m_next;
        const std::uint64_t size = heldFor(*m_order[position]);
        if (m_heldBytes > 0 && m_heldBytes + size > kHeldBytes) {
            m_wakeWorkers.wait(lock);
            continue;
        }
        ++m_next;
        m_heldBytes += size;
        lock.unlock();
        auto packed = std::make_unique<PackedMember>();
        std::exception_ptr failure;
        // Escaping the thread, an exception would end the process.
        try {
            packMember(*m_order[position], m_method, m_effort, *packed);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        Job& job = m_jobs[position];
        job.packed = std::move(packed);
        job.failure = failure;
        job.done = true;
        m_wakeWriter.notify_all();
    }
}

std::unique_ptr<PackedMember> PackAhead::take(std::size_t position)
{
    if (!m_packing || !packsAhead(position))
        return nullptr;
    std::unique_lock lock(m_mutex);
    Job& job = m_jobs[position];
    m_wakeWriter.wait(lock, [&] { return job.done; });
    m_heldBytes -= heldFor(*m_order[position]);
    m_wakeWorkers.notify_all();
    if (job.failure)
        std::rethrow_exception(job.failure);
    return std::move(job.packed);
}

}  // namespace lzh
