#pragma once
// Who made Kavrun, where to write to them and the rights notice, as the
// splash window and the version window show them.

#include <QString>

namespace kvr::credits {

QString author();
// "E-Mail: " and the address the package names as its maintainer's.
QString contactAddress();
QString rightsNotice();

}  // namespace kvr::credits
