/*
 * Keeps the shared store's connection string in QSettings, trimmed on both read and write, and
 * checks such a string without connecting. Writing does not run the check itself.
 */
#include "SharedStoreSetting.h"

#include <QSettings>

#include <libpq-fe.h>

namespace kvr {

namespace {
const QString kStoreName = QStringLiteral("Kavrun");
const QString kKey = QStringLiteral("SharedStore/Connection");
}  // namespace

QString readSharedStoreConnection()
{
    QSettings store(kStoreName, kStoreName);
    // An absent key reads as an empty string.
    return store.value(kKey).toString().trimmed();
}

void writeSharedStoreConnection(const QString& connection)
{
    QSettings store(kStoreName, kStoreName);
    store.setValue(kKey, connection.trimmed());
}

std::optional<QString> sharedConnectionRefusal(const QString& connection)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.toUtf8().constData(), &error);
    if (!options) {
        const QString why = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
        // The message is libpq's to free, so its text is copied into why first; freeing null does
        // nothing.
        PQfreemem(error);
        return QStringLiteral("接続の設定を読めません\n") + why;
    }
    bool password = false;
    // A null keyword ends the array. Options the string doesn't name have a null val, so "host=db
    // password=" passes and "password=x" is refused.
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val && *option->val)
            password = true;
    PQconninfoFree(options);
    if (password)
        return QStringLiteral(
            "接続の設定にパスワードは書けません\nパスワードは ~/.pgpass かサービスファイルに書いてください");
    return std::nullopt;
}

}  // namespace kvr
