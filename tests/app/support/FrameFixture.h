#pragma once
// A main frame over its own program directory and a clean per-user settings
// store, answering boxes from a script.

#include "FailingFileWriter.h"
#include "IdleArchiver.h"
#include "KVMain.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDirectory.h"

#include <QSettings>

#include <memory>

namespace kvr::test {

inline void clearGeometryStore()
{
    QSettings store(QStringLiteral("Kavrun"), QStringLiteral("Kavrun"));
    store.clear();
    store.sync();
}

inline void storeGeometryValues(const QStringList& values)
{
    QSettings store(QStringLiteral("Kavrun"), QStringLiteral("Kavrun"));
    store.beginGroup(QStringLiteral("Settings"));
    const char* names[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
    // A shorter list writes just the leading keys: two values set MainLeft and MainTop and leave
    // the other two as they were.
    for (int i = 0; i < 4 && i < values.size(); ++i)
        store.setValue(QLatin1String(names[i]), values[i]);
    store.endGroup();
    store.sync();
}

inline QStringList storedGeometryValues()
{
    QSettings store(QStringLiteral("Kavrun"), QStringLiteral("Kavrun"));
    store.beginGroup(QStringLiteral("Settings"));
    QStringList values;
    // A key that is not stored gives an empty string, so the result has four entries in the order
    // storeGeometryValues takes.
    for (const char* name : {"MainLeft", "MainTop", "MainWidth", "MainHeight"})
        values.append(store.value(QLatin1String(name)).toString());
    return values;
}

struct FrameFixture {
    TestDirectory directory;
    Settings settings;
    ScriptedPrompter prompter;
    IdleArchiver archiver;
    FailingFileWriter writer;
    // Declared last, so it is destroyed before the objects it was built with.
    std::unique_ptr<KVMain> frame;

    FrameFixture()
    {
        Ini_Table_INIT(settings);
        Ini_File_READ(settings);
        frame = std::make_unique<KVMain>(settings, prompter, archiver, writer);
    }
};

}  // namespace kvr::test
