#include "LocalCluster.h"

#include "PgConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

namespace kvr {

namespace {

constexpr char kRole[] = "kavrun_app";
constexpr char kPort[] = "5432";

}  // namespace

LocalCluster::LocalCluster() = default;

LocalCluster::~LocalCluster()
{
    if (m_running)
        stop("immediate");
}

QString LocalCluster::binDirectory()
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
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
    if (::geteuid() == 0) {
        arguments =
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + arguments;
        program = QStringLiteral("runuser");
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_why = command.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll())
            + process.errorString();
        return false;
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
    if (!run({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("-N")}))
        return false;
    // The settings go into the cluster's own file: no shell quoting between.
    const QString settings = QStringLiteral(
                                 "\nlisten_addresses = ''\nunix_socket_directories = '%1'\nport = %2\n"
                                 "max_connections = 200\nfsync = off\nsynchronous_commit = on\n")
                                 .arg(m_dir->path(), QLatin1String(kPort));
    if (!run({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cat >> \"$1\" <<'EOF'%1EOF\n").arg(settings),
              QStringLiteral("sh"), data + QStringLiteral("/postgresql.conf")}))
        return false;
    return startAgain();
}

bool LocalCluster::startAgain()
{
    const QString data = m_dir->filePath(QStringLiteral("data"));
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
                             .arg(socketDirectory(), QLatin1String(kPort), database))) {
        m_why = connection.error();
        return false;
    }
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
    if (!plainName.match(database).hasMatch()) {
        m_why = QStringLiteral("not a plain database name: ") + database;
        return {};
    }
    const QString role = QLatin1String(kRole);
    if (!admin(QStringLiteral("postgres"),
               {QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                               "CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE; END IF; END$$")
                    .arg(role),
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database),
                QStringLiteral("CREATE DATABASE %1").arg(database)}))
        return {};
    if (!admin(database,
               {QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(database),
                QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(database, role),
                QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC"),
                QStringLiteral("CREATE SCHEMA kavrun AUTHORIZATION %1").arg(role)}))
        return {};
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
        .arg(socketDirectory(), QLatin1String(kPort), role, database);
}

}  // namespace kvr
