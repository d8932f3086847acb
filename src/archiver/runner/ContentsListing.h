#pragma once
// Lha_Contents_LIST without the list control: what the member listing of one
// archive finds (rows of file part and folder part), which view the file list
// ends in, and the box to show. The window empties List_File, switches it to
// the list view, then applies this.

#include "ArchiverApi.h"
#include "Prompter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace kvr {

struct MemberRow {
    QString file;    // the row's text: the name after its last "/", leading blanks removed
    QString folder;  // sub-item 1 ("File Path"): up to and including the last "/"

    bool operator==(const MemberRow&) const = default;
};

struct ContentsListing {
    enum class Outcome {
        Listed,          // the archive was opened and read (possibly no rows)
        ArchiveMissing,  // the not-found box; the list stays in the list view
        Unreadable,      // the library counts -1 members: the damaged box, report view
        Damaged,         // a header is damaged: the damaged box; rows read before it stay
        Failed,          // the failure box; rows read before the failure stay
    };
    Outcome outcome = Outcome::Listed;
    bool reportView = false;        // List_File ends in the report view
    QVector<MemberRow> rows;        // in the order the library reports them
    QStringList storedNames;        // each row's member as the archive names it
    QList<QByteArray> storedBytes;  // the same as stored (code page 932), for the typed interface
    std::optional<MessageBoxRequest> box;
};

// The characters before the first NUL; all of text when it holds none.
QByteArray Str_Nul_CUT(const QByteArray& text);

// Splits a member's stored path; only "/" separates folders.
MemberRow memberRow(const QString& name);

// Reads the members of the archive at `path` (a native path) through the
// library's count, open, find and close calls. The listing stops early when the
// library runs out of members, so a count larger than the archive holds ends
// with the rows read. A file that is there but reads as no archive, or whose
// headers break off, says so: for a document store an archive that lists
// short hides documents.
ContentsListing readArchiveContents(ArchiverApi& archiver, const QString& path);

}  // namespace kvr
