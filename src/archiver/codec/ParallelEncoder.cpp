#include "ParallelEncoder.h"

#include "BitWriter.h"
#include "BlockEncoder.h"
#include "CrcSource.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lzh {
namespace {

// Input per chunk: 16 of the pieces the encoder parses in one go, so a cut
// falls where a piece ends anyway; it also ends a block there, which costs
// one table. Each chunk starts from a guessed cost model and links one
// window of history before it: about 1% more work per chunk.
constexpr std::size_t kChunkBytes = 16 * std::size_t{kEncoderBlockBytes};

// The first and the last chunks are smaller: the workers start sooner (the
// first chunk is read while they wait) and run out of input at nearly the
// same time instead of all waiting for one that took a whole chunk last.
// The first 1 MiB is cut into four, so the later cuts fall where they would
// without them. Still whole pieces.
constexpr std::size_t kEdgeChunkBytes = 4 * std::size_t{kEncoderBlockBytes};
constexpr std::uint64_t kTailBytes = 4 * kChunkBytes;

// The next chunk's size after `done` bytes, with `left` bytes left of the
// input: the cuts depend on the input's size only.
std::size_t nextChunkBytes(std::uint64_t done, std::uint64_t left)
{
    const bool edge = done < kChunkBytes || left <= kTailBytes;
    return static_cast<std::size_t>(std::min<std::uint64_t>(edge ? kEdgeChunkBytes : kChunkBytes, left));
}

// Chunks in flight per worker. The chunks are written in input order, so a
// slow one (text next to already compressed data, or a worker another
// program holds off its core) holds back the writing of those after it; the
// others keep encoding meanwhile as long as chunks are left to take. With
// three per worker, each with its own input, the four workers waited 42-130
// ms in all per 100 MB; with five and the inputs pooled 22-61 ms (CPUs 6-9
// of a loaded machine, five runs each). Past four workers the slack stays at
// 16 chunks beyond one each: it bounds how far the input is read ahead of an
// early stop (incompressible input), and the memory waiting for the writer.
constexpr unsigned kChunksPerWorker = 5;
constexpr unsigned kMostSpareChunks = 16;

std::size_t chunksInFlight(unsigned workers)
{
    return std::min(workers * kChunksPerWorker, workers + kMostSpareChunks) + 1;
}

// Input buffers per worker: one it encodes from, one waiting for it. A
// chunk's input goes back to the pool once encoded, so only its output waits
// for the writer.
constexpr unsigned kInputsPerWorker = 2;

// What a worker holds while it encodes: its encoder for a chunk and its
// history (about five chunks' worth), its two input buffers and its share of
// the chunks' outputs waiting for the writer (about half a chunk each; an
// overestimate past four workers).
// Measured adding a 1 GiB file: 15 MB in all with one worker, 24 with two, 42
// with four, 78 with eight, about 9 MiB a worker.
constexpr std::uint64_t kWorkerBytes =
    std::uint64_t{5} * kChunkBytes + kInputsPerWorker * (kChunkBytes + (1u << 16)) + kChunksPerWorker * kChunkBytes / 2;

// What the workers may hold together: on a machine of many cores the worker
// count stops here, not at the cores (about ten workers).
constexpr std::uint64_t kWorkersBudget = std::uint64_t{96} << 20;

}  // namespace

unsigned usableCores()
{
    // The cores this thread may run on (taskset, cgroups), not the machine's:
    // more workers than cores only take turns and evict each other's tables.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

unsigned encoderWorkers()
{
    const std::uint64_t fit = std::max<std::uint64_t>(kWorkersBudget / kWorkerBytes, 1);
    return static_cast<unsigned>(std::min<std::uint64_t>(usableCores(), fit));
}

std::uint64_t chunkedInputBytes()
{
    return 2 * kChunkBytes;
}

namespace {

struct Chunk {
    // History, then the bytes to encode: an input buffer of the pool while
    // the chunk is read and encoded, null after.
    std::uint8_t* input = nullptr;
    std::size_t inputBytes = 0;
    std::size_t historyBytes = 0;
    PackedBits packed;
    std::uint16_t crc = 0;  // of the bytes to encode
    CodecResult result = CodecResult::Ok;
    std::exception_ptr failure;  // what the encode threw (out of memory), for the calling thread to throw
    bool done = false;
};

class ChunkQueue {
public:
    // Room for every input buffer, so a worker giving one back never
    // allocates (and never fails for memory outside its chunk's encode).
    explicit ChunkQueue(std::size_t inputs) { m_freeInputs.reserve(inputs); }

    // Hands the next chunk to a worker; nullptr once closed.
    Chunk* take()
    {
        std::unique_lock lock(m_mutex);
        m_wakeWorkers.wait(lock, [&] { return m_closed || !m_waiting.empty(); });
        if (m_closed)
            return nullptr;
        Chunk* const chunk = m_waiting.front();
        m_waiting.pop_front();
        return chunk;
    }
    void put(Chunk* chunk)
    {
        {
            const std::lock_guard lock(m_mutex);
            chunk->done = false;
            m_waiting.push_back(chunk);
        }
        m_wakeWorkers.notify_one();
    }
    // The chunk is encoded: its input buffer goes back to the pool.
    void finished(Chunk* chunk)
    {
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            m_freeInputs.push_back(chunk->input);
            chunk->input = nullptr;
            chunk->done = true;
            wake = chunk == m_awaited || m_writerWantsInput;
        }
        if (wake)
            m_wakeWriter.notify_one();
    }
    // Waits until the chunk is done (true) or, when wantInput, until an input
    // buffer comes free (false).
    bool waitFor(const Chunk* chunk, bool wantInput)
    {
        std::unique_lock lock(m_mutex);
        m_awaited = chunk;
        m_writerWantsInput = wantInput;
        m_wakeWriter.wait(lock, [&] { return chunk->done || (wantInput && !m_freeInputs.empty()); });
        m_awaited = nullptr;
        m_writerWantsInput = false;
        return chunk->done;
    }
    // A free input buffer, or nullptr.
    std::uint8_t* takeInput()
    {
        const std::lock_guard lock(m_mutex);
        if (m_freeInputs.empty())
            return nullptr;
        std::uint8_t* const input = m_freeInputs.back();
        m_freeInputs.pop_back();
        return input;
    }
    // Chunks not yet taken are dropped; workers end after their current one.
    void close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
            m_waiting.clear();
        }
        m_wakeWorkers.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wakeWorkers;
    std::condition_variable m_wakeWriter;
    std::deque<Chunk*> m_waiting;
    std::vector<std::uint8_t*> m_freeInputs;
    const Chunk* m_awaited = nullptr;  // the chunk the writer sleeps on
    bool m_writerWantsInput = false;   // and whether an input buffer coming free wakes it
    bool m_closed = false;
};

// Reads `size` bytes into `bytes`; false when the source fails or ends early.
bool readChunk(ByteSource& in, std::uint8_t* bytes, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const std::ptrdiff_t n = in.read(bytes + got, size - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CodecResult encodeBlocksInChunks(const BlockFormat& format, Effort effort, ByteSource& in, std::uint64_t inSize,
                                 ByteSink& packed, std::uint64_t& packedSize, std::uint64_t stopAfter,
                                 std::uint16_t* inputCrc)
{
    // Up to two chunks the calling thread's encoder does as fast alone, and
    // it stops early on incompressible input without reading ahead. Longer
    // inputs are always cut into chunks, even for one worker, so that the
    // output does not depend on the cores there are.
    if (inSize <= chunkedInputBytes()) {
        if (!inputCrc)
            return encodeBlocks(format, effort, in, inSize, packed, packedSize, stopAfter);
        CrcSource checked(in);
        const CodecResult result = encodeBlocks(format, effort, checked, inSize, packed, packedSize, stopAfter);
        *inputCrc = checked.crc();
        return result;
    }
    const unsigned workerCount = encoderWorkers();

    packedSize = 0;
    const std::size_t window = std::size_t{1} << format.windowBits;
    // The chunks and input buffers are reused, so their memory is allocated
    // (and its pages touched) once per input, not once per chunk.
    std::vector<std::unique_ptr<Chunk>> chunks(chunksInFlight(workerCount));
    std::vector<std::unique_ptr<std::uint8_t[]>> inputs;
    const std::size_t inputLimit = workerCount * kInputsPerWorker + 1;
    std::vector<Chunk*> spare;
    for (auto& chunk : chunks) {
        chunk = std::make_unique<Chunk>();
        spare.push_back(chunk.get());
    }
    std::deque<Chunk*> inFlight;  // in input order
    ChunkQueue queue(inputLimit);
    std::vector<std::jthread> workers;
    struct CloseOnExit {
        ChunkQueue& queue;
        ~CloseOnExit() { queue.close(); }
    };
    // Destroyed first: closes the queue, then the workers are joined before
    // the chunks they may still hold go away.
    const CloseOnExit closer{queue};

    BitWriter out(packed);
    std::vector<std::uint8_t> history;  // the last window of input read so far
    std::uint64_t inputLeft = inSize;
    std::uint16_t crc = 0;
    // Reads the next chunk into `bytes`, an input buffer.
    auto readNext = [&](std::uint8_t* bytes) -> bool {
        Chunk* const chunk = spare.back();
        spare.pop_back();
        const std::size_t size = nextChunkBytes(inSize - inputLeft, inputLeft);
        chunk->input = bytes;
        std::copy(history.begin(), history.end(), bytes);
        chunk->historyBytes = history.size();
        chunk->inputBytes = history.size() + size;
        if (!readChunk(in, bytes + history.size(), size)) {
            spare.push_back(chunk);
            return false;
        }
        inputLeft -= size;
        const std::size_t keep = std::min(window, chunk->inputBytes);
        history.assign(bytes + chunk->inputBytes - keep, bytes + chunk->inputBytes);
        chunk->packed.bytes.reserve(kChunkBytes + kChunkBytes / 64 + 1024);
        queue.put(chunk);
        inFlight.push_back(chunk);
        return true;
    };

    CodecResult result = CodecResult::Ok;
    for (unsigned i = 0; i < workerCount; ++i) {
        workers.emplace_back([&format, effort, &queue] {
            while (Chunk* const chunk = queue.take()) {
                // Escaping the thread, an exception would end the process.
                try {
                    const std::uint8_t* const bytes = chunk->input;
                    const std::size_t size = chunk->inputBytes;
                    chunk->crc = crc16(bytes + chunk->historyBytes, size - chunk->historyBytes);
                    chunk->result = encodeSegment(format, effort, bytes, chunk->historyBytes, size, chunk->packed);
                } catch (...) {
                    chunk->failure = std::current_exception();
                }
                queue.finished(chunk);
            }
        });
    }
    // Reads ahead as far as free chunks and input buffers allow, and joins the
    // chunks' bits in input order, each as soon as it is done.
    while (result == CodecResult::Ok) {
        while (inputLeft > 0 && !spare.empty()) {
            std::uint8_t* input = queue.takeInput();
            if (!input && inputs.size() < inputLimit)
                input = inputs.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(window + kChunkBytes)).get();
            if (!input)
                break;
            if (!readNext(input)) {
                result = CodecResult::ReadError;
                break;
            }
        }
        if (result != CodecResult::Ok || inFlight.empty())
            break;
        Chunk* const chunk = inFlight.front();
        if (!queue.waitFor(chunk, inputLeft > 0 && !spare.empty()))
            continue;
        // As the encoder on this thread would have thrown it; on the way out the workers are joined.
        if (chunk->failure)
            std::rethrow_exception(chunk->failure);
        if (chunk->result != CodecResult::Ok) {
            result = chunk->result;
            break;
        }
        out.putStream(chunk->packed.bytes.data(), chunk->packed.bits);
        crc = crc16Combine(crc, chunk->crc, chunk->inputBytes - chunk->historyBytes);
        inFlight.pop_front();
        spare.push_back(chunk);
        if (out.size() > stopAfter)
            break;
    }
    queue.close();
    workers.clear();  // joins
    const bool ok = out.finish();
    packedSize = out.size();
    if (inputCrc)
        *inputCrc = crc;
    if (result != CodecResult::Ok)
        return result;
    return ok ? CodecResult::Ok : CodecResult::WriteError;
}

}  // namespace lzh
