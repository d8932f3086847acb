/*
 * Reads the HTML help into topics, searches them and works out which copy of the help to open.
 * Loading joins broken Japanese lines first, so the style sheet, titles, markup and search text
 * are all cut from the same repaired string. The index that a lookup by id or a search yields is a
 * position in file order and is what the page builder takes; it holds only until the next load,
 * which rebuilds the list. The path functions are separate from the book: they only choose a file
 * name, and loading finds out whether it can be read.
 */
#include "HelpBook.h"

#include "Settings.h"
#include "Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <algorithm>

// Where `cmake --install` puts the help, relative to the program's own
// directory (so a relocated install still finds it) and as configured.
#ifndef KAVRUN_HELP_DIR_FROM_BIN
#define KAVRUN_HELP_DIR_FROM_BIN "../share/kavrun/help"
#endif
#ifndef KAVRUN_INSTALLED_HELP_DIR
#define KAVRUN_INSTALLED_HELP_DIR "/usr/share/kavrun/help"
#endif

namespace kvr {

namespace {

// Collapsing each run of whitespace to one blank lets titles fit on one line and keeps source line
// breaks out of the searched text.
QString plainTextOf(const QString& html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

}  // namespace

// The class has no capturing group, so the pattern in load() can insert it twice and still refer
// to its own first group as \1.
QString japaneseCharacter()
{
    // CJK punctuation, kana, kanji and the full- and half-width forms.
    return QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]");
}

HelpBook::LoadResult HelpBook::load(const QString& helpFile)
{
    // Cleared before the file is opened, so a failed load leaves an empty book, not the previous
    // file's topics.
    m_style.clear();
    m_topics.clear();

    QFile file(helpFile);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Missing;
    QString markup = QString::fromUtf8(file.readAll());
    // HTML shows a line break as a blank, which a Japanese sentence broken
    // across source lines must not get: between two Japanese characters (tags
    // aside) the break and its indentation go.
    static const QRegularExpression brokenJapanese(
        QStringLiteral("(%1(?:</?\\w+[^>]*>)*)[ \\t]*\\r?\\n\\s*(?=(?:</?\\w+[^>]*>)*%1)").arg(japaneseCharacter()));
    // The second character is only looked ahead at, so it can start the next match: "あ", "い" and
    // "う" on three lines become "あいう". A break beside a Latin letter stays.
    markup.replace(brokenJapanese, QStringLiteral("\\1"));

    static const QRegularExpression style(
        QStringLiteral("<style[^>]*>.*?</style>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = style.match(markup); match.hasMatch())
        m_style = match.captured(0);

    static const QRegularExpression section(
        QStringLiteral("<section\\s+id=\"([^\"]+)\"[^>]*>(.*?)</section>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression heading(
        QStringLiteral("<h2[^>]*>(.*?)</h2>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    // The id must directly follow the tag name in double quotes, and a topic ends at the first
    // closing section tag, so sections must not nest.
    for (auto it = section.globalMatch(markup); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        HelpTopic topic;
        topic.id = match.captured(1);
        topic.html = match.captured(2);
        const QRegularExpressionMatch title = heading.match(topic.html);
        topic.title = title.hasMatch() ? plainTextOf(title.captured(1)) : topic.id;
        topic.plainText = plainTextOf(topic.html);
        m_topics.append(topic);
    }
    return m_topics.isEmpty() ? LoadResult::NoTopics : LoadResult::Loaded;
}

int HelpBook::indexOf(const QString& id) const
{
    for (int i = 0; i < m_topics.size(); ++i) {
        if (m_topics[i].id == id)
            return i;
    }
    return -1;
}

QString HelpBook::page(int index) const
{
    if (index < 0 || index >= m_topics.size())
        return {};
    // Both texts go in through one arg() call, so a "%1" or "%2" inside the style sheet or topic
    // is not taken for a placeholder.
    return QStringLiteral("<html><head>%1</head><body>%2</body></html>").arg(m_style, m_topics[index].html);
}

QStringList HelpBook::queryWords(const QString& query)
{
    return kvr::queryWords(query);
}

QList<int> HelpBook::find(const QString& query) const
{
    const QStringList words = queryWords(query);
    QList<int> found;
    for (int i = 0; i < m_topics.size(); ++i) {
        const HelpTopic& topic = m_topics[i];
        // With no words all_of is true, which is how an empty query matches each topic.
        const bool all = std::all_of(words.begin(), words.end(), [&topic](const QString& word) {
            return topic.plainText.contains(word, Qt::CaseInsensitive);
        });
        if (all)
            found.append(i);
    }
    return found;
}

QString helpFileName()
{
    return QStringLiteral("Kvr.html");
}

QStringList installedHelpDirectories()
{
    return {
        QDir::cleanPath(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KAVRUN_HELP_DIR_FROM_BIN))),
        QStringLiteral(KAVRUN_INSTALLED_HELP_DIR),
    };
}

QString helpFilePath(const QString& programDirectory, const QStringList& installedDirectories)
{
    // Joined without a separator, so programDirectory must already end in one.
    const QString beside = programDirectory + helpFileName();
    if (QFileInfo(beside).isFile())
        return beside;
    for (const QString& directory : installedDirectories) {
        const QString candidate = QDir(directory).filePath(helpFileName());
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return beside;
}

QString helpFilePath()
{
    return helpFilePath(App_Path_GET(), installedHelpDirectories());
}

}  // namespace kvr
