/*
 * Returns the fixed credit strings; the address macro must be a string literal, since it is joined
 * at compile time.
 */
#include "Credits.h"

namespace kvr::credits {

QString author()
{
    return QStringLiteral("Kavrun 開発チーム");
}

QString contactAddress()
{
    return QStringLiteral("E-Mail: " KAVRUN_CONTACT_ADDRESS);
}

QString rightsNotice()
{
    return QStringLiteral("Copyright (C) Kavrun developers");
}

}  // namespace kvr::credits
