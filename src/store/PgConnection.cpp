/*
 * Wraps libpq: PgConnection owns one server connection, and PgResult owns the result of one
 * statement and frees it. exec() and execScript() return a result on failure too, so the caller
 * tests ok() first and finds the text in error(). Notifications that arrive during a statement are
 * queued as sender process ids and announced through m_onNotification; takeNotifications() adds
 * those waiting on the socket and hands over the whole queue.
 */
#include "PgConnection.h"

#include <libpq-fe.h>

#include <utility>

namespace kvr {

PgResult::PgResult(pg_result* result) : m_result(result) {}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    // Moving onto itself would clear the result and then keep the freed pointer.
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

bool PgResult::ok() const
{
    if (!m_result)
        return false;
    const ExecStatusType status = PQresultStatus(m_result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}

// SQL NULL reads as an empty string here, so isNull() is needed to tell the two apart.
QString PgResult::value(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result, row, column));
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

// Results come as text; NULL, or text that is not a whole number such as 12.5, gives 0.
qint64 PgResult::number(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column)).toLongLong();
}

QString PgResult::sqlState() const
{
    if (!m_result)
        return {};
    const char* state = PQresultErrorField(m_result, PG_DIAG_SQLSTATE);
    return state ? QString::fromLatin1(state) : QString();
}

QString PgResult::error() const
{
    return m_result ? QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed() : QString();
}

PgConnection::PgConnection() = default;

PgConnection::~PgConnection()
{
    close();
}

bool PgConnection::open(const QString& connection)
{
    close();
    // Remembered before the attempt, so reopen() can retry a connection that failed.
    m_connectionString = connection;
    const QByteArray expanded = connection.toUtf8();
    // Kavrun's defaults come first: what the user's string sets overrides them.
    // A server lost without a word (its host or the network gone) is noticed
    // by TCP keepalives within about ten seconds, idle or not, and a
    // statement's unanswered data within ten.
    const char* keywords[] = {
        "connect_timeout",     "application_name", "client_encoding",  "keepalives", "keepalives_idle",
        "keepalives_interval", "keepalives_count", "tcp_user_timeout", "dbname",     nullptr};
    // Paired with keywords by position. An idle dead link is noticed after 4 + 3 * 2 = 10 seconds;
    // tcp_user_timeout counts milliseconds.
    const char* values[] = {"5", "Kavrun", "UTF8", "1", "4", "2", "3", "10000", expanded.constData(), nullptr};
    // The final 1 makes libpq expand dbname as a connection string, so service=kavrun is parsed
    // and not taken for a database name.
    m_connection = PQconnectdbParams(keywords, values, 1);
    if (!m_connection || PQstatus(m_connection) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before close() frees it.
        m_error =
            m_connection ? QString::fromUtf8(PQerrorMessage(m_connection)).trimmed() : QStringLiteral("out of memory");
        close();
        return false;
    }
    // The server's notices (a NOTICE of IF EXISTS, a WARNING at shutdown)
    // are not the user's business; failures come back with their statements.
    PQsetNoticeProcessor(
        m_connection, [](void*, const char*) {}, nullptr);
    m_error.clear();
    return true;
}

void PgConnection::close()
{
    if (m_connection)
        PQfinish(m_connection);
    m_connection = nullptr;
}

bool PgConnection::isOpen() const
{
    return m_connection && PQstatus(m_connection) == CONNECTION_OK;
}

bool PgConnection::reopen()
{
    return open(m_connectionString);
}

// Holds the last failure; a later successful statement does not clear it, but a successful open()
// does.
QString PgConnection::error() const
{
    return m_error;
}

PgResult PgConnection::exec(const char* sql, const QStringList& parameters)
{
    if (!m_connection) {
        m_error = QStringLiteral("no connection to the server");
        return PgResult();
    }
    QVector<QByteArray> encoded;
    encoded.reserve(parameters.size());
    QVector<const char*> values;
    values.reserve(parameters.size());
    for (const QString& parameter : parameters) {
        // A null QString is sent as SQL NULL, an empty one as an empty string. encoded owns the
        // bytes that values points to, so it must outlive the PQexecParams call.
        encoded.append(parameter.isNull() ? QByteArray() : parameter.toUtf8());
        values.append(parameter.isNull() ? nullptr : encoded.last().constData());
    }
    PgResult result(PQexecParams(m_connection, sql, static_cast<int>(values.size()), nullptr, values.constData(),
                                 nullptr, nullptr, 0));
    queueNotifications();
    if (!result.ok()) {
        m_error = result.error();
        if (m_error.isEmpty())
            m_error = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
    }
    return result;
}

PgResult PgConnection::execScript(const char* sql)
{
    if (!m_connection) {
        m_error = QStringLiteral("no connection to the server");
        return PgResult();
    }
    // PQexec, unlike PQexecParams, accepts several statements in one string; the result is that of
    // the last one run.
    PgResult result(PQexec(m_connection, sql));
    queueNotifications();
    if (!result.ok())
        m_error = result.error().isEmpty() ? QString::fromUtf8(PQerrorMessage(m_connection)).trimmed() : result.error();
    return result;
}

int PgConnection::socket() const
{
    return m_connection ? PQsocket(m_connection) : -1;
}

// libpq has already read these from the socket during the statement, so a watcher on the socket
// may not wake for them. One call to m_onNotification covers the whole batch.
void PgConnection::queueNotifications()
{
    const qsizetype before = m_notifications.size();
    while (PGnotify* notification = PQnotifies(m_connection)) {
        m_notifications.append(notification->be_pid);
        PQfreemem(notification);
    }
    if (m_notifications.size() > before && m_onNotification)
        m_onNotification();
}

bool PgConnection::takeNotifications(QVector<int>& senders)
{
    if (!m_connection || !PQconsumeInput(m_connection)) {
        if (m_connection)
            m_error = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        // What was queued before the loss is still delivered, and the exchange empties the queue
        // so that no entry is handed over twice.
        senders += std::exchange(m_notifications, {});
        return false;
    }
    while (PGnotify* notification = PQnotifies(m_connection)) {
        m_notifications.append(notification->be_pid);
        PQfreemem(notification);
    }
    senders += std::exchange(m_notifications, {});
    return PQstatus(m_connection) == CONNECTION_OK;
}

bool PgConnection::usesTls() const
{
    return m_connection && PQsslInUse(m_connection) == 1;
}

// A listening session also receives its own notifications, and this is the sender id they carry.
int PgConnection::backendPid() const
{
    return m_connection ? PQbackendPID(m_connection) : 0;
}

}  // namespace kvr
