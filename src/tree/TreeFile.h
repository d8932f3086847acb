#pragma once
// KVRTree.KVR: 128-byte slots, one per node in node order. The first 96
// bytes of a slot are the record (little-endian):
//   0-3   count of nodes, signed 32-bit, the same in every record
//   4-23  owner: User_Name of the writer
//   24-43 parent key, "OYA" for the root
//   44-73 text
//   74-93 key
//   94    image, 95 selected image
// Text fields are code page 932, left-aligned, blank-padded; readers trim them.
// The last 32 bytes of a slot carry nothing.

#include "NodeTree.h"
#include "Prompter.h"
#include "SafeFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kvr {

struct TreeLoadResult {
    bool ok = true;
    // The failure's own description, for "Form Load ERROR ", in the words of
    // Kavrun for Windows' runtime ("要素が見つかりません。" for a parent key that
    // names no loaded node, "キーがコレクション内で一意ではありません。" for a
    // duplicate key, ...).
    QString error;
    // Where in the file it happened ("レコード 3: 親キー B0000009"); bytes that
    // are not code page 932 are shown as <8F>. Empty when the file as a whole failed.
    QString detail;
    // The unreadable file, kept by Tree_File_LOAD beside the tree file before
    // any save can replace it (full path); empty when there was none to keep.
    QString keptCopy;
    QString keptCopyError;  // why it could not be kept
};

struct TreeSaveResult {
    bool ok = true;
    QString error;
};

// The logon user's name, or "KVR_Root" when the system reports none.
// Characters without a code page 932 form come back as "?", as the ANSI
// call gave them to Kavrun for Windows, so the name can always be saved;
// the others come in their code page 932 form (〜 as ～).
QString userNameFromSystem();

// Tree_File_LOAD into an empty tree: the root when the file is missing, the
// records otherwise. On a failure the nodes added so far stay. A file whose
// count is 0 or negative loads no record and fails, as making the last node
// visible would; the window does that step when ok. A failure that leaves no
// node at all adds the root, as for a missing file.
//
// A file that fails to load is copied first to KVRTree.KVR.damaged-
// YYYYMMDDhhmmss (`now`), a name no save touches: the exit saves the nodes
// loaded so far over it, and the next save would rotate it out of KVRTree.KVB.
TreeLoadResult Tree_File_LOAD(NodeTree& tree, const QString& userName,
                              const QDateTime& now = QDateTime::currentDateTime());
// Tree_File_SAVE: KVRTree.KVR (the old one kept as KVRTree.KVB), written
// crash-safely. A node text that code page 932 cannot hold fails the save
// with a text naming the node; on any failure neither file changes. Every
// top-level node is written with the parent key "OYA".
//
// A tree file that Kavrun did not write itself (one copied from Kavrun for
// Windows) is kept once as KVRTree.KVR.before-kavrun before the first save
// over it; when that copy cannot be made the save fails. KVRTree.KVR.sha256
// holds the digest of the file Kavrun wrote last, which tells its own
// files from others.
TreeSaveResult Tree_File_SAVE(const NodeTree& tree, const QString& userName, FileWriter& writer = FileWriter::system());

// The load error box: "Form Load ERROR ", a line feed and the failure's own
// description; then, after a blank line, where it happened and where the
// unreadable file was kept.
MessageBoxRequest treeLoadFailedBox(const TreeLoadResult& result);

// The file's bytes for a tree, and a tree from bytes: the format itself,
// independent of where the file lives.
bool encodeTreeFile(const NodeTree& tree, const QString& userName, QByteArray& bytes, QString& error);
TreeLoadResult decodeTreeFile(const QByteArray& bytes, NodeTree& tree);

// -1 when the path can be opened for reading, else 0.
qint16 File_EXISTS(const QString& path);

}  // namespace kvr
