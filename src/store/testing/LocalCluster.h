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

    // Before start: the server speaks TLS with this certificate and key (PEM
    // files), and listens on a free TCP port of 127.0.0.1 too.
    void useTls(const QString& certificateFile, const QString& keyFile);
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
    // The port, of the socket and of TCP when the server speaks TLS.
    int port() const { return m_port; }

private:
    bool run(const QStringList& command, int timeoutMs = 60000);
    bool admin(const QString& database, const QStringList& statements);
    bool installTlsFiles(const QString& data);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_why;
    bool m_running = false;
    int m_port = 5432;
    QString m_certificateFile;
    QString m_keyFile;
};

}  // namespace kvr
