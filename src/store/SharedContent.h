#pragma once
// The writer's side of the shared store's content index, on a connection of
// its own (the indexer's thread). The texts come from the text worker on the
// clients themselves, and each archive is read by one client: the one that
// checked it in (its claim is made with the node), or, for an archive no
// client has claimed (moved in from a personal store, made before the
// content index), the first client to claim it. A claim given up, or older
// than kStaleClaimMinutes (its reader went away), may be taken by another.

#include "PgConnection.h"

#include <QString>
#include <QVector>

namespace kvr {

inline constexpr int kStaleClaimMinutes = 15;

// A member's text as the index keeps it.
struct StoredText {
    QString name;
    QString text;    // the member's text, when it could be read
    QString reason;  // why it could not be read; empty when it was
};

class SharedContentWriter {
public:
    // clientId: SharedStore::clientId of the same Kavrun.
    SharedContentWriter(QString connection, QString clientId);

    // The newest archive that is this client's to read, or that no client
    // reads now, claimed for this client; empty when there is none. False
    // when the server could not be asked (error() says why).
    bool claimNext(QString& key);
    // An archive's texts, each member in a transaction of its own (a large
    // archive never holds a lock on its node): begin drops what an earlier
    // reading left, add stores one member, finish marks the archive read.
    // Each is false when the claim is no longer this client's (the node
    // deleted, or the claim gone stale and taken by another) or the server
    // refused (error() says why). Searches find the members stored so far.
    bool begin(const QString& key);
    bool add(const QString& key, const StoredText& member);
    bool finish(const QString& key);
    // The archive could not be read now: another client may take it later.
    void release(const QString& key);
    QString error() const { return m_error; }

private:
    bool connected();
    bool failed(const PgResult& result);

    QString m_connectionString;
    QString m_clientId;
    PgConnection m_connection;
    QString m_error;
};

}  // namespace kvr
