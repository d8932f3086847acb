#pragma once
// Text rules shared by every subsystem: the blank trimming of Kavrun for
// Windows (blanks only; tabs and other white space belong to the text) and
// QString to and from the code page 932 bytes of files and command lines.

#include "Cp932.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvr {

inline QString trimBlanks(const QString& text, bool leading = true, bool trailing = true)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (leading && begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (trailing && end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Empty when a character has no code page 932 form.
inline std::optional<QByteArray> toCp932(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::optional<std::string> bytes =
        cp932::fromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

inline bool representableInCp932(const QString& text)
{
    return toCp932(text).has_value();
}

inline QString fromCp932(const QByteArray& bytes)
{
    return QString::fromStdString(
        cp932::toUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// The first character of a text that code page 932 does not keep: one it has
// no form for (keptAs empty), or one whose form reads back as another
// character (U+301C 〜 is stored as 0x8160, which reads back as U+FF5E ～).
struct Cp932Change {
    QString character;
    QString keptAs;
};
std::optional<Cp932Change> firstCp932Change(const QString& text);

// The text as a file in code page 932 gives it back: every character kept
// or turned into the one its code page 932 form reads back as. Characters
// without a form stay as they are (the caller refuses them).
QString asCp932ReadsBack(const QString& text);

// A character and its code point for a message: 「〜」(U+301C).
QString describeCharacter(const QString& character);

// The words of a search query: blanks (the full-width one included) and other
// white space separate them. Every search of the program takes all of them.
QStringList queryWords(const QString& query);

}  // namespace kvr
