// libFuzzer target for the text worker's readers: any bytes, under any of the
// names that pick a format (the first byte chooses one), must neither crash
// nor loop, and the text kept stays within the limit. Documents come from
// outside, as archive members; the worker runs these readers with limits on
// memory and time, which the fuzzer's own limits stand in for.

#include "DocumentText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const names[] = {"a.txt",  "a.html", "a.xml", "a.rtf", "a.docx", "a.xlsx",
                                        "a.pptx", "a.odt",  "a.pdf", "a.csv", "a"};
    const QString name = QString::fromLatin1(names[data[0] % (sizeof names / sizeof names[0])]);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    kvr::text::ExtractionLimits limits;
    limits.maxTextLength = 64 * 1024;
    limits.maxUnpackedBytes = 4 * 1024 * 1024;
    limits.helperSeconds = 2;
    const kvr::text::Extraction extraction = kvr::text::extractText(name, bytes, limits);
    if (extraction.text.size() > limits.maxTextLength)
        std::abort();
    if (extraction.outcome == kvr::text::Extraction::Outcome::Failed && extraction.reason.isEmpty())
        std::abort();
    return 0;
}
