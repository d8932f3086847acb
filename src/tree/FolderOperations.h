#pragma once
// The folder operations over the node model, without a window: adding a node
// with a generated key, creating and deleting folders (an archive node with
// its archive file) and what a click on a node decides. The workspace window
// calls these with its selected node and shows the results.
//
// Every question to the user goes through Prompter; the boxes are those the
// window must show, in the order given.

#include "NodeTree.h"
#include "Prompter.h"
#include "SafeFile.h"

#include <QString>

#include <optional>

namespace kvr {

// The program-wide variables the operations read and change.
struct FolderState {
    quint8& Folder_Lock;  // 255: the clicked folder's first child is an archive node
    qint16& Node_Added;   // -1 after a successful Tree_Node_ADD
    QString& Kanri_Dir;   // document management directory, completed in place
};

constexpr quint8 kFolderLocked = 255;
constexpr qint32 kLastFolderNumber = 100000;
constexpr qint32 kLastArchiveNumber = 9999999;
constexpr char16_t kArchiveMarker = u'#';

// Marker character followed by the number with at least seven digits.
QString nodeKey(char16_t markerCode, qint32 number);

// Adds a child of `selected` with the key nodeKey(markerCode, number) and the
// text: base text with blanks trimmed, then the parent's child count plus one.
// On success sets Node_Added to -1 and returns the node (the window makes it
// visible); on any failure returns null without a message.
Node* Tree_Node_ADD(NodeTree& tree, Node* selected, qint32 number, char16_t markerCode, const QString& baseText,
                    quint8 image, quint8 selectedImage, qint16& Node_Added);

// The callers' loop: Node_Added = 0, then Tree_Node_ADD with 1, 2, 3, ... up to
// lastNumber until one is added, which finds the lowest number that no node
// of the whole tree uses with this marker. Each number taken costs one hash
// lookup, so the search is linear in the nodes of that marker at worst.
Node* addNodeWithLowestFreeNumber(NodeTree& tree, Node* selected, char16_t markerCode, const QString& baseText,
                                  quint8 image, quint8 selectedImage, qint32 lastNumber, qint16& Node_Added);

// A folder ("新規ﾌｫﾙﾀﾞｰ" + sibling count, images 1/2) under `selected`; refused
// with a box while Folder_Lock is 255. Null when nothing was added.
Node* Tree_Folder_CREATE(NodeTree& tree, Node* selected, FolderState& state, Prompter& prompter);

// Deletes `selected` when it is a leaf other than the root, after the user
// said Yes; an archive node's file goes too (Lzh_File_KILL). An archive node
// is refused while Kanri_Dir holds a Windows path (kanriDirRefusal). The tree file is
// written after the removal (a failed write is reported in a box; the tree
// keeps its nodes). True when the node was removed.
bool Tree_Folder_DELETE(NodeTree& tree, Node* selected, FolderState& state, const QString& userName, Prompter& prompter,
                        FileWriter& writer = FileWriter::system());

// Tree_Folder_DELETE up to the user's Yes: the refusals (children, the root,
// an archive node under a Windows Kanri_Dir) and the confirmation, with
// their boxes. True when the node may go.
bool confirmFolderDelete(const Node* selected, FolderState& state, Prompter& prompter);
// "Str_Dat=" + path, before an archive file is deleted; the box when it could not be.
MessageBoxRequest archiveAboutToGoBox(const QString& path);
MessageBoxRequest archiveDeleteFailedBox();
// "ここに新しくフォルダーを作成することはできません".
MessageBoxRequest createRefusedBox();

// The box for a tree file that could not be saved after the tree changed.
MessageBoxRequest treeNotSavedBox(const QString& error);

// Shows "Str_Dat=" + path, deletes the archive file, reports a failure; the
// caller goes on either way.
void Lzh_File_KILL(const QString& path, Prompter& prompter);

// Why an in-place edit of a node's label cannot be taken: the text is empty
// or blank, or code page 932 cannot hold it. Nothing when it can; the text is
// then stored as typed.
std::optional<MessageBoxRequest> renameRefusal(const QString& text);

// Node click, the member listing: for a key holding "#", the archive to list
// (Kanri_Dir completed + key + ".lzh", found under any case of its name as on
// Windows); nothing for a root, a folder or a key that names no file directly
// in Kanri_Dir (archiveKeyNamesOneFile). Kanri_Dir itself is not changed.
std::optional<QString> archiveToList(const Node& node, const QString& Kanri_Dir);
// Whether an archive node's key names one file directly in Kanri_Dir: its
// trimmed text is one file name (not empty, no "/", not "." or ".."), as every
// key Kavrun makes is. A tree file from another machine, from Kavrun for
// Windows or from an edit may hold any key; one such as "#dir/../../x" would
// name a file outside the document management directory.
bool archiveKeyNamesOneFile(const QString& key);
// The box that refuses an archive node whose key is no such name, before any
// file is read, extracted or deleted; `deleting`: only the node goes.
MessageBoxRequest archiveKeyRefusedBox(const QString& key, bool deleting = false);
// Shows that box for an archive node whose key names no file directly in
// Kanri_Dir; true then, and the operation reads, extracts and deletes nothing.
bool refuseArchiveKey(Prompter& prompter, const QString& key);

// Node click, Folder_Lock: 255 when the node's first child is an archive node.
quint8 folderLockAfterClick(const Node& node);

// Kanri_Dir completed: the application directory when empty, then a trailing
// separator.
QString completedKanriDir(QString Kanri_Dir);
// The same in place, where an operation keeps the completion for the rest of
// the run (a node click, a deletion, a check-out).
void completeKanriDir(QString& Kanri_Dir);
// Kanri_Dir (completed) + key with blanks trimmed + extension. A lookup: Kanri_Dir is not changed.
QString archiveFilePath(const QString& Kanri_Dir, const QString& key, const QString& extension);
// `path` when it exists; otherwise an existing file of its directory whose name
// differs only in case (the archive names the Windows program wrote and read
// under several spellings); otherwise `path`.
QString findFileIgnoringCase(const QString& path);

}  // namespace kvr
