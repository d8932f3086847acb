#pragma once
// What the text worker (kavrun-text-worker) prints on its standard output
// for the program that started it. Its command line is the archive's path and
// the number of the first member to read (members counted from 0 in the
// archive's order, folders and links not counted), so that after a member
// took the worker down the next worker starts past it.
//
// Every record is one byte of type, four bytes of payload length (little
// endian) and the payload:
//   'M'  a member begins: its number (4 bytes, little endian), its name (UTF-8)
//   'T'  its text: one byte 1 when the text was cut at the limit, else 0; the text (UTF-8)
//   'N'  it holds no text we read
//   'F'  it could not be read: why (UTF-8)
//   'D'  the archive was read to its end: one byte 0 when every header read soundly, 1 when damaged
// A worker that ends without 'D' died, and the member it began last is the
// one that killed it.

#include <cstdint>

namespace kvr::text {

inline constexpr char kTextWorkerProgram[] = "kavrun-text-worker";

enum class WorkerRecord : char {
    Member = 'M',
    Text = 'T',
    NotText = 'N',
    Failed = 'F',
    Done = 'D',
};

// A record longer than this is not believed: the worker is stopped.
inline constexpr std::uint32_t kMaxWorkerRecord = 64u * 1024 * 1024;

// The memory one worker may take (address space), and the largest member it unpacks.
inline constexpr std::uint64_t kWorkerMemoryBytes = 768ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxMemberBytes = 96ull * 1024 * 1024;

}  // namespace kvr::text
