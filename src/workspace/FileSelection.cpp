/*
 * Converts between full paths and selection strings, which hold either one full path or a folder
 * followed by its file names, separated by NULs. selectionResults groups paths into such strings,
 * and parseSelectionResult takes one apart into name and folder pairs. The remaining functions
 * order the listed files and join a folder and a name into a path again.
 */
#include "FileSelection.h"

#include <algorithm>

namespace kvr {

namespace {

constexpr QChar separator = QLatin1Char('/');
constexpr QChar nul = QChar(0);

// The folder part of a full path; the root keeps its separator.
QString folderOf(const QString& fullPath)
{
    // "/d/a.txt" gives "/d", "/a.txt" gives "/", and a bare "a.txt" gives an empty folder.
    const qsizetype last = fullPath.lastIndexOf(separator);
    if (last < 0)
        return QString();
    return last == 0 ? fullPath.left(1) : fullPath.left(last);
}

QString nameOf(const QString& fullPath)
{
    // Without a separator lastIndexOf gives -1, so mid(0) returns the whole string.
    return fullPath.mid(fullPath.lastIndexOf(separator) + 1);
}

}  // namespace

QStringList selectionResults(const QStringList& fullPaths)
{
    // These three lists run in parallel: one index stands for the same folder in each. Folders
    // keep the order in which they first appear, so "/d/a", "/e/b", "/d/c" become "/d" NUL "a" NUL
    // "c", then "/e/b".
    QStringList folders;
    QVector<QStringList> namesByFolder;
    QVector<QString> onlyPath;  // the path as given, for a folder with one file
    for (const QString& path : fullPaths) {
        const QString folder = folderOf(path);
        qsizetype index = folders.indexOf(folder);
        if (index < 0) {
            index = folders.size();
            folders.append(folder);
            namesByFolder.append(QStringList());
            onlyPath.append(path);
        }
        namesByFolder[index].append(nameOf(path));
    }

    QStringList results;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (namesByFolder.at(i).size() == 1) {
            results.append(onlyPath.at(i));
            continue;
        }
        QString result = folders.at(i);
        for (const QString& name : namesByFolder.at(i)) {
            result += nul;
            result += name;
        }
        results.append(result);
    }
    return results;
}

QVector<SelectedFile> parseSelectionResult(const QString& result)
{
    QVector<SelectedFile> items;
    const qsizetype lastSeparator = result.lastIndexOf(separator);

    // No NUL means a single path. Its folder keeps the trailing separator ("/d/"), unlike the
    // folder of a multiple selection ("/d"); selectedFilePath accepts both.
    if (!result.contains(nul)) {
        if (lastSeparator < 0)
            items.append({result, QString()});
        else
            items.append({result.mid(lastSeparator + 1), result.left(lastSeparator + 1)});
        return items;
    }

    // Names hold no separator, so the last one lies in the folder part and the
    // NUL after it ends the folder.
    QString folder;
    qsizetype namesBegin = 0;
    // For "/d" NUL "a" NUL "c" the last separator is at 0 and the NUL at 2, so the names begin at
    // 3.
    const qsizetype folderEnd = lastSeparator < 0 ? -1 : result.indexOf(nul, lastSeparator + 1);
    if (folderEnd >= 0) {
        folder = result.left(folderEnd);
        namesBegin = folderEnd + 1;
    }

    QString name;
    for (qsizetype i = namesBegin; i < result.size(); ++i) {
        if (result.at(i) == nul) {
            items.append({name, folder});
            name.clear();
        } else {
            name += result.at(i);
        }
    }
    // The last name has no NUL after it and is added here; a trailing NUL adds no empty entry.
    if (!name.isEmpty())
        items.append({name, folder});
    return items;
}

bool listsBefore(const QString& a, const QString& b)
{
    // Names that differ only in case are ordered by the exact comparison, so only identical names
    // tie: "A.txt" comes before "a.txt".
    const int byText = a.compare(b, Qt::CaseInsensitive);
    return byText != 0 ? byText < 0 : a < b;
}

QVector<SelectedFile> withPickedFiles(const QVector<SelectedFile>& listed, const QVector<SelectedFile>& picked)
{
    // With the picked files in front, the stable sort places a picked file before a listed one of
    // the same name. Duplicates are kept.
    QVector<SelectedFile> files = picked + listed;
    std::stable_sort(files.begin(), files.end(),
                     [](const SelectedFile& a, const SelectedFile& b) { return listsBefore(a.name, b.name); });
    return files;
}

QString selectedFilePath(const QString& folder, const QString& name)
{
    // Keeps the root from giving "//a.txt".
    if (folder.endsWith(separator))
        return folder + name;
    return folder + separator + name;
}

}  // namespace kvr
