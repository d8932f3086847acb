#include "DocumentOpener.h"

#include <QElapsedTimer>
#include <QProcess>

#include <memory>

namespace kvr {

namespace {

// xdg-open on a desktop without an opener of its own runs the application in
// its place and ends with it: a failure this long after the start is the
// application's own end, not the opener's verdict.
constexpr qint64 kOpenerVerdictMs = 15000;

}  // namespace

DocumentOpener::~DocumentOpener() = default;

DesktopDocumentOpener::DesktopDocumentOpener(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
}

void DesktopDocumentOpener::open(const QString& path, Failed failed)
{
    // Owned by its own end: an opener still running when Kavrun exits is left
    // to run (and with it the application it may have become).
    auto* process = new QProcess;
    process->setProgram(m_program);
    process->setArguments(m_arguments + QStringList{path});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, started](int exitCode, QProcess::ExitStatus status) {
                         const bool refused = status != QProcess::NormalExit || exitCode != 0;
                         if (refused && started->elapsed() < kOpenerVerdictMs && failed)
                             failed(QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (failed)
            failed(process->errorString());
        process->deleteLater();
    });
    process->start();
}

}  // namespace kvr
