#pragma once
// A private PostgreSQL cluster for the tests and the load benchmark: initdb
// and pg_ctl in a temporary directory, listening on a Unix socket in that
// directory only. initdb and postgres refuse to run as root; as root they run
// as the user "postgres" the server package makes.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kvr {

class LocalCluster {
public:
    LocalCluster();
    ~LocalCluster();
    LocalCluster(const LocalCluster&) = delete;
    LocalCluster& operator=(const LocalCluster&) = delete;

    // The folder of initdb and pg_ctl, empty when PostgreSQL is not installed.
    static QString binDirectory();

    // initdb and start; false with why() when it fails.
    bool start();
    // Stops the server: "fast" (sessions are ended) or "immediate" (as a kill).
    bool stop(const char* mode = "fast");
    // Starts the stopped server again on the same socket.
    bool startAgain();
    QString why() const { return m_why; }

    // A database with the schema kavrun, owned by the role kavrun_app, which
    // has no other rights: the connection string for that role.
    QString createStore(const QString& database);
    // The socket directory (the host of a connection string).
    QString socketDirectory() const;

private:
    bool run(const QStringList& command, int timeoutMs = 60000);
    bool admin(const QString& database, const QStringList& statements);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_why;
    bool m_running = false;
};

}  // namespace kvr
