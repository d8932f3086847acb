/*
 * Extracts one document from an archive into a temporary folder and hands the copy to an
 * application. openArchiveMember checks the archive file and the library, gets a new subfolder
 * from OpenedMembersFolder, runs the extract command and answers each failure with a message box
 * request. The copies lie in a folder owned by the OpenedMembersFolder object, so that object has
 * to outlive their use.
 */
#include "MemberOpening.h"

#include "ContentsListing.h"
#include "Text.h"
#include "Unlha.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace kvr {

namespace {

const QString kTitle = QStringLiteral("開く");

MessageBoxRequest refusal(const QString& text)
{
    return {text, kTitle, BoxIcon::Stop};
}

}  // namespace

OpenedMembersFolder::OpenedMembersFolder() = default;
OpenedMembersFolder::~OpenedMembersFolder() = default;

// Makes the folder on the first call and returns the same one afterwards. On failure the pointer
// is cleared, so the caller gets an empty path and the next call tries again. By default
// QTemporaryDir deletes the folder and its contents when destroyed.
QString OpenedMembersFolder::path()
{
    if (!m_folder) {
        // QTemporaryDir makes the folder with mkdtemp: mode 0700, owned by this user.
        const QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kavrun-") + user
                                                   + QStringLiteral("-XXXXXX"));
        if (!m_folder->isValid()) {
            m_folder.reset();
            return {};
        }
    }
    return m_folder->path();
}

QString OpenedMembersFolder::newSubfolder()
{
    const QString root = path();
    if (root.isEmpty())
        return {};
    // mkdtemp writes the chosen name over the six X's in this buffer, which then holds the result.
    // A new subfolder per call keeps copies of the same name apart.
    QByteArray pattern = QFile::encodeName(root + QStringLiteral("/open-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

// An archive that cannot be opened gives an empty list, just like one without documents. Names
// ending in "/" are folder entries and are left out.
QStringList storedMemberNames(ArchiverApi& archiver, const QString& archivePath)
{
    QStringList names;
    void* archive = archiver.UnlhaOpenArchive(archivePath.toUtf8(), 0);
    if (!archive)
        return names;
    QByteArray record;
    for (int32_t found = archiver.UnlhaFindFirst(archive, QByteArrayLiteral("*"), record); found == 0;
         found = archiver.UnlhaFindNext(archive, record)) {
        const QString name = fromCp932(Str_Nul_CUT(record));
        if (!name.isEmpty() && !name.endsWith(QLatin1Char('/')))
            names.append(name);
    }
    archiver.UnlhaCloseArchive(archive);
    return names;
}

QStringList membersFailedFor(const QList<ArchiverMemberFailure>& failures, UnlhaMemberCause cause)
{
    QStringList names;
    for (const ArchiverMemberFailure& failure : failures)
        if (failure.cause == cause)
            names.append(failure.member);
    return names;
}

MemberOpenResult openArchiveMember(ArchiverApi& archiver, DocumentOpener& opener, OpenedMembersFolder& folder,
                                   const QString& archivePath, const QString& storedName)
{
    // docs/a.txt is shown as a.txt. Without a slash lastIndexOf gives -1, so mid(0) keeps the
    // whole name.
    const QString shownName = storedName.mid(storedName.lastIndexOf(QLatin1Char('/')) + 1);
    if (!QFileInfo(archivePath).isFile())
        return {
            {},
            refusal(
                QStringLiteral("書庫ファイルが見つからないため「%1」を開けません。\n%2").arg(shownName, archivePath))};
    if (archiver.UnlhaGetRunning() == -1)
        return {{}, refusal(QStringLiteral("'UNLHA.DLL'が他のアプリケーションで使用中です。"))};

    const QString destination = folder.newSubfolder();
    if (destination.isEmpty())
        return {{},
                refusal(QStringLiteral("一時フォルダーを作れないため「%1」を開けません。\n%2")
                            .arg(shownName, QDir::tempPath()))};
    // -p2: the stored name names this member alone, not its namesakes in folders, and a "*" or "?" in it is
    // part of the name, not a wildcard.
    const QByteArray line =
        QStringLiteral("e -x1p2 \"%1\" \"%2/\" \"%3\"").arg(archivePath, destination, storedName).toUtf8();
    ArchiverReport report;
    const int32_t result = archiver.Unlha(line, report);
    // The copy is looked for under the full stored name, folders included, so this path has to
    // agree with the switches in the command.
    const QString copy = destination + QLatin1Char('/') + storedName;
    switch (result) {
        case UNLHA_OK:
            break;
        case UNLHA_BAD_DATA:
            // An extracted file is put in place only once its CRC matched: with the
            // copy there, the member is whole and the damage lies elsewhere in the
            // archive (its listing says so).
            if (!QFileInfo(copy).isFile())
                return {{}, refusal(QStringLiteral("「%1」は書庫の中で壊れているため開けません。").arg(shownName))};
            break;
        case UNLHA_MEMBER_NOT_FOUND:
            return {{}, refusal(QStringLiteral("「%1」は書庫にありません。").arg(shownName))};
        case UNLHA_ARCHIVE_NOT_FOUND:
            return {
                {},
                refusal(
                    QStringLiteral("書庫ファイルが読めないため「%1」を開けません。\n%2").arg(shownName, archivePath))};
        case UNLHA_CANNOT_WRITE:
            // The particular causes are asked for first; anything else falls through to the
            // general message, which quotes the library's own report.
            if (!membersFailedFor(report.memberFailures, UNLHA_CAUSE_NAME_TOO_LONG).isEmpty())
                return {{},
                        refusal(QStringLiteral("「%1」は名前がこのファイルシステムには長すぎるため開けません。\n%2")
                                    .arg(shownName, storedName))};
            if (!membersFailedFor(report.memberFailures, UNLHA_CAUSE_OUT_OF_MEMORY).isEmpty())
                return {{},
                        refusal(QStringLiteral("メモリが足りなくなったため「%1」を開けません。\n%2")
                                    .arg(shownName, storedName))};
            [[fallthrough]];
        default:
            return {{},
                    refusal(QStringLiteral("「%1」を書庫から取り出せませんでした。\n%2")
                                .arg(shownName, QString::fromUtf8(Str_Nul_CUT(report.text)).trimmed()))};
    }
    // A result of UNLHA_OK also passes through here, so success without a file at the expected
    // place is still refused.
    if (!QFileInfo(copy).isFile())
        return {{}, refusal(QStringLiteral("「%1」を書庫から取り出せませんでした。").arg(shownName))};
    // The copy becomes read-only for its owner; nothing here would carry changes to it back into
    // the archive.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    // When no application takes the copy, the result carries an empty path, although the file
    // stays in its subfolder.
    if (!opener.open(copy))
        return {{},
                {{QStringLiteral("「%1」を開くアプリケーションが見つかりません。").arg(shownName), kTitle,
                  BoxIcon::Exclamation}}};
    return {copy, {}};
}

}  // namespace kvr
