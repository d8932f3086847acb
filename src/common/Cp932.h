#pragma once
// Code page 932 (Windows Shift_JIS) is the encoding of everything Kavrun for
// Windows wrote: the settings file, the tree file's text fields and archive
// member names. glibc's "CP932" table is used, not "SHIFT_JIS", which is strict
// JIS X 0208 and rejects characters Windows users type (①, ㈱, ～).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::cp932 {

// UTF-8 to code page 932. Empty optional when a character has no code page 932
// form, so a caller can refuse the text instead of storing it mangled.
std::optional<std::string> fromUtf8(std::string_view utf8);

// Code page 932 to UTF-8. A byte sequence that is not code page 932 decodes as
// U+FFFD per offending byte; decoding never fails.
std::string toUtf8(std::string_view bytes);

// Forms for files that are read and written back (the settings file, the
// tree file): a byte that is not code page 932 decodes as the lone surrogate
// U+DC00 + byte and encodes back to that byte, so a garbled file reads as the
// same text after a read/write cycle. (The bytes stay the same too, except that
// NEC-selected IBM kanji, rows ED/EE, are written as their IBM twins, FA-FC, as
// Windows writes them.) Encoding fails (empty optional) only for a character
// that has no code page 932 form.
std::u16string toUtf16(std::string_view bytes);
std::optional<std::string> fromUtf16(std::u16string_view text);

// True for the first byte of a two-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The longest prefix of bytes that is at most maxBytes long and does not end in
// the middle of a two-byte character.
std::string_view cutToBytes(std::string_view bytes, std::size_t maxBytes);

}  // namespace kvr::cp932
