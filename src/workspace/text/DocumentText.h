#pragma once
// The text of one document, whatever its format: plain text in the encodings
// Japanese offices use, HTML and XML, PDF (poppler), Office Open XML and
// OpenDocument (zip members read with libarchive, XML with QXmlStreamReader),
// RTF, and old Word and Excel files through antiword and catdoc when they are
// installed. Everything here parses bytes from outside: it runs only in the
// text worker, a process of its own with limits on memory and time.

#include <QByteArray>
#include <QString>

namespace kvr::text {

struct ExtractionLimits {
    // The text kept of one document, in UTF-16 code units; the rest is cut.
    qsizetype maxTextLength = 8 * 1024 * 1024;
    // What the parts of a zip-based document may unpack to, all together: a
    // zip bomb inside a .docx stops here, long before the memory limit.
    qint64 maxUnpackedBytes = 128 * 1024 * 1024;
    // How long antiword or catdoc may take for one document.
    int helperSeconds = 20;
};

struct Extraction {
    enum class Outcome {
        Text,     // text holds what the document says (possibly empty)
        NotText,  // a format that holds no text we read (an image, a program)
        Failed,   // a document of a known format that could not be read; reason says why
    };
    Outcome outcome = Outcome::NotText;
    QString text;
    QString reason;
    bool cut = false;  // the text was longer than the limit and was cut
};

// The document's text; name is the member's stored name (its extension picks
// the format where the bytes do not).
Extraction extractText(const QString& name, const QByteArray& bytes, const ExtractionLimits& limits = {});

}  // namespace kvr::text
