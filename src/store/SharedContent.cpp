#include "SharedContent.h"

#include "PgTextSearch.h"

#include <utility>

namespace kvr {

SharedContentWriter::SharedContentWriter(QString connection, QString clientId)
    : m_connectionString(std::move(connection)), m_clientId(std::move(clientId))
{
}

bool SharedContentWriter::connected()
{
    if (m_connection.isOpen())
        return true;
    if (!m_connection.open(m_connectionString)) {
        m_error = m_connection.error();
        return false;
    }
    // Never long behind a client's lock on a node: the next round tries again.
    if (const PgResult set = m_connection.exec("SET lock_timeout = '10s'"); !set.ok())
        return failed(set);
    return true;
}

bool SharedContentWriter::failed(const PgResult& result)
{
    m_error = result.error().isEmpty() ? m_connection.error() : result.error();
    if (m_connection.isOpen())
        m_connection.exec("ROLLBACK");
    // A broken connection is made again at the next call.
    if (result.sqlState().isEmpty() || result.sqlState().startsWith(QLatin1String("08")))
        m_connection.close();
    return false;
}

bool SharedContentWriter::claimNext(QString& key)
{
    key.clear();
    if (!connected())
        return false;
    // This client's own claims (its check-ins), the archives no client has
    // claimed, and the claims given up or gone stale; only archives not yet
    // read are looked at.
    const PgResult taken = m_connection.exec(
        "UPDATE kavrun.content_archives SET claimed_by = $1, claimed_at = now() WHERE archive = ("
        "SELECT c.archive FROM kavrun.content_archives c JOIN kavrun.nodes n ON n.key = c.archive "
        "WHERE NOT c.done AND (c.claimed_by = $1 OR c.claimed_at < now() - make_interval(mins => $2::integer)) "
        "ORDER BY n.ord DESC LIMIT 1 FOR UPDATE OF c SKIP LOCKED) RETURNING archive",
        {m_clientId, QString::number(kStaleClaimMinutes)});
    if (!taken.ok())
        return failed(taken);
    if (taken.rows() > 0)
        key = taken.value(0, 0);
    return true;
}

bool SharedContentWriter::begin(const QString& key)
{
    if (!connected())
        return false;
    // What an earlier reading left (stopped, or its client gone).
    const PgResult cleared = m_connection.exec(
        "DELETE FROM kavrun.content_members m USING kavrun.content_archives c "
        "WHERE m.archive = $1 AND c.archive = $1 AND c.claimed_by = $2",
        {key, m_clientId});
    if (!cleared.ok())
        return failed(cleared);
    return true;
}

bool SharedContentWriter::add(const QString& key, const StoredText& member)
{
    if (!connected())
        return false;
    if (const PgResult begun = m_connection.exec("BEGIN"); !begun.ok())
        return failed(begun);
    const PgResult added = m_connection.exec(
        "INSERT INTO kavrun.content_members (archive, name, reason) SELECT $1, $2, $3 "
        "WHERE EXISTS (SELECT 1 FROM kavrun.content_archives WHERE archive = $1 AND claimed_by = $4) RETURNING id",
        {key, member.name, member.reason.isEmpty() ? QString() : member.reason, m_clientId});
    if (!added.ok())
        return failed(added);
    if (added.rows() == 0) {
        m_connection.exec("ROLLBACK");
        m_error.clear();
        return false;
    }
    if (member.reason.isEmpty()) {
        const QString id = added.value(0, 0);
        const QVector<ContentPiece> pieces = contentPieces(member.text.toUtf8());
        for (qsizetype piece = 0; piece < pieces.size(); ++piece) {
            const PgResult stored = m_connection.exec(
                "INSERT INTO kavrun.content_pieces (member, piece, body, tail, tokens) "
                "VALUES ($1, $2, $3, $4, $5::tsvector)",
                {id, QString::number(piece), pieces[piece].body, pieces[piece].tail, pieces[piece].tokens});
            if (!stored.ok())
                return failed(stored);
        }
    }
    if (const PgResult committed = m_connection.exec("COMMIT"); !committed.ok())
        return failed(committed);
    return true;
}

bool SharedContentWriter::finish(const QString& key)
{
    if (!connected())
        return false;
    const PgResult done = m_connection.exec(
        "UPDATE kavrun.content_archives SET done = true, claimed_by = NULL, claimed_at = now() "
        "WHERE archive = $1 AND claimed_by = $2",
        {key, m_clientId});
    if (!done.ok())
        return failed(done);
    return true;
}

void SharedContentWriter::release(const QString& key)
{
    if (!connected())
        return;
    // Any client may take it again once the claim is stale: an archive that
    // cannot be read now is not tried again at every round.
    m_connection.exec(
        "UPDATE kavrun.content_archives SET claimed_by = NULL, claimed_at = now() WHERE archive = $1 "
        "AND claimed_by = $2 AND NOT done",
        {key, m_clientId});
}

}  // namespace kvr
