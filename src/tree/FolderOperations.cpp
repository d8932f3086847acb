/*
 * Creates, deletes and checks folder and archive nodes, and works out the archive file behind a
 * node's key. A key starts with a marker: 'A' for the root, the next letter for each folder level
 * below, '#' for an archive. Creation runs from Tree_Folder_CREATE through the search for a free
 * number to Tree_Node_ADD; deletion asks first, then removes an archive's file, then the node, and
 * saves the tree. The lock that folderLockAfterClick computes is the one Tree_Folder_CREATE tests.
 */
#include "FolderOperations.h"

#include "DirectoryValues.h"
#include "Settings.h"
#include "Text.h"
#include "TreeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvr {
namespace {

constexpr char16_t kRootMarker = u'A';
constexpr quint8 kFolderImage = 1;
constexpr quint8 kOpenFolderImage = 2;

// True for the marker anywhere in the key; the deletion code tests the first character instead.
bool holdsArchiveMarker(const QString& key)
{
    return key.contains(QChar(kArchiveMarker));
}

namespace folderbox {

MessageBoxRequest createRefused()
{
    return {QStringLiteral("ここに新しくフォルダーを作成することはできません"), QStringLiteral("Folder 作成Error"),
            BoxIcon::Stop};
}

MessageBoxRequest deleteHasChildren()
{
    return {QStringLiteral("下位フォルダーがあるため削除できません\n最下位フォルダーから削除してください"),
            QStringLiteral("KVR Folder Delete Error"), BoxIcon::Stop};
}

MessageBoxRequest deleteRoot()
{
    return {QStringLiteral("このフォルダーは削除できません"), QStringLiteral("KVR Folder Delete Error"), BoxIcon::Stop};
}

MessageBoxRequest deleteConfirm()
{
    return {QStringLiteral("選択されたフォルダーを削除します"), QStringLiteral("KVR 確認"), BoxIcon::Exclamation,
            BoxButtons::YesNo, BoxAnswer::Yes};
}

MessageBoxRequest deleteCancelled()
{
    return {QStringLiteral("フォルダの削除を中止しました"), QStringLiteral("KVR 確認"), BoxIcon::Question};
}

MessageBoxRequest archiveAboutToGo(const QString& path)
{
    return {QStringLiteral("Str_Dat=") + path, QStringLiteral("Kavrun"), BoxIcon::None};
}

MessageBoxRequest archiveDeleteFailed()
{
    return {QStringLiteral("管理ファイルが見つかりませんでした\nフォルダのみ削除します"),
            QStringLiteral("管理ファイル削除エラー"), BoxIcon::Stop};
}

MessageBoxRequest renameEmpty()
{
    return {QStringLiteral("フォルダー名を入力してください\n元の名前に戻します"),
            QStringLiteral("KVR Folder Name Error"), BoxIcon::Stop};
}

MessageBoxRequest renameNotRepresentable()
{
    return {QStringLiteral("フォルダー名に Shift_JIS で表せない文字があります\n元の名前に戻します"),
            QStringLiteral("KVR Folder Name Error"), BoxIcon::Stop};
}

}  // namespace folderbox

}  // namespace

QString nodeKey(char16_t markerCode, qint32 number)
{
    // 'B' with 12 gives "B0000012"; a number above 9999999 is not cut but makes the key longer.
    QString key(1, QChar(markerCode));
    key += QStringLiteral("%1").arg(number, 7, 10, QLatin1Char('0'));
    return key;
}

Node* Tree_Node_ADD(NodeTree& tree, Node* selected, qint32 number, char16_t markerCode, const QString& baseText,
                    quint8 image, quint8 selectedImage, qint16& Node_Added)
{
    if (!selected)
        return nullptr;
    // With two children present the new text ends in 3. After deletions a text can repeat among
    // siblings; the key is what must be unique.
    const QString text = trimBlanks(baseText) + QString::number(selected->children.size() + 1);
    Node* added = nullptr;
    if (tree.add(selected, nodeKey(markerCode, number), text, image, selectedImage, &added) != NodeTree::AddError::None)
        return nullptr;
    Node_Added = -1;
    return added;
}

Node* addNodeWithLowestFreeNumber(NodeTree& tree, Node* selected, char16_t markerCode, const QString& baseText,
                                  quint8 image, quint8 selectedImage, qint32 lastNumber, qint16& Node_Added)
{
    Node_Added = 0;
    if (!selected)
        return nullptr;
    // Tree_Node_ADD with a taken number fails on the duplicate key and nothing
    // else; asking the hash first spares building the text for each of them.
    // The key is rewritten in place: the marker stays, the digits change.
    QString key = nodeKey(markerCode, 1);
    for (qint32 number = 1; number <= lastNumber; ++number) {
        if (number < 10000000) {
            // Digits fill from the right: 42 puts 2 at index 7, 4 at index 6 and 0 at indexes 5
            // down to 1. Index 0 holds the marker.
            for (qint32 rest = number, digit = 7; digit >= 1; --digit, rest /= 10)
                key[digit] = QChar(u'0' + rest % 10);
        } else {
            key = nodeKey(markerCode, number);
        }
        if (tree.contains(key))
            continue;
        // The first free number ends the search whether or not the add works, so a parent outside
        // the tree gives null at once.
        return Tree_Node_ADD(tree, selected, number, markerCode, baseText, image, selectedImage, Node_Added);
    }
    return nullptr;
}

Node* Tree_Folder_CREATE(NodeTree& tree, Node* selected, FolderState& state, Prompter& prompter)
{
    if (!selected || selected->key.isEmpty())
        return nullptr;
    if (state.Folder_Lock == kFolderLocked) {
        prompter.message(folderbox::createRefused());
        return nullptr;
    }
    // The marker follows the depth: under 'A' come 'B' keys, under those 'C'. Numbers are
    // therefore taken per level across the whole tree, not per parent.
    const char16_t markerCode = static_cast<char16_t>(selected->key.at(0).unicode() + 1);
    Node* added = addNodeWithLowestFreeNumber(tree, selected, markerCode, QStringLiteral("新規ﾌｫﾙﾀﾞｰ"), kFolderImage,
                                              kOpenFolderImage, kLastFolderNumber, state.Node_Added);
    state.Folder_Lock = 0;
    return added;
}

bool Tree_Folder_DELETE(NodeTree& tree, Node* selected, FolderState& state, const QString& userName, Prompter& prompter,
                        FileWriter& writer)
{
    if (!confirmFolderDelete(selected, state, prompter))
        return false;
    // The file goes first, while the key can still be read: removeLeaf blanks the node. A missing
    // file does not stop the removal, and a key that names no single file leaves the disk alone.
    if (selected->key.startsWith(QChar(kArchiveMarker))) {
        completeKanriDir(state.Kanri_Dir);
        if (archiveKeyNamesOneFile(selected->key))
            Lzh_File_KILL(archiveFilePath(state.Kanri_Dir, selected->key, QStringLiteral(".LZH")), prompter);
        else
            prompter.message(archiveKeyRefusedBox(selected->key, true));
    }
    if (!tree.removeLeaf(selected))
        return false;
    // Saved after the removal, so the written file lacks the node. If writing fails, the node is
    // still gone from memory and the result stays true.
    const TreeSaveResult saved = Tree_File_SAVE(tree, userName, writer);
    if (!saved.ok)
        prompter.message(treeNotSavedBox(saved.error));
    return true;
}

bool confirmFolderDelete(const Node* selected, FolderState& state, Prompter& prompter)
{
    if (!selected)
        return false;
    // Children are tested before the root marker, so a root with folders below it gets the box
    // about children.
    if (!selected->children.isEmpty()) {
        prompter.message(folderbox::deleteHasChildren());
        return false;
    }
    if (selected->key.startsWith(QChar(kRootMarker))) {
        prompter.message(folderbox::deleteRoot());
        return false;
    }
    // An archive node's file would be looked for below the working directory.
    if (selected->key.startsWith(QChar(kArchiveMarker)) && refuseWindowsKanriDir(prompter, state.Kanri_Dir))
        return false;
    if (prompter.message(folderbox::deleteConfirm()) != BoxAnswer::Yes) {
        prompter.message(folderbox::deleteCancelled());
        return false;
    }
    return true;
}

MessageBoxRequest archiveAboutToGoBox(const QString& path)
{
    return folderbox::archiveAboutToGo(path);
}

MessageBoxRequest archiveDeleteFailedBox()
{
    return folderbox::archiveDeleteFailed();
}

MessageBoxRequest createRefusedBox()
{
    return folderbox::createRefused();
}

MessageBoxRequest treeNotSavedBox(const QString& error)
{
    return {QStringLiteral("ツリーファイルを保存できませんでした\n") + error, QStringLiteral("KVR Tree Save Error"),
            BoxIcon::Stop};
}

void Lzh_File_KILL(const QString& path, Prompter& prompter)
{
    prompter.message(folderbox::archiveAboutToGo(path));
    // findFileIgnoringCase returns path itself when it finds nothing, so remove then fails and the
    // second box appears. The first box shows the path as asked for, which may differ in case from
    // the file deleted.
    if (!QFile::remove(findFileIgnoringCase(path)))
        prompter.message(folderbox::archiveDeleteFailed());
}

std::optional<MessageBoxRequest> renameRefusal(const QString& text)
{
    // The blank test trims a copy; the text itself is left as typed.
    if (trimBlanks(text).isEmpty())
        return folderbox::renameEmpty();
    if (!representableInCp932(text))
        return folderbox::renameNotRepresentable();
    return std::nullopt;
}

bool archiveKeyNamesOneFile(const QString& key)
{
    // Trimmed as archiveFilePath does, so the name tested is the name used. "#0000001" passes,
    // "#a/b" fails on the slash. A null character would end the name early in system calls.
    const QString name = trimBlanks(key);
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

MessageBoxRequest archiveKeyRefusedBox(const QString& key, bool deleting)
{
    return {QStringLiteral("このノードのキーは文書管理ディレクトリの書庫ファイルを指していません\nキー: ") + key
                + (deleting ? QStringLiteral("\nノードだけを削除します")
                            : QStringLiteral("\nこのノードは削除してください")),
            QStringLiteral("KVR Key Error"), BoxIcon::Stop};
}

bool refuseArchiveKey(Prompter& prompter, const QString& key)
{
    if (archiveKeyNamesOneFile(key))
        return false;
    prompter.message(archiveKeyRefusedBox(key));
    return true;
}

std::optional<QString> archiveToList(const Node& node, const QString& Kanri_Dir)
{
    if (!holdsArchiveMarker(node.key) || !archiveKeyNamesOneFile(node.key))
        return std::nullopt;
    // The result may name a file that does not exist, as the lookup falls back to the path built
    // here.
    return findFileIgnoringCase(archiveFilePath(Kanri_Dir, node.key, QStringLiteral(".lzh")));
}

quint8 folderLockAfterClick(const Node& node)
{
    // The first child alone decides; a node without children gives 0.
    if (!node.children.isEmpty() && holdsArchiveMarker(node.children.first()->key))
        return kFolderLocked;
    return 0;
}

QString completedKanriDir(QString Kanri_Dir)
{
    // The empty case must come first, or the next step would turn it into "/", the root of the
    // file system.
    if (Kanri_Dir.isEmpty())
        Kanri_Dir = App_Path_GET();
    if (!Kanri_Dir.endsWith(QLatin1Char('/')))
        Kanri_Dir += QLatin1Char('/');
    return Kanri_Dir;
}

void completeKanriDir(QString& Kanri_Dir)
{
    Kanri_Dir = completedKanriDir(Kanri_Dir);
}

QString archiveFilePath(const QString& Kanri_Dir, const QString& key, const QString& extension)
{
    // "/data/docs", key "#0000001 " and ".LZH" give "/data/docs/#0000001.LZH".
    return completedKanriDir(Kanri_Dir) + trimBlanks(key) + extension;
}

QString findFileIgnoringCase(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return path;
    // Check-in writes ".LZH"; try that spelling before reading the directory.
    const QString upperSuffix =
        info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + info.suffix().toUpper());
    // For "#0000001.lzh" this tries "#0000001.LZH". Without a suffix the built name would end in a
    // bare dot, so that case goes on to the directory.
    if (!info.suffix().isEmpty() && QFileInfo::exists(upperSuffix))
        return upperSuffix;
    const QString name = info.fileName();
    const QDir directory = info.dir();
    // Sorted by name, so that of several spellings the same one is taken each time.
    const QStringList entries = directory.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return directory.filePath(entry);
    // Nothing found: the caller's own open or delete then fails on the name it asked for.
    return path;
}

}  // namespace kvr
