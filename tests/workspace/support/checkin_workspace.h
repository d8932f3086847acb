#pragma once
// The workspace window over a temporary program directory, with the real
// archiver and scripted answers: what the check-in, check-out and file-list
// tests drive. Sources live under "sources/", archives under "kanri/",
// extractions under "out/" of the program directory unless a test says other.

#include "Document.h"
#include "FailingFileWriter.h"
#include "LibraryArchiver.h"
#include "RecordingHelpWindows.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QLabel;

namespace kvr::test {

class WorkspaceFixture {
public:
    WorkspaceFixture();
    ~WorkspaceFixture();

    TestDirectory directory;
    Settings settings;
    ScriptedPrompter prompter;
    LibraryArchiver archiver;
    FailingFileWriter writer;
    Workspace model{settings, prompter, archiver, writer};
    RecordingHelpWindows help;
    std::unique_ptr<Document> document;

    // The program directory, with its trailing "/".
    QString appPath() const { return directory.path(); }
    // Kanri_Dir as the tests set it up ("kanri/" of the program directory).
    QString kanriPath() const { return appPath() + QStringLiteral("kanri/"); }

    // Sets a settings row and applies the table to the variables, as a read of
    // the settings file would.
    void setSetting(const QString& key, const QString& value);

    Node* root() const;
    // A child under parent with this key and text (images of folder or archive).
    Node* addNode(Node* parent, const QString& key, const QString& text);
    // An archive node whose archive holds these files (name → bytes), written
    // by the library itself with the given base-relative names.
    Node* addArchiveNode(Node* parent, const QString& key, const QString& text,
                         const QMap<QString, QByteArray>& members);

    // A source file under "sources/".
    QString writeSource(const QString& relativePath, const QByteArray& content) const;
    // "登録ファイル" with these files picked in the dialog.
    void pickFiles(const QStringList& paths);
    void click(int command1Index);
    void select(Node* node);

    // (text, sub-item 1, small icon) of each item of List_File, in display order.
    QStringList listedItems() const;

    // The members of an archive in stored order, folders separated by "/".
    QStringList memberNames(const QString& archivePath);
    // Every file under a directory, relative path → bytes.
    static QMap<QString, QByteArray> filesUnder(const QString& directory);
    // The archive extracted with its folders by the library into a fresh
    // directory, relative path → bytes.
    QMap<QString, QByteArray> extracted(const QString& archivePath);

    // Reloads the tree file into a fresh model: key → (text, parent key, image).
    QMap<QString, QStringList> treeFileNodes() const;
    QByteArray settingsFile() const;

private:
    int m_extractions = 0;
};

// 100 × あ: 200 bytes in code page 932, as Kavrun for Windows stores it, but 300 in UTF-8, more than a
// Linux name holds, so no file here could have been checked in under it.
QString longWindowsName();
// An archive of one empty member of that name, in a level-0 header: a stored file (-lh0-), or a folder
// entry (-lhd-).
QByteArray archiveWithTheLongWindowsName(const QByteArray& method = QByteArrayLiteral("-lh0-"));

// Follows the first link of a label from the keyboard, as a user does: the
// label's window in front, Tab into the label's links, Enter. False when
// the window could not be made active.
bool followFirstLink(QLabel* label);

// Bytes that look like a document: text with some structure, or binary noise.
QByteArray textContent(int size, int seed);
QByteArray binaryContent(int size, int seed);

}  // namespace kvr::test
