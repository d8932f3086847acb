/*
 * Turns one archive into the rows, stored names and box of a member list. The path passes its
 * checks in a fixed order (file readable, count in 16-bit range, count not -1), and a failed one
 * returns at once with its own box. After that the members are walked one by one, and a final
 * header check can still mark the result damaged without dropping the rows already read.
 */
#include "ContentsListing.h"

#include "Text.h"

#include <QFile>

#include <limits>

namespace kvr {
namespace {

constexpr int32_t kUnreadableArchive = -1;
constexpr uint32_t kOpenMode = 512;
constexpr int32_t kFound = 0;

// File_EXISTS of the tree layer: readable counts, anything else is missing.
bool canOpenForReading(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

MessageBoxRequest missingArchiveBox(const QString& path)
{
    return {QStringLiteral("書庫ファイルが見つかりませんでした") + QStringLiteral("LHA FILE =") + path,
            QStringLiteral("KVR LHA File Not Found"), BoxIcon::Stop};
}

MessageBoxRequest damagedArchiveBox(const QString& path)
{
    return {QStringLiteral("書庫ファイルが壊れています\nLHA FILE =") + path, QStringLiteral("KVR LHA File Damaged"),
            BoxIcon::Stop};
}

// A runtime failure shows its own description, no icon, the application title.
MessageBoxRequest failureBox(const QString& description)
{
    return {description, QString(), BoxIcon::None};
}

}  // namespace

QByteArray Str_Nul_CUT(const QByteArray& text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

MemberRow memberRow(const QString& name)
{
    // "docs/a.txt" gives file "a.txt" and folder "docs/"; a folder member such as "docs/" ends in
    // the slash, so its file part is empty.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {trimBlanks(name, true, false), QString()};
    return {trimBlanks(name.mid(slash + 1), true, false), name.left(slash + 1)};
}

ContentsListing readArchiveContents(ArchiverApi& archiver, const QString& path)
{
    ContentsListing listing;
    if (!canOpenForReading(path)) {
        listing.outcome = ContentsListing::Outcome::ArchiveMissing;
        listing.box = missingArchiveBox(path);
        return listing;
    }

    const QByteArray archivePath = path.toUtf8();
    const int32_t count = archiver.UnlhaGetFileCount(archivePath);
    // The listing holds the member count as a 16-bit signed number.
    if (count > std::numeric_limits<int16_t>::max() || count < std::numeric_limits<int16_t>::min()) {
        listing.outcome = ContentsListing::Outcome::Failed;
        listing.box = failureBox(QStringLiteral("オーバーフローしました。"));
        return listing;
    }

    // Set only past the first two checks: a missing file or an overflowing count leaves the list
    // view.
    listing.reportView = true;
    if (count == kUnreadableArchive) {
        listing.outcome = ContentsListing::Outcome::Unreadable;
        listing.box = damagedArchiveBox(path);
        return listing;
    }

    void* archive = archiver.UnlhaOpenArchive(archivePath, kOpenMode);
    if (count >= 1) {
        listing.rows.reserve(count);
        // One record for the whole listing, zero-filled before the first find.
        QByteArray record(513, '\0');
        int32_t found = archiver.UnlhaFindFirst(archive, QByteArrayLiteral("*.*"), record);
        // Ends at whichever comes first, a find result other than 0 or the full count. With a
        // count of 3 and three members, UnlhaFindNext runs twice.
        for (int32_t read = 0; found == kFound;) {
            // The find fills the whole field, so the bytes after the NUL must go before decoding.
            // The three lists grow together: one index means the same member in each.
            listing.storedBytes.append(Str_Nul_CUT(record));
            listing.storedNames.append(fromCp932(listing.storedBytes.last()));
            listing.rows.append(memberRow(listing.storedNames.last()));
            if (++read == count)
                break;
            found = archiver.UnlhaFindNext(archive, record);
        }
    }
    archiver.UnlhaCloseArchive(archive);
    // Runs for a count of 0 too, so a file that is no archive does not pass for an empty one.
    if (archiver.UnlhaCheckArchive(archivePath) != 1) {
        listing.outcome = ContentsListing::Outcome::Damaged;
        listing.box = damagedArchiveBox(path);
    }
    return listing;
}

}  // namespace kvr
