#pragma once
// The program's help: one HTML file whose topics are its <section id="…">
// elements, each headed by an <h2> title. The help window shows one topic at
// a time and searches their titles and texts.

#include <QList>
#include <QString>
#include <QStringList>

namespace kvr {

struct HelpTopic {
    QString id;         // the section's id, the target of "#id" links
    QString title;      // the <h2> text
    QString html;       // the section's markup
    QString plainText;  // the section as text, title included: what the search reads
};

class HelpBook {
public:
    enum class LoadResult {
        Loaded,
        Missing,   // no file at that path, or it cannot be read
        NoTopics,  // the file holds no <section id="…"> topic
    };

    LoadResult load(const QString& helpFile);

    const QList<HelpTopic>& topics() const { return m_topics; }
    // The topic with this id, or -1.
    int indexOf(const QString& id) const;
    // A page for one topic: the file's own style sheet around the section.
    QString page(int index) const;
    // Topics that hold every word of the query (blanks, the full-width one
    // included, separate words; Latin letters match either case), in file
    // order. An empty query finds every topic.
    QList<int> find(const QString& query) const;

    // The words of a query, as find() separates them.
    static QStringList queryWords(const QString& query);

private:
    QString m_style;
    QList<HelpTopic> m_topics;
};

// A regular expression for one Japanese character: kana, kanji, Japanese
// punctuation and the full- and half-width forms.
QString japaneseCharacter();

// The help file's name: the HTML help that stands in for "Kvr.hlp".
QString helpFileName();
// Where an installed copy keeps the help: <datadir>/kavrun/help as seen from
// the program's own directory (a relocated prefix), then as configured.
QStringList installedHelpDirectories();
// programDirectory followed by the help file's name when that file exists;
// otherwise the first installed copy that exists; otherwise programDirectory
// followed by the name, which the viewer then reports as missing.
QString helpFilePath(const QString& programDirectory, const QStringList& installedDirectories);
// The help file for "ﾄﾋﾟｯｸの検索(&S)": beside the program (App_Path_GET()),
// else installed.
QString helpFilePath();

}  // namespace kvr
