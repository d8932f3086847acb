// Check-in and check-out through the workspace window, the code the buttons
// run, against the archiver tool doing the same work in one call:
//   check-in of N generated files   vs  kavrun-lha a - -x1r0 ARCHIVE BASE/ FILE...
//   check-out of the archive        vs  kavrun-lha e ARCHIVE DEST/
// The per-file "a" command lines of a check-in must not copy the growing
// archive for every file, so the goal for both ratios is at most 1.3. Every
// result is verified (members, extracted bytes) before a figure is printed.
//
//   kavrun_checkin_bench --tool build/bin/kavrun-lha --work DIR [--runs 3] [--files 1000] [--mb 100]

#include "Document.h"
#include "FileListView.h"
#include "LibraryArchiver.h"
#include "Prompter.h"
#include "RecordingHelpWindows.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kvr;

namespace {

// Answers every question as a user who wants the work done would; counts the boxes.
class BenchPrompter : public Prompter {
public:
    // What the open-file dialog returns; runWindow sets it just before it presses the button that
    // asks for files.
    QStringList files;
    // The texts of the message boxes in the order shown. runWindow compares them with the expected
    // ones, so an unexpected error box fails the benchmark instead of being answered unseen.
    QStringList boxTexts;
    BoxAnswer message(const MessageBoxRequest& request) override
    {
        boxTexts.append(request.text);
        return request.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    }
    void beep() override {}
    QStringList openFiles(const OpenFilesRequest&) override { return files; }
    // Answers as if the dialog were cancelled. The check-out is expected in the directory given in
    // the settings, so no choice is needed here.
    DirectoryChoice pickDirectory() override { return {DirectoryChoice::Outcome::Cancelled, {}}; }
    OverwriteAnswer askOverwrite(const QString&) override { return OverwriteAnswer::YesToAll; }
};

// Stops at the first wrong result; the figures are printed only at the end of main, so a failed
// run shows none.
[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(what));
    std::exit(1);
}

// Makes compressible text by drawing words at random, with a number after about one word in eight.
// The generator is passed by reference, so each file continues the sequence and differs from the
// one before.
QByteArray textBytes(qsizetype size, QRandomGenerator& random)
{
    static const char* const words[] = {"見積書", "invoice ", "total ", "2024-04-01 ", "部署 ",      "amount=", "\r\n",
                                        "No.",    "株式会社", "memo ",  "御中 ",       "0123456789", "\t"};
    QByteArray bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        bytes += words[random.bounded(static_cast<int>(std::size(words)))];
        if (random.bounded(8) == 0)
            bytes += QByteArray::number(random.bounded(100000));
    }
    // The loop overshoots by up to a word and a number, and this cuts back to the exact size. A
    // multi-byte character may be split at the end, which does no harm as the files are compared
    // as bytes.
    bytes.truncate(size);
    return bytes;
}

// Without noise, each 32-byte record has 4 random bytes followed by 28 fixed ones, position times
// 7, from 28 at position 4 to 217 at position 31. That packs well, while noise hardly packs at
// all.
QByteArray binaryBytes(qsizetype size, QRandomGenerator& random, bool noise)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // Records of 32 bytes with a few changing fields, or pure noise.
        bytes[i] = static_cast<char>(noise || i % 32 < 4 ? random.bounded(256) : (i % 32) * 7);
    }
    return bytes;
}

// N files of mixed kinds whose sizes add up to about totalBytes.
QMap<QString, QByteArray> generate(const QString& directory, int fileCount, qint64 totalBytes)
{
    // A fixed seed gives the same names, sizes and contents each time for the same count and
    // total.
    QRandomGenerator random(20240401);
    std::vector<double> weights(fileCount);
    double weightSum = 0;
    for (double& weight : weights) {
        weight = std::exp(random.generateDouble() * 6.0);  // sizes over about 2.5 decades
        weightSum += weight;
    }
    QMap<QString, QByteArray> files;
    QDir().mkpath(directory);
    for (int i = 0; i < fileCount; ++i) {
        // Each file gets its share of the total, rounded down: a weight of 2 in a sum of 1000
        // takes 209,715 of 104,857,600 bytes. The files together therefore fall short of the total
        // by less than one byte each.
        const qsizetype size = static_cast<qsizetype>(weights[i] / weightSum * static_cast<double>(totalBytes));
        const int kind = i % 5;  // 3 of 5 text, 1 structured binary, 1 noise
        // The padded index keeps the names unique. Each seventh file has a Japanese name, so names
        // outside ASCII go through both ways of packing: index 0 is 報告書-0000.txt, index 3 is
        // doc-0003.bin.
        const QString name = (i % 7 == 0 ? QStringLiteral("報告書-%1").arg(i, 4, 10, QLatin1Char('0'))
                                         : QStringLiteral("doc-%1").arg(i, 4, 10, QLatin1Char('0')))
            + (kind < 3 ? QStringLiteral(".txt") : QStringLiteral(".bin"));
        const QByteArray bytes = kind < 3 ? textBytes(size, random) : binaryBytes(size, random, kind == 4);
        QFile file(directory + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            fail(QStringLiteral("cannot write ") + file.fileName());
        files.insert(name, bytes);
    }
    return files;
}

// Reads a whole tree into memory, keyed by the path relative to the directory. Comparing the map
// with the generated one finds missing, extra and changed files at once; a directory that does not
// exist gives an empty map.
QMap<QString, QByteArray> filesIn(const QString& directory)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(directory).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// Runs a program to its end and returns the wall time in seconds, process start included. The
// argument list must not be empty, since the error message quotes its first entry.
double runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(tool, arguments);
    // -1 waits without limit; the default of 30 seconds could cut off a large run. A program that
    // cannot be started also ends here, because the wait then fails.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("%1 %2: %3")
                 .arg(tool, arguments.first(), QString::fromLocal8Bit(process.readAllStandardError())));
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Verifies in two steps, the tool's own test and then a full extraction compared with the expected
// bytes. The scratch directory is cleared first so that old files cannot count.
void verifyArchive(const QString& tool, const QString& archive, const QString& scratch,
                   const QMap<QString, QByteArray>& expected, const char* what)
{
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    runTool(tool, {QStringLiteral("t"), archive});
    runTool(tool, {QStringLiteral("e"), archive, scratch + QLatin1Char('/')});
    if (filesIn(scratch) != expected)
        fail(QStringLiteral("%1: the archive does not hold the files").arg(QLatin1String(what)));
    QDir(scratch).removeRecursively();
}

struct WindowRun {
    double checkIn = 0;
    double checkOut = 0;
    QString archive;
};

// One check-in and one check-out in a fresh program directory, as a user runs them.
WindowRun runWindow(const QString& programDirectory, const QStringList& sources, bool deleteSources,
                    const QMap<QString, QByteArray>& expected)
{
    QDir().mkpath(programDirectory + QStringLiteral("kanri"));
    setAppPath(programDirectory);
    Settings settings;
    // The values are set between INIT and APPLY, and before the workspace that takes these
    // settings is built. File Delete is "1" to delete the sources after the check-in and "2" to
    // keep them.
    Ini_Table_INIT(settings);
    settings.setValue(QStringLiteral("Kanri Dir"), programDirectory + QStringLiteral("kanri/"));
    settings.setValue(QStringLiteral("Tenkai Dir"), programDirectory + QStringLiteral("out/"));
    settings.setValue(QStringLiteral("Tenkai Option"), QStringLiteral("0"));
    settings.setValue(QStringLiteral("File Delete"), deleteSources ? QStringLiteral("1") : QStringLiteral("2"));
    Ini_Values_APPLY(settings);

    // Each object is built from the ones above it, so the order matters. On return they are
    // destroyed in reverse, the document first.
    BenchPrompter prompter;
    LibraryArchiver archiver(&prompter);
    Workspace workspace(settings, prompter, archiver);
    test::RecordingHelpWindows help;
    Document document(workspace, help);
    document.load();
    document.show();
    Node* folder = nullptr;
    workspace.tree().add(workspace.tree().topLevel().value(0), QStringLiteral("B0000001"), QStringLiteral("bench"), 1,
                         2, &folder);
    document.selectNode(folder);
    // The button asks the prompter for files and gets the sources. The count is checked before the
    // clock starts, so that a shorter list cannot pass for a fast check-in.
    prompter.files = sources;
    document.Command1(3)->click();
    if (document.List_File()->count() != sources.size())
        fail(QStringLiteral("the file list holds %1 items").arg(document.List_File()->count()));

    WindowRun run;
    QElapsedTimer clock;
    clock.start();
    // click() returns only after the directly connected handlers have run, so the clock read next
    // covers their work.
    document.Command1(0)->click();
    run.checkIn = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // A good check-in shows no box and adds exactly one node below the folder.
    if (!prompter.boxTexts.isEmpty() || folder->children.size() != 1)
        fail(QStringLiteral("check-in: ") + prompter.boxTexts.join(QStringLiteral(" | ")));
    run.archive = programDirectory + QStringLiteral("kanri/#0000001.LZH");
    for (const QString& source : sources)
        if (QFileInfo::exists(source) == deleteSources)
            fail(QStringLiteral("check-in: source kept or deleted against File Delete: ") + source);

    document.selectNode(folder->children.first());
    clock.restart();
    document.Command1(1)->click();
    run.checkOut = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // The list was empty after the check-in, so it must now hold exactly the question before the
    // extraction and the notice after it.
    if (prompter.boxTexts
        != QStringList{QStringLiteral("選択されたフォルダの展開を実行しますか"),
                       QStringLiteral("フォルダ展開が終了しました")})
        fail(QStringLiteral("check-out: ") + prompter.boxTexts.join(QStringLiteral(" | ")));
    if (filesIn(programDirectory + QStringLiteral("out")) != expected)
        fail(QStringLiteral("check-out: the extracted files differ from the sources"));
    return run;
}

// Takes a copy, so the caller's values keep their order. With an even count the larger of the two
// middle values is used; the list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Writes a fresh set of sources for a check-in that deletes them. The paths come back in the map's
// key order, the same order main uses for the original sources.
QStringList copyAll(const QMap<QString, QByteArray>& files, const QString& directory)
{
    QDir().mkpath(directory);
    QStringList paths;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(directory + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            fail(QStringLiteral("cannot write ") + file.fileName());
        paths.append(file.fileName());
    }
    return paths;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Line buffering makes each line appear at once even when stdout is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QString tool;
    QString work;
    int runs = 3;
    int fileCount = 1000;
    qint64 megabytes = 100;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& key = arguments[i];
        const QString& value = arguments[i + 1];
        if (key == QLatin1String("--tool"))
            tool = value;
        else if (key == QLatin1String("--work"))
            work = value;
        else if (key == QLatin1String("--runs"))
            runs = std::max(1, value.toInt());
        else if (key == QLatin1String("--files"))
            fileCount = std::max(1, value.toInt());
        else if (key == QLatin1String("--mb"))
            megabytes = std::max<qint64>(1, value.toLongLong());
    }
    if (tool.isEmpty() || work.isEmpty())
        fail(
            QStringLiteral("usage: kavrun_checkin_bench --tool KAVRUN_LHA --work DIR [--runs N] [--files N] [--mb N]"));
    // The paths below are made by plain concatenation, so the trailing slash is required.
    work = QDir(work).absolutePath() + QLatin1Char('/');

    const QString sourceDirectory = work + QStringLiteral("sources/");
    // The shift turns MiB into bytes: 100 becomes 104,857,600, which the line below shows as 104.9
    // because it counts in millions.
    const QMap<QString, QByteArray> expected = generate(sourceDirectory, fileCount, megabytes << 20);
    QStringList sources;
    qint64 totalBytes = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        sources.append(sourceDirectory + it.key());
        totalBytes += it.value().size();
    }
    std::printf("%d files, %.1f MB, %d runs (medians)\n", fileCount, double(totalBytes) / 1e6, runs);

    std::vector<double> windowIn, windowOut, windowInDeleting, toolIn, toolOut, tarIn;
    // Each round runs all the variants once, so a change in the machine's load touches them alike
    // and the ratios stay meaningful.
    for (int run = 0; run < runs; ++run) {
        const QString programDirectory = work + QStringLiteral("window-%1/").arg(run);
        // The sources are kept here, because the later rounds, the tool and tar all read the same
        // files.
        const WindowRun window = runWindow(programDirectory, sources, false, expected);
        verifyArchive(tool, window.archive, work + QStringLiteral("verify"), expected, "check-in");
        windowIn.push_back(window.checkIn);
        windowOut.push_back(window.checkOut);
        QDir(programDirectory).removeRecursively();

        // With File Delete 1 every member is read back before its source goes.
        const QString deletingDirectory = work + QStringLiteral("deleting-%1/").arg(run);
        const QStringList copies = copyAll(expected, deletingDirectory + QStringLiteral("sources/"));
        // Only the check-in time is kept. runWindow itself has already compared the files
        // extracted from this archive with the originals.
        windowInDeleting.push_back(runWindow(deletingDirectory, copies, true, expected).checkIn);
        QDir(deletingDirectory).removeRecursively();

        const QString archive = work + QStringLiteral("tool-%1.lzh").arg(run);
        toolIn.push_back(runTool(
            tool,
            QStringList{QStringLiteral("a"), QStringLiteral("-"), QStringLiteral("-x1r0"), archive, sourceDirectory}
                + sources));
        verifyArchive(tool, archive, work + QStringLiteral("verify"), expected, "kavrun-lha a");
        const QString destination = work + QStringLiteral("tool-out-%1/").arg(run);
        QDir().mkpath(destination);
        toolOut.push_back(runTool(tool, {QStringLiteral("e"), archive, destination}));
        if (filesIn(destination) != expected)
            fail(QStringLiteral("kavrun-lha e: the extracted files differ from the sources"));
        QDir(destination).removeRecursively();
        QFile::remove(archive);

        // The same folder through tar and gzip, the yardstick of a small-file check-in.
        const QString tarball = work + QStringLiteral("tool-%1.tgz").arg(run);
        // Serves only as a time to compare with, so its tarball is deleted without being unpacked.
        tarIn.push_back(
            runTool(QStringLiteral("tar"),
                    {QStringLiteral("-czf"), tarball, QStringLiteral("-C"), sourceDirectory, QStringLiteral(".")}));
        QFile::remove(tarball);
    }

    // The rates are based on the size of the sources, not of the archives: 104.9 MB in 0.5 s is
    // shown as 209.8 MB/s.
    const double mb = double(totalBytes) / 1e6;
    std::printf("%-44s %8.3f s %8.1f MB/s\n", "check-in, window (File Delete 2)", median(windowIn),
                mb / median(windowIn));
    std::printf("%-44s %8.3f s %8.1f MB/s\n", "check-in, window (File Delete 1, read back)", median(windowInDeleting),
                mb / median(windowInDeleting));
    std::printf("%-44s %8.3f s %8.1f MB/s\n", "kavrun-lha a, one call", median(toolIn), mb / median(toolIn));
    std::printf("%-44s %8.3f s %8.1f MB/s\n", "tar -czf of the folder", median(tarIn), mb / median(tarIn));
    std::printf("%-44s %8.3f s %8.1f MB/s\n", "check-out, window", median(windowOut), mb / median(windowOut));
    std::printf("%-44s %8.3f s %8.1f MB/s\n", "kavrun-lha e", median(toolOut), mb / median(toolOut));
    // The ratios are made from two medians. The goals are only printed beside them; missing one
    // does not change the exit status, which tells of wrong results alone.
    std::printf("ratio check-in / kavrun-lha a:                  %.2f (goal <= 1.30)\n",
                median(windowIn) / median(toolIn));
    std::printf("ratio check-in with read-back / kavrun-lha a:   %.2f\n", median(windowInDeleting) / median(toolIn));
    std::printf("ratio check-in / tar -czf:                      %.2f (goal <= 3 for 3,000 small files)\n",
                median(windowIn) / median(tarIn));
    std::printf("ratio check-out / kavrun-lha e:                 %.2f (goal <= 1.30)\n",
                median(windowOut) / median(toolOut));
    return 0;
}
