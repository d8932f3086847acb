#pragma once
// Kavrun's own tokens (BigramTokens.h) as PostgreSQL text search values.
// PostgreSQL's parser never sees a text: the tokens are made here, the same
// as the personal index makes them, and reach the server as the input forms
// of tsvector and tsquery, each a bound parameter. No text search
// configuration takes part, so nothing is stemmed, dropped or folded again
// (what the simple configuration would do, short of its lower-casing, which
// the tokens have had already).

#include "BigramTokens.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace kvr {

// What a tsvector keeps exactly: positions up to 16383, and at most 256
// places of one lexeme (more are dropped, and a phrase could then miss).
inline constexpr int kLastTsvectorPosition = 16383;
inline constexpr int kMostPlacesOfALexeme = 255;
// The longest lexeme a tsvector takes, in bytes.
inline constexpr int kLongestLexeme = 2046;

// A lexeme in the quotes of the input forms ('it''s').
QString quotedLexeme(const QString& lexeme);

// A tsvector of lexemes at positions (from 1), in its input form; nothing
// when the tsvector could not keep them exactly.
struct PositionedLexeme {
    QString lexeme;
    int position = 0;
};
std::optional<QString> tsvectorInput(const QVector<PositionedLexeme>& lexemes);

// The tsquery of one phrase ('ab' <-> 'bc' <-> 'c':*); empty for no tokens.
QString phraseQuery(const QVector<QueryToken>& tokens);
// Phrases that must all hold (each in parentheses, joined by &).
QString allOf(const QStringList& queries);

// The tsquery of a folded name query: each blank-separated word's
// nameQueryGrams, all of them; empty when the query has no word.
QString nameQuery(const QStringList& foldedWords);
// The tsvector of a folded name's grams, or nothing when it is too long for one.
std::optional<QString> nameVector(const QString& folded);

// --- the content index
// A member's text is kept in pieces, each within what a tsvector keeps
// exactly. The tsvector of a piece holds its own tokens and then the first
// kPieceOverlap tokens of the next piece, so a phrase of up to
// kPieceOverlap + 1 tokens that starts in a piece is found in it.
inline constexpr int kPieceOverlap = 63;
struct ContentPiece {
    QString body;    // the piece's own text: the member's text is the bodies in order
    QString tail;    // the text of the overlap, after the body
    QString tokens;  // tsvector input
};
QVector<ContentPiece> contentPieces(const QByteArray& utf8);

// The tsquery of each blank-separated word of a content query (queryPhrase,
// as the personal index asks FTS5), a word with more tokens than one piece
// holds as the phrases of its parts. Words with no token are left out.
struct ContentQuery {
    QStringList words;  // one tsquery each; a member must hold every one
    // A word was cut into parts: a member that holds them all may still not
    // hold the word, and its text must be looked at.
    bool needsCheck = false;
};
ContentQuery contentQuery(const QString& query);

// A text[] parameter in the array input form.
QString textArray(const QStringList& values);

}  // namespace kvr
