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

#include <QByteArray>
#include <QString>

namespace kvr {

struct TreeLoadResult {
    bool ok = true;
    QString error;  // the failure's own description, for "Form Load ERROR "
};

struct TreeSaveResult {
    bool ok = true;
    QString error;
};

// The logon user's name, or "KVR_Root" when the system reports none.
QString userNameFromSystem();

// Tree_File_LOAD into an empty tree: the root when the file is missing, the
// records otherwise. On a failure the nodes added so far stay.
TreeLoadResult Tree_File_LOAD(NodeTree& tree, const QString& userName);
// Tree_File_SAVE: KVRTree.KVR (the old one kept as KVRTree.KVB), written
// crash-safely. A node text that code page 932 cannot hold fails the save.
TreeSaveResult Tree_File_SAVE(const NodeTree& tree, const QString& userName);

// The file's bytes for a tree, and a tree from bytes: the format itself,
// independent of where the file lives.
bool encodeTreeFile(const NodeTree& tree, const QString& userName, QByteArray& bytes, QString& error);
TreeLoadResult decodeTreeFile(const QByteArray& bytes, NodeTree& tree);

// -1 when the path can be opened for reading, else 0.
qint16 File_EXISTS(const QString& path);

}  // namespace kvr
