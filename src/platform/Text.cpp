/*
 * Finds the characters of a text that a trip through code page 932 would lose or alter, and splits
 * queries into words. The check and the conversion walk the text by character and share one round
 * trip, so they agree on what changes.
 */
#include "Text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kvr {

namespace {

// Calls visit(character) for every character, a surrogate pair being one.
template <typename Visit>
void forEachCharacter(const QString& text, Visit visit)
{
    for (qsizetype at = 0; at < text.size();) {
        // A high surrogate that ends the text counts as one unit, so the walk stops exactly at the
        // end.
        const qsizetype width = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        if (!visit(text.mid(at, width)))
            return;
        at += width;
    }
}

std::optional<QString> readBack(const QString& character)
{
    const std::optional<QByteArray> bytes = toCp932(character);
    if (!bytes)
        return std::nullopt;
    return fromCp932(*bytes);
}

}  // namespace

std::optional<Cp932Change> firstCp932Change(const QString& text)
{
    // Most texts are ASCII, which code page 932 keeps.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return std::nullopt;
    std::optional<Cp932Change> change;
    forEachCharacter(text, [&](const QString& character) {
        const std::optional<QString> back = readBack(character);
        if (back && *back == character)
            return true;
        // An empty replacement means the character cannot be encoded at all; otherwise it holds
        // what comes back instead.
        change = Cp932Change{character, back.value_or(QString())};
        return false;
    });
    return change;
}

QString asCp932ReadsBack(const QString& text)
{
    if (!firstCp932Change(text))
        return text;
    QString result;
    forEachCharacter(text, [&](const QString& character) {
        // A character that cannot be encoded stays as it is, so the result may still fail to
        // encode.
        result += readBack(character).value_or(character);
        return true;
    });
    return result;
}

QString describeCharacter(const QString& character)
{
    QStringList codePoints;
    // Pads to four hex digits: "あ" gives U+3042, while a surrogate pair gives one longer number.
    for (const char32_t codePoint : character.toUcs4())
        codePoints << QStringLiteral("U+%1").arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("「%1」(%2)").arg(character, codePoints.join(u' '));
}

QStringList queryWords(const QString& query)
{
    // Without Unicode properties \s matches ASCII blanks only, so the ideographic space is named
    // separately.
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    return query.split(blanks, Qt::SkipEmptyParts);
}

}  // namespace kvr
