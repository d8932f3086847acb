// Every Qt test program keeps Qt's per-user settings (the frame's geometry,
// the shared store's connection) in a directory of its own, made as the
// program starts and removed as it ends. Run by hand, outside the homes ctest
// gives each program, a test neither reads the user's settings nor leaves its
// own behind: a shared store test stopped half-way would otherwise leave its
// connection for every later test and start of Kavrun.

#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

namespace {

void keepSettingsApart()
{
    static QTemporaryDir directory;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, directory.path());
}

}  // namespace

Q_CONSTRUCTOR_FUNCTION(keepSettingsApart)
