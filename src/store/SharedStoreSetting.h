#pragma once
// Which store this user works on: Qt's per-user settings (Kavrun.conf), group
// [SharedStore], Connection= a libpq connection string or service=NAME. Empty
// or missing: the personal store (the tree file). Kept per user and never in
// KVRFILE.INI, which Kavrun for Windows reads too.

#include <QString>

#include <optional>

namespace kvr {

QString readSharedStoreConnection();
void writeSharedStoreConnection(const QString& connection);

// Why a connection string cannot be used: it does not parse, or it carries a
// password (which would lie in the settings file in the clear; libpq takes it
// from ~/.pgpass or the service file). Nothing when it can.
std::optional<QString> sharedConnectionRefusal(const QString& connection);

}  // namespace kvr
