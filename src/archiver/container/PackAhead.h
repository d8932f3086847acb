#pragma once
// Small members packed on worker threads ahead of the one writer, which takes
// them in archive order: the archive holds the bytes one thread would have
// written, on any number of cores. A member packs the same on any thread, so
// only the order of the writes needs keeping.

#include "container/MemberWriter.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lzh {

class PackAhead {
public:
    // `order` holds the members in the order the writer writes them (null
    // where it writes none: a member kept from the old archive). Files longer
    // than the codec shares out over its own threads are left to the writer.
    PackAhead(std::vector<const SourceItem*> order, MemberMethod method, Effort effort);
    ~PackAhead();
    PackAhead(const PackAhead&) = delete;
    PackAhead& operator=(const PackAhead&) = delete;

    // The member at `position` of the order, packed, once it is; null when it
    // is not packed ahead. Positions are taken in increasing order. Throws
    // what packing it threw (memory ran out).
    std::unique_ptr<PackedMember> take(std::size_t position);

private:
    struct Job {
        std::unique_ptr<PackedMember> packed;
        std::exception_ptr failure;
        bool done = false;
    };
    bool packsAhead(std::size_t position) const;
    void work();

    std::vector<const SourceItem*> m_order;
    MemberMethod m_method;
    Effort m_effort;
    std::uint64_t m_longest;  // longest file packed ahead
    std::vector<Job> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_wakeWorkers;
    std::condition_variable m_wakeWriter;
    std::size_t m_next = 0;         // the next position a worker looks at
    std::uint64_t m_heldBytes = 0;  // input bytes of members handed out and not yet taken
    bool m_closed = false;
    std::vector<std::thread> m_workers;
    bool m_packing = false;  // a worker started: the writer takes what packsAhead() names from them
};

}  // namespace lzh
