#pragma once
// One libpq connection with the few calls the shared store makes: statements
// whose every value is a bound parameter, the result's rows as text, and what
// became of the connection when a statement failed.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

namespace kvr {

class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    bool ok() const;
    int rows() const;
    QString value(int row, int column) const;
    bool isNull(int row, int column) const;
    qint64 number(int row, int column) const;
    // The SQLSTATE of a failed statement ("23505"), empty when it succeeded
    // or never reached the server.
    QString sqlState() const;
    QString error() const;

private:
    pg_result* m_result = nullptr;
};

class PgConnection {
public:
    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects with a libpq connection string or "service=NAME". Parameters
    // the string sets override Kavrun's defaults (a 5-second connect timeout,
    // application_name Kavrun). False with error() when it fails.
    bool open(const QString& connection);
    void close();
    bool isOpen() const;
    // Drops a broken connection and connects again with the same string.
    bool reopen();
    QString error() const;

    // One statement; $1, $2, ... take the values in order, each sent as a
    // bound text parameter, never spliced into the statement.
    PgResult exec(const char* sql, const QStringList& parameters = {});
    // Several statements of Kavrun's own, without parameters (the schema).
    PgResult execScript(const char* sql);

    // The socket to watch for notifications, -1 when closed.
    int socket() const;
    // Reads what the server sent; the sending backends' process ids of the
    // notifications, with those that came in with the answers to statements.
    // False when the connection broke.
    bool takeNotifications(QVector<int>& senders);
    // Runs when the answer to a statement brought notifications with it: the
    // socket, read empty by then, will not tell of them.
    void setNotificationHandler(std::function<void()> handler) { m_onNotification = std::move(handler); }
    int backendPid() const;
    // Whether the connection is encrypted (TLS).
    bool usesTls() const;

private:
    void queueNotifications();

    pg_conn* m_connection = nullptr;
    QString m_connectionString;
    QString m_error;
    QVector<int> m_notifications;
    std::function<void()> m_onNotification;
};

}  // namespace kvr
