#pragma once
// The few SQLite calls the indexes make, with every failure raised as
// DatabaseError: an index holds nothing the archives cannot give again, so
// its callers answer any failure by starting afresh.

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace kvr::sqlite {

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    Statement& bindBlob(int index, const QByteArray& bytes)
    {
        check(
            sqlite3_bind_blob(m_statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindText(int index, const QByteArray& utf8)
    {
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is there to read.
    bool step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            throw DatabaseError(sqlite3_errmsg(m_db));
        return false;
    }
    void run()
    {
        while (step()) {
        }
        sqlite3_reset(m_statement);
    }
    void reset() { sqlite3_reset(m_statement); }
    QString text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QByteArray blob(int column) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    }
    sqlite3_stmt* handle() const { return m_statement; }

private:
    void check(int result)
    {
        if (result != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(m_db));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

inline void execute(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw DatabaseError(text);
    }
}

// Runs a query on an index; when the file fails under it (damaged while in
// use), rebuild() starts the index afresh and the query runs once more. A
// second failure answers nothing: the rebuilt index is read at the next query.
template <typename Query, typename Rebuild>
auto queryOrRebuild(Query&& query, Rebuild&& rebuild) -> decltype(query())
{
    try {
        return query();
    } catch (const DatabaseError&) {
    }
    rebuild();
    try {
        return query();
    } catch (const DatabaseError&) {
        return {};
    }
}

}  // namespace kvr::sqlite
