#include "Cp932.h"

#include <cerrno>
#include <iconv.h>

namespace kvr::cp932 {
namespace {

// One converter per direction and thread: iconv_open costs far more than a
// short conversion, and the tree file converts three fields per node.
class Converter {
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; on an unconvertible sequence it stops and
    // leaves `in` at the offending byte. Returns false on such a stop.
    bool convert(std::string_view& in, std::string& out)
    {
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        char buffer[1024];
        while (!in.empty()) {
            char* inPtr = const_cast<char*>(in.data());
            std::size_t inLeft = in.size();
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(m_handle, &inPtr, &inLeft, &outPtr, &outLeft);
            const int errorNumber = errno;
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            in.remove_prefix(in.size() - inLeft);
            if (rc == static_cast<std::size_t>(-1) && errorNumber != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t m_handle;
};

Converter& encoder()
{
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

Converter& decoder()
{
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& wideEncoder()
{
    thread_local Converter converter("CP932", "UTF-16LE");
    return converter;
}

Converter& wideDecoder()
{
    thread_local Converter converter("UTF-16LE", "CP932");
    return converter;
}

// Lone surrogates U+DC80-U+DCFF stand for single bytes that are not code page
// 932 (every such byte is 0x80 or above).
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(std::u16string_view text, std::size_t i)
{
    const char16_t unit = text[i];
    if (unit < 0xDC80 || unit > 0xDCFF)
        return false;
    return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
}

void appendUtf16Le(std::string_view bytes, std::u16string& out)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out +=
            static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
}

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

std::optional<std::string> fromUtf8(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    Converter& converter = encoder();
    if (!converter.valid())
        return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    if (!converter.convert(utf8, out))
        return std::nullopt;
    return out;
}

std::string toUtf8(std::string_view bytes)
{
    if (isAscii(bytes))
        return std::string(bytes);
    Converter& converter = decoder();
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    if (!converter.valid())
        return out;
    while (!converter.convert(bytes, out)) {
        out += "\xEF\xBF\xBD";
        bytes.remove_prefix(1);
    }
    return out;
}

std::u16string toUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    if (isAscii(bytes)) {
        out.assign(bytes.begin(), bytes.end());
        return out;
    }
    Converter& converter = wideDecoder();
    std::string wide;
    bool complete = false;
    while (!complete) {
        wide.clear();
        complete = converter.valid() && converter.convert(bytes, wide);
        appendUtf16Le(wide, out);
        if (!complete && !bytes.empty()) {
            // A lead byte whose pair is unassigned is escaped together with a
            // trail byte of 0x80 or above. Escaped alone, that trail byte could
            // start a character (ED ED is 澵) that encodes back to other bytes
            // (FB 4C), and the lead byte would then pair up differently on the
            // next read. An ASCII trail byte stays a character: it encodes back
            // to itself.
            const auto lead = static_cast<unsigned char>(bytes.front());
            const bool withTrail = isLeadByte(lead) && bytes.size() > 1 && static_cast<unsigned char>(bytes[1]) >= 0x80
                && static_cast<unsigned char>(bytes[1]) <= 0xFC;
            for (std::size_t i = 0; i < (withTrail ? 2u : 1u); ++i)
                out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
            bytes.remove_prefix(withTrail ? 2 : 1);
        }
        complete = complete || bytes.empty();
    }
    return out;
}

std::optional<std::string> fromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    std::string wide;
    std::size_t start = 0;
    // Runs between escaped bytes go through iconv; the escapes become their byte.
    auto flush = [&](std::size_t end) {
        if (end == start)
            return true;
        wide.clear();
        bool ascii = true;
        for (std::size_t i = start; i < end; ++i) {
            wide += static_cast<char>(text[i] & 0xFF);
            wide += static_cast<char>(text[i] >> 8);
            ascii = ascii && text[i] < 0x80;
        }
        if (ascii) {
            for (std::size_t i = start; i < end; ++i)
                out += static_cast<char>(text[i]);
            return true;
        }
        Converter& converter = wideEncoder();
        std::string_view in(wide);
        return converter.valid() && converter.convert(in, out);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isEscapedByte(text, i))
            continue;
        if (!flush(i))
            return std::nullopt;
        out += static_cast<char>(text[i] - kEscapeBase);
        start = i + 1;
    }
    if (!flush(text.size()))
        return std::nullopt;
    return out;
}

std::string_view cutToBytes(std::string_view bytes, std::size_t maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    std::size_t end = 0;
    while (end < maxBytes) {
        const std::size_t width = isLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return bytes.substr(0, end);
}

}  // namespace kvr::cp932
