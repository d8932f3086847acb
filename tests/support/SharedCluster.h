#pragma once
// The private PostgreSQL cluster of one test executable, started on first use
// and stopped at its end. Where PostgreSQL is not installed the test is
// skipped, saying so; a server that is installed but fails to start fails it.

#include "LocalCluster.h"

#include <QTest>

namespace kvr::test {

// How long a test waits for one client's change to reach another: the
// notification crosses the server, and on a loaded machine or in a sanitizer
// build that takes seconds, not milliseconds. A wait ends when it arrives.
inline constexpr int kNotifiedWithinMs = 30000;

// A store as the first Kavruns with a shared store left it (schema version 1),
// with a folder tree: the root A1, the folders B0000001 and B0000003, and the
// archive #0000005 in B0000001; the next ones add what versions 2 and 3 added.
inline const char* const kStoreOfVersion1 = R"sql(
CREATE TABLE kavrun.schema_version (version integer NOT NULL);
INSERT INTO kavrun.schema_version VALUES (1);
CREATE TABLE kavrun.store (id text NOT NULL);
INSERT INTO kavrun.store VALUES ('store-of-version-1');
CREATE TABLE kavrun.nodes (
    key text PRIMARY KEY CHECK (length(key) BETWEEN 1 AND 20),
    parent text REFERENCES kavrun.nodes (key),
    text text NOT NULL,
    image smallint NOT NULL,
    selected_image smallint NOT NULL,
    ord bigint GENERATED ALWAYS AS IDENTITY UNIQUE,
    revision bigint NOT NULL DEFAULT 1
);
CREATE INDEX nodes_parent ON kavrun.nodes (parent, ord);
CREATE SEQUENCE kavrun.archive_number MINVALUE 1 MAXVALUE 9999999 NO CYCLE;
INSERT INTO kavrun.nodes (key, parent, text, image, selected_image) VALUES
    ('A1', NULL, '事務所', 4, 4), ('B0000001', 'A1', '見積', 1, 2), ('B0000003', 'A1', '請求', 1, 2),
    ('#0000005', 'B0000001', '見積 No.1', 3, 3);
SELECT setval('kavrun.archive_number', 5);
)sql";
inline const char* const kVersion2OfTheStore = R"sql(
ALTER TABLE kavrun.nodes ADD COLUMN changed xid8 NOT NULL DEFAULT pg_current_xact_id();
CREATE INDEX nodes_changed ON kavrun.nodes (changed);
CREATE TABLE kavrun.removed (key text NOT NULL, ord bigint NOT NULL, removed xid8 NOT NULL DEFAULT pg_current_xact_id());
CREATE INDEX removed_removed ON kavrun.removed (removed);
INSERT INTO kavrun.removed (key, ord) VALUES ('B0000002', 99);
UPDATE kavrun.schema_version SET version = 2;
)sql";
// Version 3 added the member index: #0000005 holds 2,500 members.
inline const char* const kVersion3OfTheStore = R"sql(
CREATE TABLE kavrun.members (
    archive text NOT NULL REFERENCES kavrun.nodes (key) ON DELETE CASCADE,
    position integer NOT NULL,
    name text NOT NULL,
    folded text NOT NULL,
    size bigint NOT NULL,
    modified timestamp,
    PRIMARY KEY (archive, position)
);
INSERT INTO kavrun.members SELECT '#0000005', i, '議事録' || i || '.txt', '議事録' || i || '.txt', i, NULL
    FROM generate_series(0, 2499) AS i;
UPDATE kavrun.schema_version SET version = 3;
)sql";

inline LocalCluster& sharedCluster(bool& started)
{
    static LocalCluster cluster;
    static const bool startedOnce = cluster.start();
    started = startedOnce;
    return cluster;
}

}  // namespace kvr::test

// In a test function: a fresh store database of this name, its connection
// string in `connection`.
#define KAVRUN_SHARED_STORE(connection, database)                                                   \
    if (::kvr::LocalCluster::binDirectory().isEmpty())                                              \
        QSKIP(                                                                                      \
            "PostgreSQL is not installed here (scripts/install-deps.sh test installs postgresql): " \
            "the shared store is not tested");                                                      \
    bool connection##Started = false;                                                               \
    ::kvr::LocalCluster& connection##Cluster = ::kvr::test::sharedCluster(connection##Started);     \
    QVERIFY2(connection##Started, qPrintable(connection##Cluster.why()));                           \
    const QString connection = connection##Cluster.createStore(QStringLiteral(database));           \
    QVERIFY2(!connection.isEmpty(), qPrintable(connection##Cluster.why()))

// In a test function that stops its server: a cluster of its own (the
// others' keeps running) with a store of this name, its connection string in
// `connection`.
#define KAVRUN_OWN_CLUSTER(cluster, connection, database)                          \
    if (::kvr::LocalCluster::binDirectory().isEmpty())                             \
        QSKIP("PostgreSQL is not installed here: the shared store is not tested"); \
    ::kvr::LocalCluster cluster;                                                   \
    QVERIFY2(cluster.start(), qPrintable(cluster.why()));                          \
    const QString connection = cluster.createStore(QStringLiteral(database));      \
    QVERIFY2(!connection.isEmpty(), qPrintable(cluster.why()))
