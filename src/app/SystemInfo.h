#pragma once
// Finding and starting the system information tool for the version window's
// "ｼｽﾃﾑ情報(&S)..." button.
//
// The Windows machine registry is an INI file here, written
// by the administrator (QSettings, system scope: /etc/xdg/Kavrun/Kavrun.ini).
// It holds the same key paths and value names, a key path being the INI
// section with "\" between its parts:
//
//   [SOFTWARE\Microsoft\Shared Tools\MSINFO]
//   PATH=/usr/bin/hardinfo
//
//   [SOFTWARE\Microsoft\Shared Tools Location]
//   MSINFO=/opt/msinfo                ; the tool is /opt/msinfo/MSINFO32.EXE
//
// A value is typed as a registry value would be: "dword:0000001a" is a 32-bit
// number, "hex:…" / "hex(n):…", @ByteArray(…) and unquoted comma lists are
// other types; anything else is a string.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace kvr {

// What one value of the store turns into, by the registry's reading rules:
// a string up to its first NUL; a 32-bit number as its decimal text; any other
// type as an empty text (which no program can be started with). nullopt when
// the value cannot be read (longer than the 1024-character buffer).
std::optional<QString> registryValueText(const QVariant& stored);

// Starts a program in its own session; false when it cannot be started.
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
bool startDetachedProgram(const QString& program, const QStringList& arguments);

struct SystemInfoStart {
    enum class Source { None, RegistryPath, RegistryLocation, SearchPath };
    Source source = Source::None;  // where the program was found
    QString program;               // what was (or would have been) started
    bool started = false;
};

class SystemInfo {
public:
    // storeFile: the INI file that stands for the machine registry.
    explicit SystemInfo(QString storeFile = defaultStoreFile());

    static QString defaultStoreFile();
    // Programs that show system information, looked for on PATH in this order
    // when the store names none.
    static const QStringList& searchPathCandidates();

    // One value of the store (key path with "\" between its parts, matched
    // without regard to case like the registry); nullopt when the key or the
    // value is missing or cannot be read.
    std::optional<QString> readValue(const QString& keyPath, const QString& valueName) const;

    // Looks the tool up and starts it. When the result is not started, the
    // caller shows "現時点ではｼｽﾃﾑ情報を使用できません".
    SystemInfoStart start(const ProgramLauncher& launch = startDetachedProgram) const;

private:
    QString m_storeFile;
};

}  // namespace kvr
