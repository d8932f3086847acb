#pragma once
// How picked files become items of List_File. The open dialog answers in one
// of two textual forms, and the items are read back from that text:
//   one file      the full path: folder, "/", name
//   several files the folder, then each name preceded by one NUL; no NUL at
//                 the end
// So a file picked alone is listed with a folder ending in "/" (/docs/), and
// files picked together with a folder without it (/docs), except the root "/".
// The folder is kept exactly as the result gives it: a folder may begin or end
// in a blank here, and "/docs " trimmed would be the sibling "/docs".
// Check-in accepts both forms. Files dropped from a file manager take the
// same way: several dropped files of one folder arrive in the several-files
// form.

#include <QString>
#include <QStringList>
#include <QVector>

namespace kvr {

struct SelectedFile {
    QString name;    // exactly as the result gave it, blanks kept
    QString folder;  // exactly as the result gave it, blanks kept
    bool operator==(const SelectedFile&) const = default;
};

// The dialog results for full paths: one result per folder, in the order in
// which the folders first appear; a folder with one file gives the one-file
// form, a folder with several the several-files form.
QStringList selectionResults(const QStringList& fullPaths);

// The items that one dialog result names, in the order of its names.
QVector<SelectedFile> parseSelectionResult(const QString& result);

// The order of List_File's sorted mode: by text without regard to case, as
// Windows list views sort, then by text.
bool listsBefore(const QString& a, const QString& b);

// Files just picked go ahead of those listed before, and the list is then
// sorted (stably, by listsBefore): the order List_File shows and check-in adds.
QVector<SelectedFile> withPickedFiles(const QVector<SelectedFile>& listed, const QVector<SelectedFile>& picked);

// The full path that check-in hands to the archiver: the folder, with "/"
// between it and the name when the folder does not end in one.
QString selectedFilePath(const QString& folder, const QString& name);

}  // namespace kvr
