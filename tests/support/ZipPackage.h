/*
 * Packs pairs of name and content through libarchive into one buffer reserved up front, then cuts
 * it to the bytes written.
 */
#pragma once
// A zip package in memory, deflated as Office and LibreOffice write them,
// for documents that tests and benchmarks make (libarchive).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

namespace kvr::test {

inline QByteArray zipPackage(const QList<QPair<QString, QByteArray>>& parts)
{
    // The memory writer cannot grow its buffer, so headers need room beyond the contents: two
    // parts of 100 bytes reserve 4096 + 2 * 1124 = 6344.
    qsizetype total = 4096;
    for (const auto& part : parts)
        total += part.second.size() + 1024;
    QByteArray out(total, '\0');
    size_t used = 0;
    struct archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_set_options(zip, "zip:compression=deflate");
    archive_write_open_memory(zip, out.data(), static_cast<size_t>(out.size()), &used);
    for (const auto& [name, bytes] : parts) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(zip, entry);
        archive_write_data(zip, bytes.constData(), static_cast<size_t>(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so used is final only from here on.
    archive_write_close(zip);
    archive_write_free(zip);
    out.truncate(static_cast<qsizetype>(used));
    return out;
}

}  // namespace kvr::test
