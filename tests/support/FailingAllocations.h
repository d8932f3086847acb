#pragma once
// Memory running out, as a test asks for it. A program that links
// FailingAllocations.cpp replaces operator new (every form but the aligned
// ones, which no encoder uses): while a guard below lives, allocations fail as
// they would on a machine out of memory. Such a program runs alone, as its own
// executable, so no other test meets that.

#include <cstddef>
#include <cstdint>

namespace kvr::test {

// Every allocation (of at least `from` bytes) off the thread that started the
// program fails: the worker threads that pack the chunks of a long file, for
// one. A window's test leaves the small allocations of the threads its painting
// uses alone.
class AllocationsOffTheMainThreadFail {
public:
    explicit AllocationsOffTheMainThreadFail(std::size_t from = 0);
    ~AllocationsOffTheMainThreadFail();
    AllocationsOffTheMainThreadFail(const AllocationsOffTheMainThreadFail&) = delete;
    AllocationsOffTheMainThreadFail& operator=(const AllocationsOffTheMainThreadFail&) = delete;
};

// Every allocation of at least `from` bytes (and at most `upTo`) fails, on any
// thread: a range picks one kind of buffer, and spares larger ones made before
// it (an archive's read-ahead, a file's write buffer).
class LargeAllocationsFail {
public:
    explicit LargeAllocationsFail(std::size_t from, std::size_t upTo = SIZE_MAX);
    ~LargeAllocationsFail();
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};

}  // namespace kvr::test
