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
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            in.remove_prefix(in.size() - inLeft);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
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

bool isAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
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
