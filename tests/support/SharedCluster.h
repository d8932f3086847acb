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
