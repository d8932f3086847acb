#pragma once
// Help menu of the workspace window: the version window About and the help
// topics. Both windows belong to the application shell, which links the
// workspace and not the other way round; the shell hands them over at
// start-up (installHelpWindows), and tests may hand over their own.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kvr {

class Prompter;

struct HelpWindowHooks {
    // Shows About modally over opener; returns when it has closed.
    std::function<void(QWidget* opener, Prompter& prompter)> showAbout;
    // Shows the help viewer on its search page for this help file.
    std::function<void(QWidget* opener, const QString& helpFile)> showHelp;
};

void setHelpWindowHooks(HelpWindowHooks hooks);

// The help file's name: the HTML help that stands in for "Kvr.hlp".
QString helpFileName();
// Where an installed copy keeps the help: <datadir>/kavrun/help as seen from
// the program's own directory (a relocated prefix), then as configured.
QStringList installedHelpDirectories();
// programDirectory followed by the help file's name when that file exists;
// otherwise the first installed copy that exists; otherwise programDirectory
// followed by the name, which the viewer then reports as missing.
QString helpFilePath(const QString& programDirectory, const QStringList& installedDirectories);
// The help file for "ﾄﾋﾟｯｸの検索(&S)": beside the program (App_Path_GET()),
// else installed.
QString helpFilePath();

}  // namespace kvr
