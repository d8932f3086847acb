#pragma once
// Plain text of unknown encoding, as Japanese offices write it: UTF-8, code
// page 932, EUC-JP or UTF-16 with or without a byte order mark. Each candidate
// is decoded strictly (a byte sequence it cannot hold rules it out) and the
// candidates left are weighed by how much their text looks like Japanese or
// English prose: a general-purpose detector reads short code page 932 text as
// Windows-1252 most of the time, which no score over kana and kanji does.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kvr::text {

enum class Encoding { Utf8, Cp932, EucJp, Utf16Le, Utf16Be };

struct DecodedText {
    Encoding encoding = Encoding::Utf8;
    QString text;
};

// The bytes as text, or nothing when they do not look like text at all
// (binary data: NUL bytes outside UTF-16, or no candidate decodes strictly).
std::optional<DecodedText> decodePlainText(const QByteArray& bytes);

// The bytes in a named encoding (a charset that a document declares, as
// "Shift_JIS", "euc-jp", "utf-8"); invalid sequences become U+FFFD. Nothing
// when the name is not known.
std::optional<QString> decodeAs(const QByteArray& bytes, const QByteArray& charset);

// Strict decoding with one of the encodings above; nothing when a byte
// sequence is not valid in it.
std::optional<QString> decodeStrictly(const QByteArray& bytes, Encoding encoding);

// How much a text looks like prose (Japanese or Latin), per character, from
// -5 (control characters, replacement characters) to 3 (hiragana).
double plausibility(const QString& text);

}  // namespace kvr::text
