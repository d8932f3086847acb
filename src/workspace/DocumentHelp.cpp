/*
 * Finds the help file on disk and opens the help and About windows through replaceable callbacks.
 * setHelpWindowHooks fills one process-wide object, which the two Document methods read at each
 * call, so the hooks must be set before the menu is used. The path search tries the program's
 * directory first and the installed directories after it, in list order.
 */
#include "Document.h"
#include "DocumentHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Where `cmake --install` puts the help, relative to the program's own
// directory (so a relocated install still finds it) and as configured.
#ifndef KAVRUN_HELP_DIR_FROM_BIN
#define KAVRUN_HELP_DIR_FROM_BIN "../share/kavrun/help"
#endif
#ifndef KAVRUN_INSTALLED_HELP_DIR
#define KAVRUN_INSTALLED_HELP_DIR "/usr/share/kavrun/help"
#endif

namespace kvr {

namespace {

HelpWindowHooks& hooks()
{
    static HelpWindowHooks installed;
    return installed;
}

}  // namespace

void setHelpWindowHooks(HelpWindowHooks newHooks)
{
    hooks() = std::move(newHooks);
}

QString helpFileName()
{
    return QStringLiteral("Kvr.html");
}

QStringList installedHelpDirectories()
{
    return {
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KAVRUN_HELP_DIR_FROM_BIN))),
        QStringLiteral(KAVRUN_INSTALLED_HELP_DIR),
    };
}

QString helpFilePath(const QString& programDirectory, const QStringList& installedDirectories)
{
    // Joined without a separator, so programDirectory must already end in one.
    const QString beside = programDirectory + helpFileName();
    if (QFileInfo(beside).isFile())
        return beside;
    for (const QString& directory : installedDirectories) {
        const QString candidate = QDir(directory).filePath(helpFileName());
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return beside;
}

QString helpFilePath()
{
    return helpFilePath(App_Path_GET(), installedHelpDirectories());
}

void Document::showAbout()
{
    // An unset std::function throws when called, so without a hook the command does nothing.
    if (hooks().showAbout)
        hooks().showAbout(this, prompter());
}

void Document::showHelpTopics()
{
    if (hooks().showHelp)
        hooks().showHelp(this, helpFilePath());
}

}  // namespace kvr
