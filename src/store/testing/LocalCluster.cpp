/*
 * Runs a throwaway PostgreSQL server by driving initdb, pg_ctl and sh as child processes. start
 * builds the data directory, appends the settings and hands over to startAgain, which can also
 * bring a stopped server back. Each child goes through run, which switches to the user postgres
 * when the caller is root and leaves its failure text in m_why. createStore needs a running
 * server: it works through admin as the superuser and returns a connection string for a restricted
 * role.
 */
#include "LocalCluster.h"

#include "PgConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kvr {

namespace {

constexpr char kRole[] = "kavrun_app";

// A TCP port of 127.0.0.1 that nothing listens on now.
int freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding to port 0 makes the kernel pick a free port, and getsockname reads back which one.
    // If a call fails, port stays 0, which start takes as failure.
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
    return port;
}

}  // namespace

LocalCluster::LocalCluster() = default;

LocalCluster::~LocalCluster()
{
    // The destructor body runs before the members are destroyed, so the server is stopped before
    // m_dir removes the directory it works in.
    if (m_running)
        stop("immediate");
}

QString LocalCluster::binDirectory()
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, newest first: as text "9" would come before "16". A name that is not a
    // whole number, such as "9.6", converts to 0 and goes last.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

bool LocalCluster::run(const QStringList& command, int timeoutMs)
{
    QStringList arguments = command;
    QString program = arguments.takeFirst();
    // For root, "initdb -D x" becomes "runuser -u postgres -- initdb -D x"; the "--" keeps runuser
    // from reading the command's own options.
    if (::geteuid() == 0) {
        arguments =
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + arguments;
        program = QStringLiteral("runuser");
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a missing program, a
    // timeout, a crash and a nonzero exit all end here.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_why = command.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll())
            + process.errorString();
        return false;
    }
    return true;
}

void LocalCluster::useTls(const QString& certificateFile, const QString& keyFile)
{
    // An empty certificate path means no TLS. start is what reads these; startAgain reuses the
    // settings start wrote.
    m_certificateFile = certificateFile;
    m_keyFile = keyFile;
}

bool LocalCluster::installTlsFiles(const QString& data)
{
    // Into the cluster's own directory, owned by the server's user, the key
    // readable by it alone, as the server demands.
    const passwd* postgres = ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
    for (const auto& [from, name] : {std::pair{m_certificateFile, QStringLiteral("server.crt")},
                                     std::pair{m_keyFile, QStringLiteral("server.key")}}) {
        QFile source(from);
        QFile target(data + QLatin1Char('/') + name);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)
            || target.write(source.readAll()) < 0) {
            m_why = QStringLiteral("cannot copy ") + from + QStringLiteral(" into the cluster");
            return false;
        }
        target.close();
        const QByteArray path = QFile::encodeName(target.fileName());
        if (::chmod(path.constData(), 0600) != 0
            || (postgres && ::chown(path.constData(), postgres->pw_uid, postgres->pw_gid) != 0)) {
            m_why = QStringLiteral("cannot hand ") + target.fileName() + QStringLiteral(" to the server");
            return false;
        }
    }
    return true;
}

bool LocalCluster::start()
{
    m_bin = binDirectory();
    if (m_bin.isEmpty()) {
        m_why = QStringLiteral("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kvr-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        m_why = QStringLiteral("no temporary directory");
        return false;
    }
    // The directory must change hands before initdb, which then runs as postgres and creates data
    // inside it.
    if (::geteuid() == 0) {
        const passwd* postgres = ::getpwnam("postgres");
        if (!postgres) {
            m_why = QStringLiteral("running as root, and there is no user postgres to run the server as");
            return false;
        }
        if (::chown(QFile::encodeName(m_dir->path()).constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
            m_why = QStringLiteral("cannot hand the cluster's directory to postgres");
            return false;
        }
    }
    const QString data = m_dir->filePath(QStringLiteral("data"));
    // "trust" lets admin and the store's role connect without a password; -N skips initdb's sync
    // to disk.
    if (!run({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("-N")}))
        return false;
    // The settings go into the cluster's own file: no shell quoting between.
    const bool tls = !m_certificateFile.isEmpty();
    // The TLS files have to wait until now, since initdb wants an empty data directory.
    if (tls) {
        m_port = freePort();
        if (m_port == 0 || !installTlsFiles(data)) {
            if (m_why.isEmpty())
                m_why = QStringLiteral("no free TCP port");
            return false;
        }
    }
    // An empty listen_addresses turns TCP off, and the port then just names the socket file, so
    // clusters in different directories can share 5432.
    QString settings = QStringLiteral(
                           "\nlisten_addresses = '%3'\nunix_socket_directories = '%1'\nport = %2\n"
                           "max_connections = 200\nfsync = off\nsynchronous_commit = on\n")
                           .arg(m_dir->path())
                           .arg(m_port)
                           .arg(tls ? QStringLiteral("127.0.0.1") : QString());
    if (tls)
        settings += QStringLiteral("ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n");
    // The quoted 'EOF' keeps the shell from expanding the settings, which must end in a newline so
    // that the closing EOF stands alone on its line. The second sh becomes $0, so the path arrives
    // as $1.
    if (!run({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cat >> \"$1\" <<'EOF'%1EOF\n").arg(settings),
              QStringLiteral("sh"), data + QStringLiteral("/postgresql.conf")}))
        return false;
    return startAgain();
}

bool LocalCluster::startAgain()
{
    const QString data = m_dir->filePath(QStringLiteral("data"));
    // -w waits until the server is ready, so a caller may connect once this returns true. -l sends
    // the server's output to a file instead of the pipe that run reads.
    if (!run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-l"),
              m_dir->filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("start")}))
        return false;
    m_running = true;
    return true;
}

bool LocalCluster::stop(const char* mode)
{
    const QString data = m_dir->filePath(QStringLiteral("data"));
    const bool stopped = run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-m"),
                              QString::fromLatin1(mode), QStringLiteral("-w"), QStringLiteral("stop")});
    // After a failed stop m_running stays true, and the destructor tries once more.
    if (stopped)
        m_running = false;
    return stopped;
}

QString LocalCluster::socketDirectory() const
{
    return m_dir ? m_dir->path() : QString();
}

bool LocalCluster::admin(const QString& database, const QStringList& statements)
{
    PgConnection connection;
    if (!connection.open(QStringLiteral("host=%1 port=%2 user=postgres dbname=%3")
                             .arg(socketDirectory())
                             .arg(m_port)
                             .arg(database))) {
        m_why = connection.error();
        return false;
    }
    // Sent one at a time, as DROP DATABASE and CREATE DATABASE cannot run inside a transaction
    // block. The first failure ends the loop; what ran before it stays done.
    for (const QString& statement : statements) {
        if (!connection.execScript(statement.toUtf8().constData()).ok()) {
            m_why = statement + QStringLiteral(": ") + connection.error();
            return false;
        }
    }
    return true;
}

QString LocalCluster::createStore(const QString& database)
{
    // A name of the tests' own; identifiers cannot be bound parameters.
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]{0,40}$"));
    // Lower case matters: PostgreSQL folds the unquoted name in the SQL below, while dbname in the
    // connection string is taken as written.
    if (!plainName.match(database).hasMatch()) {
        m_why = QStringLiteral("not a plain database name: ") + database;
        return {};
    }
    const QString role = QLatin1String(kRole);
    // Roles belong to the whole cluster, so a second store finds the role already there. Dropping
    // the database first, with FORCE ending its sessions, gives an empty store when a name is used
    // again.
    if (!admin(QStringLiteral("postgres"),
               {QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                               "CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE; END IF; END$$")
                    .arg(role),
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database),
                QStringLiteral("CREATE DATABASE %1").arg(database)}))
        return {};
    // A second connection, to the new database itself, because a schema is created in the database
    // one is connected to. What PUBLIC loses the role loses too, hence its own GRANT CONNECT.
    if (!admin(database,
               {QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(database),
                QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(database, role),
                QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC"),
                QStringLiteral("CREATE SCHEMA kavrun AUTHORIZATION %1").arg(role)}))
        return {};
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(socketDirectory()).arg(m_port).arg(role, database);
}

}  // namespace kvr
