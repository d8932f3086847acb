#include "SystemInfo.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace kvr {

namespace {

// The registry was queried into a buffer of this many characters, the
// terminating NUL included; a longer value could not be read at all.
constexpr qsizetype valueBufferSize = 1024;

const QString msinfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString msinfoLocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");

QString beforeFirstNul(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// "dword:" and one to eight hex digits, as a .reg file writes a 32-bit number.
std::optional<quint32> dwordNumber(const QString& text)
{
    const QString digits = text.mid(6);
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    bool ok = false;
    const quint32 number = digits.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(number) : std::nullopt;
}

struct Command {
    QString program;
    QStringList arguments;
};

// The command a value's text names: the whole text when it is a file (a
// path may hold blanks), else a command line such as
// "gnome-control-center info-overview". Nothing is checked beyond that.
Command commandOf(const QString& text)
{
    if (QFileInfo(text).isFile())
        return Command{text, {}};
    QStringList parts = QProcess::splitCommand(text);
    if (parts.isEmpty())
        return Command{};
    const QString program = parts.takeFirst();
    return Command{program, parts};
}

}  // namespace

std::optional<QString> registryValueText(const QVariant& stored)
{
    QString text;
    switch (stored.typeId()) {
        case QMetaType::QString: {
            const QString raw = stored.toString();
            if (raw.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
                const std::optional<quint32> number = dwordNumber(raw);
                text = number ? QString::number(*number) : QString();
            } else if (raw.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)
                       || raw.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
                text.clear();  // binary, expandable or multi-string: not a string value
            } else {
                if (raw.size() + 1 > valueBufferSize)
                    return std::nullopt;
                text = beforeFirstNul(raw);
            }
            break;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
            text = QString::number(stored.toUInt());
            break;
        default:
            text.clear();
            break;
    }
    return text;
}

bool startDetachedProgram(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

SystemInfo::SystemInfo(QString storeFile) : m_storeFile(std::move(storeFile)) {}

QString SystemInfo::defaultStoreFile()
{
    return QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Kavrun"), QStringLiteral("Kavrun"))
        .fileName();
}

const QStringList& SystemInfo::searchPathCandidates()
{
    static const QStringList candidates = {
        QStringLiteral("hardinfo"),
        QStringLiteral("kinfocenter"),
        QStringLiteral("gnome-system-monitor"),
        QStringLiteral("mate-system-monitor"),
        QStringLiteral("xfce4-taskmanager"),
        QStringLiteral("lxtask"),
    };
    return candidates;
}

std::optional<QString> SystemInfo::readValue(const QString& keyPath, const QString& valueName) const
{
    if (!QFileInfo(m_storeFile).isFile())
        return std::nullopt;
    QSettings store(m_storeFile, QSettings::IniFormat);
    if (store.status() != QSettings::NoError)
        return std::nullopt;
    QString wanted = keyPath;
    wanted.replace(u'\\', u'/');
    wanted += u'/' + valueName;
    const QStringList keys = store.allKeys();
    for (const QString& key : keys) {
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return registryValueText(store.value(key));
    }
    return std::nullopt;
}

SystemInfoStart SystemInfo::start(const ProgramLauncher& launch) const
{
    SystemInfoStart result;
    // A PATH that is set is used as it stands: when it starts nothing (a
    // program since removed, a number, binary data) the caller says that
    // system information is not available.
    if (const std::optional<QString> path = readValue(msinfoKey, QStringLiteral("PATH"))) {
        const Command command = commandOf(*path);
        result.source = SystemInfoStart::Source::RegistryPath;
        result.program = command.program;
        result.started = !command.program.isEmpty() && launch(command.program, command.arguments);
        return result;
    }
    if (const std::optional<QString> location = readValue(msinfoLocationKey, QStringLiteral("MSINFO"))) {
        const QString program = *location + QStringLiteral("/MSINFO32.EXE");
        if (QFileInfo(program).isFile()) {
            result.source = SystemInfoStart::Source::RegistryLocation;
            result.program = program;
            result.started = launch(program, {});
            return result;
        }
    }
    for (const QString& name : searchPathCandidates()) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty()) {
            result.source = SystemInfoStart::Source::SearchPath;
            result.program = program;
            result.started = launch(program, {});
            return result;
        }
    }
    return result;
}

}  // namespace kvr
