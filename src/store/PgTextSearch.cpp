#include "PgTextSearch.h"

#include <QHash>

namespace kvr {

QString quotedLexeme(const QString& lexeme)
{
    QString quoted = lexeme;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> tsvectorInput(const QVector<PositionedLexeme>& lexemes)
{
    QHash<QString, int> places;
    QString input;
    for (const PositionedLexeme& one : lexemes) {
        if (one.position < 1 || one.position > kLastTsvectorPosition || one.lexeme.isEmpty()
            || one.lexeme.toUtf8().size() > kLongestLexeme || ++places[one.lexeme] > kMostPlacesOfALexeme)
            return std::nullopt;
        if (!input.isEmpty())
            input += QLatin1Char(' ');
        input += quotedLexeme(one.lexeme) + QLatin1Char(':') + QString::number(one.position);
    }
    return input;
}

QString phraseQuery(const QVector<QueryToken>& tokens)
{
    QStringList parts;
    for (const QueryToken& token : tokens)
        parts.append(quotedLexeme(QString::fromUtf8(token.token)) + (token.prefix ? QStringLiteral(":*") : QString()));
    return parts.join(QLatin1String(" <-> "));
}

QString allOf(const QStringList& queries)
{
    QStringList parts;
    for (const QString& query : queries)
        if (!query.isEmpty())
            parts.append(QLatin1Char('(') + query + QLatin1Char(')'));
    return parts.join(QLatin1String(" & "));
}

QString nameQuery(const QStringList& foldedWords)
{
    QStringList phrases;
    for (const QString& word : foldedWords)
        phrases.append(phraseQuery(nameQueryGrams(word)));
    return allOf(phrases);
}

std::optional<QString> nameVector(const QString& folded)
{
    QVector<PositionedLexeme> lexemes;
    for (NameGram& gram : nameGrams(folded))
        lexemes.append({std::move(gram.gram), gram.position});
    return tsvectorInput(lexemes);
}

QString textArray(const QStringList& values)
{
    QStringList quoted;
    for (QString value : values) {
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted.append(QLatin1Char('"') + value + QLatin1Char('"'));
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

}  // namespace kvr
