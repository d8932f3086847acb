/*
 * Words the parts of message boxes that callers share: name lists cut to a fixed length, the full
 * list for the details, and errno values turned into Japanese reasons.
 */
#include "Prompter.h"

#include <cerrno>
#include <cstring>

namespace kvr {

Prompter::~Prompter() = default;

QString Prompter::saveFile(const SaveFileRequest&)
{
    return {};
}

QString namesForBox(const QStringList& names)
{
    QStringList lines = names.mid(0, kNamesInBox);
    // With 23 names the text shows 20 and then "ほか 3 件"; with exactly 20 no count line follows.
    if (names.size() > kNamesInBox)
        lines.append(QStringLiteral("ほか %1 件").arg(names.size() - kNamesInBox));
    return lines.join(QLatin1Char('\n'));
}

void keepWholeList(MessageBoxRequest& box, const QString& heading, const QStringList& names)
{
    if (names.size() <= kNamesInBox)
        return;
    // Details already present are kept and parted by a blank line, so one box can carry several
    // lists, each under its own heading.
    if (!box.details.isEmpty())
        box.details += QStringLiteral("\n\n");
    box.details += heading + QLatin1Char('\n') + names.join(QLatin1Char('\n'));
}

QString systemReason(int error)
{
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("ディスクの空き容量が足りません");
        case EACCES:
        case EPERM:
            return QStringLiteral("書き込む権限がありません");
        case EROFS:
            return QStringLiteral("読み取り専用のディスクです");
        case ENAMETOOLONG:
            return QStringLiteral("名前が長すぎます");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("ディレクトリがありません");
        case EIO:
            return QStringLiteral("ディスクの読み書きでエラーが起きました");
        default:
            break;
    }
    // A reason without words of its own here: the system's, as it gives it.
    return QStringLiteral("システムのエラー %1（%2）").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace kvr
