#include "FailingAllocations.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// While below SIZE_MAX, every allocation of at least this many bytes off the main thread fails.
std::atomic<std::size_t> g_failOffTheMainThreadFrom{SIZE_MAX};
// While below SIZE_MAX, every allocation of at least this many bytes (and at most g_failUpTo) fails, on any thread.
std::atomic<std::size_t> g_failFrom{SIZE_MAX};
std::atomic<std::size_t> g_failUpTo{SIZE_MAX};
// Static initialisation runs on the main thread, which also runs the tests.
const std::thread::id g_mainThread = std::this_thread::get_id();

void* allocate(std::size_t size)
{
    if (size >= g_failOffTheMainThreadFrom.load(std::memory_order_relaxed)
        && std::this_thread::get_id() != g_mainThread)
        throw std::bad_alloc();
    if (size >= g_failFrom.load(std::memory_order_relaxed) && size <= g_failUpTo.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, nothrow);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace kvr::test {

AllocationsOffTheMainThreadFail::AllocationsOffTheMainThreadFail(std::size_t from)
{
    g_failOffTheMainThreadFrom = from;
}

AllocationsOffTheMainThreadFail::~AllocationsOffTheMainThreadFail()
{
    g_failOffTheMainThreadFrom = SIZE_MAX;
}

LargeAllocationsFail::LargeAllocationsFail(std::size_t from, std::size_t upTo)
{
    g_failUpTo = upTo;
    g_failFrom = from;
}

LargeAllocationsFail::~LargeAllocationsFail()
{
    g_failFrom = SIZE_MAX;
    g_failUpTo = SIZE_MAX;
}

}  // namespace kvr::test
