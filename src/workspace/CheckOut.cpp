#include "CheckOut.h"

#include <QFileInfo>

namespace kvr {

QString withTrailingSeparator(const QString& directory)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory;
    return directory + QLatin1Char('/');
}

QString extractionOptions(quint8 Tenkai_Option)
{
    return Tenkai_Option == 1 ? QStringLiteral(" -x1r0") : QStringLiteral(" -x0");
}

QString checkOutDestination(const QString& text1, QString& Tenkai_Dir)
{
    if (!text1.isEmpty())
        return withTrailingSeparator(text1);
    Tenkai_Dir = withTrailingSeparator(Tenkai_Dir);
    return Tenkai_Dir;
}

namespace checkoutbox {

MessageBoxRequest refused()
{
    return {QStringLiteral("このフォルダーは展開できません\nデータ管理フォルダーを選択してください"),
            QStringLiteral("KVR Folder Error"), BoxIcon::Stop};
}

MessageBoxRequest confirm()
{
    return {QStringLiteral("選択されたフォルダの展開を実行しますか"), QStringLiteral("KVR 確認"), BoxIcon::None,
            BoxButtons::YesNo, BoxAnswer::No};
}

MessageBoxRequest finished()
{
    return {QStringLiteral("フォルダ展開が終了しました"), QStringLiteral("KVR 確認"), BoxIcon::Information};
}

MessageBoxRequest cancelled()
{
    return {QStringLiteral("選択されたフォルダの展開処理を中止しました"), QStringLiteral("KVR 展開中止"),
            BoxIcon::Question};
}

MessageBoxRequest archiveMissing(const QString& archivePath)
{
    return {QStringLiteral("管理ファイルが見つからないため展開できませんでした\n") + archivePath,
            QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

MessageBoxRequest destinationNotWritable(const QString& destination)
{
    return {QStringLiteral("展開先のディレクトリに書き込めないため展開できませんでした\n") + destination,
            QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

}  // namespace checkoutbox

std::optional<MessageBoxRequest> checkOutRefusal(const Node& selected)
{
    if (!selected.key.startsWith(QLatin1Char('#')))
        return checkoutbox::refused();
    return std::nullopt;
}

std::optional<MessageBoxRequest> checkOutFailureCause(const QString& archivePath, const QString& destination)
{
    if (!QFileInfo(archivePath).isFile())
        return checkoutbox::archiveMissing(archivePath);
    const QFileInfo target(destination);
    if (!target.isDir() || !target.isWritable())
        return checkoutbox::destinationNotWritable(destination);
    return std::nullopt;
}

}  // namespace kvr
