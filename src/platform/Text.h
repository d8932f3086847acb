#pragma once
// Text rules shared by every subsystem: the blank trimming of the Windows
// original (blanks only; tabs and other white space belong to the text) and
// QString to and from the code page 932 bytes of files and command lines.

#include "Cp932.h"

#include <QByteArray>
#include <QString>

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

}  // namespace kvr
