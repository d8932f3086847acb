#include "checkin_workspace.h"

#include "ContentsListing.h"
#include "FileListView.h"
#include "LhaCommandRunner.h"
#include "TreeFile.h"
#include "TreeView.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

namespace kvr::test {

// The order matters: the directory exists before a setting names it, and the settings are applied
// before the document is built and loaded. Clearing the record last keeps prompts raised during
// loading out of the counts the tests make.
WorkspaceFixture::WorkspaceFixture() : archiver(&prompter)
{
    Ini_Table_INIT(settings);
    QDir().mkpath(kanriPath());
    setSetting(QStringLiteral("Kanri Dir"), kanriPath());
    setSetting(QStringLiteral("Tenkai Dir"), appPath() + QStringLiteral("out/"));
    setSetting(QStringLiteral("File Delete"), QStringLiteral("2"));
    document = std::make_unique<Document>(model, help);
    document->load();
    document->show();
    prompter.clearRecord();
}

// Members are destroyed in reverse order of declaration, so the document goes before the help
// windows and the model it was built on.
WorkspaceFixture::~WorkspaceFixture() = default;

void WorkspaceFixture::setSetting(const QString& key, const QString& value)
{
    settings.setValue(key, value);
    Ini_Values_APPLY(settings);
}

Node* WorkspaceFixture::root() const
{
    return model.tree().topLevel().value(0);
}

// The key decides the images: "#0000001" gets 3 and 3, "B0000001" gets 1 and 2. This touches the
// tree alone; an archive node made here has no file until something writes one.
Node* WorkspaceFixture::addNode(Node* parent, const QString& key, const QString& text)
{
    Node* added = nullptr;
    const bool archive = key.startsWith(QLatin1Char('#'));
    model.tree().add(parent, key, text, archive ? 3 : 1, archive ? 3 : 2, &added);
    return added;
}

// For "#0000001" the sources go to archive-source-0000001/ and the archive to kanri/#0000001.LZH.
// Members are added one by one in the map's key order, which becomes their stored order. With no
// members the node is added but no archive is written.
Node* WorkspaceFixture::addArchiveNode(Node* parent, const QString& key, const QString& text,
                                       const QMap<QString, QByteArray>& members)
{
    const QString base = appPath() + QStringLiteral("archive-source-%1/").arg(key.mid(1));
    const QString archivePath = kanriPath() + key + QStringLiteral(".LZH");
    for (auto it = members.begin(); it != members.end(); ++it) {
        const QString path = base + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A store that could not be built ends the whole test program, so no test goes on to judge
        // the window by incomplete data.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            qFatal("cannot write %s", qPrintable(path));
        // Closing writes out buffered bytes; the library opens the file by its path and would
        // otherwise find it short.
        file.close();
        ScriptedPrompter quiet;
        if (!Lha_Command_EXEC(archiver, quiet, QStringLiteral("a"), QStringLiteral(" -x1r0"), archivePath, base, path))
            qFatal("the library could not add %s", qPrintable(path));
    }
    QDir(base).removeRecursively();
    return addNode(parent, key, text);
}

QString WorkspaceFixture::writeSource(const QString& relativePath, const QByteArray& content) const
{
    return directory.write(QStringLiteral("sources/") + relativePath, content);
}

void WorkspaceFixture::pickFiles(const QStringList& paths)
{
    // The answer must be waiting before the click, because the file dialog is asked for while the
    // click is handled.
    prompter.setNextOpenFiles(paths);
    click(3);
}

void WorkspaceFixture::click(int command1Index)
{
    QTest::mouseClick(document->Command1(command1Index), Qt::LeftButton);
}

void WorkspaceFixture::select(Node* node)
{
    document->selectNode(node);
}

QStringList WorkspaceFixture::listedItems() const
{
    QStringList rows;
    // An item "a.txt" with sub-item "x" and icon 3 becomes "a.txt|x|3".
    for (const FileListItem& item : document->List_File()->items())
        rows.append(QStringLiteral("%1|%2|%3").arg(item.text, item.subItem1).arg(item.smallIcon));
    return rows;
}

QStringList WorkspaceFixture::memberNames(const QString& archivePath)
{
    QStringList names;
    for (const MemberRow& row : readArchiveContents(archiver, archivePath).rows)
        names.append(row.folder + row.file);
    return names;
}

// The map sorts by relative path, so two snapshots are equal whatever order the directory was
// walked in. Hidden files count, but an empty folder leaves no trace.
QMap<QString, QByteArray> WorkspaceFixture::filesUnder(const QString& directoryPath)
{
    QMap<QString, QByteArray> files;
    const QDir base(directoryPath);
    QDirIterator it(directoryPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(base.relativeFilePath(path), file.readAll());
    }
    return files;
}

QMap<QString, QByteArray> WorkspaceFixture::extracted(const QString& archivePath)
{
    // The counter gives each call its own directory, extracted-1/ and so on, so files from an
    // earlier extraction cannot pass for new ones. It lies outside kanri/ and does not disturb
    // snapshots of the store.
    const QString destination = appPath() + QStringLiteral("extracted-%1/").arg(++m_extractions);
    QDir().mkpath(destination);
    ScriptedPrompter quiet;
    if (!Lha_Command_EXEC(archiver, quiet, QStringLiteral("e"), QStringLiteral(" -x1r0"), archivePath, destination,
                          QString()))
        return {};
    return filesUnder(destination);
}

// Loads into a separate tree, so the result shows what was saved and not what the window holds in
// memory. A missing file and a failed load both give an empty map. A top-level node has an empty
// parent key.
QMap<QString, QStringList> WorkspaceFixture::treeFileNodes() const
{
    NodeTree loaded;
    QMap<QString, QStringList> nodes;
    if (!QFileInfo::exists(appPath() + QStringLiteral("KVRTree.KVR"))
        || !Tree_File_LOAD(loaded, QStringLiteral("x")).ok)
        return nodes;
    for (int i = 0; i < loaded.size(); ++i) {
        const Node* node = loaded.at(i);
        nodes.insert(node->key,
                     {node->text, node->parent ? node->parent->key : QString(), QString::number(node->image)});
    }
    return nodes;
}

QByteArray WorkspaceFixture::settingsFile() const
{
    return directory.read(QStringLiteral("KVRFILE.INI"));
}

bool followFirstLink(QLabel* label)
{
    label->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(label->window()))
        return false;
    label->setFocus(Qt::TabFocusReason);
    QTest::keyClick(label, Qt::Key_Tab);
    QTest::keyClick(label, Qt::Key_Return);
    return true;
}

QByteArray textContent(int size, int seed)
{
    static const char* const words[] = {"見積書", "invoice", "total",    "2024-04-01", "部署", "amount",
                                        "\r\n",   "No.",     "株式会社", "memo",       " ",    "\t"};
    QRandomGenerator random(static_cast<quint32>(seed));
    QByteArray bytes;
    // The last word can overshoot by at most 11 bytes, since the longest, 株式会社, takes 12 in UTF-8;
    // the spare 16 avoid a reallocation.
    bytes.reserve(size + 16);
    while (bytes.size() < size)
        bytes += words[random.bounded(static_cast<int>(std::size(words)))];
    // Cuts to the exact size, possibly in the middle of a multi-byte character, so the result need
    // not be valid UTF-8.
    bytes.truncate(size);
    return bytes;
}

QByteArray binaryContent(int size, int seed)
{
    QRandomGenerator random(static_cast<quint32>(seed));
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random.bounded(256));
    return bytes;
}

QString longWindowsName()
{
    return QString(100, QChar(u'あ'));
}

// With a five-byte method the header comes to 5 + 8 + 4 + 2 + 1 + 200 + 2 = 222 bytes. Both the
// name length and this total must fit in one byte each, which limits how much longer the name
// could be.
QByteArray archiveWithTheLongWindowsName(const QByteArray& method)
{
    QByteArray name;
    for (int i = 0; i < 100; ++i)
        name += "\x82\xA0";
    QByteArray header = method;
    header += QByteArray(8, '\0');                // packed and original size
    // The explicit length is needed because the data contains zero bytes, at which a plain string
    // would end.
    header += QByteArray("\x00\x00\x21\x00", 4);  // MS-DOS time and date: 1980-01-01
    header += "\x20";                             // attribute, then level 0
    header += '\0';
    header += static_cast<char>(name.size());
    header += name;
    header += QByteArray(2, '\0');  // CRC-16 of no data
    quint8 sum = 0;
    // The level-0 checksum is the sum of the header bytes modulo 256. Going through quint8 keeps
    // bytes such as 0x82 from being added as negative numbers.
    for (const char byte : header)
        sum = static_cast<quint8>(sum + static_cast<quint8>(byte));
    // The size and checksum bytes stand in front and are included in neither value. The final
    // zero, read as a header size of 0, marks the end of the archive.
    return static_cast<char>(header.size()) + QByteArray(1, static_cast<char>(sum)) + header + QByteArray(1, '\0');
}

}  // namespace kvr::test
