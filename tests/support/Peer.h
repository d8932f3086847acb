#pragma once
// Runs another LHA program on what a test wrote. Peers turn member names into
// file names through the locale's character set (bsdtar's hdrcharset), so
// they run under a UTF-8 locale of their own, whatever the test runs under.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kvr::test {

// The peer's exit status, or -1 when it did not start or finish in time.
inline int runPeer(const QString& program, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess peer;
    peer.setProcessEnvironment(environment);
    peer.start(program, arguments);
    if (!peer.waitForFinished(timeoutMs) || peer.exitStatus() != QProcess::NormalExit)
        return -1;
    return peer.exitCode();
}

}  // namespace kvr::test
