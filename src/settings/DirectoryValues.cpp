/*
 * Decides whether a directory text may be used or stored, and builds the message box that explains
 * a refusal; an empty optional means there is no objection. The checks before an operation share
 * refusal(). A choice for the settings passes the Windows path test, then the control character
 * test, then the code page 932 test, and the first one that fails supplies the reason. Apart from
 * refuseWindowsKanriDir, the functions show nothing themselves and leave the box to their caller.
 */
#include "DirectoryValues.h"

#include "Text.h"

#include <QStringList>

#include <algorithm>

namespace kvr {

namespace {

const QString kTitle = QStringLiteral("KVR 環境設定");
const QString kKanriName = QStringLiteral("文書管理ディレクトリ");
const QString kTenkaiName = QStringLiteral("解凍ディレクトリ");
const QString kChooseInOptions =
    QStringLiteral("「設定」メニューの「環境設定」で、このシステムのディレクトリを選択してください");

std::optional<MessageBoxRequest> refusal(const QString& name, const QString& value)
{
    if (!isWindowsPath(value))
        return std::nullopt;
    // Giving both texts to one arg() call replaces the two marks in a single pass, so a "%1" or
    // "%2" inside the directory name is shown as it stands.
    return MessageBoxRequest{
        QStringLiteral("%1「%2」は Kavrun for Windows のパスのため使えません\n").arg(name, value) + kChooseInOptions,
        kTitle, BoxIcon::Stop};
}

}  // namespace

bool isWindowsPath(const QString& value)
{
    if (value.contains(QLatin1Char('\\')))
        return true;
    // The blanks are dropped for the drive test only, so " D:" counts too. The limit 0x80 keeps
    // isLetter() to ASCII letters: "c:" is a Windows path, "1:" and "/c:" are not.
    const QString path = trimBlanks(value);
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).unicode() < 0x80 && path.at(0).isLetter();
}

std::optional<MessageBoxRequest> windowsPathsAtStartBox(const Settings& settings)
{
    QStringList lines;
    if (isWindowsPath(settings.Kanri_Dir))
        lines << QStringLiteral("%1: %2").arg(kKanriName, settings.Kanri_Dir);
    if (isWindowsPath(settings.Tenkai_Dir))
        lines << QStringLiteral("%1: %2").arg(kTenkaiName, settings.Tenkai_Dir);
    if (lines.isEmpty())
        return std::nullopt;
    return MessageBoxRequest{QStringLiteral("設定ファイル KVRFILE.INI のディレクトリは Kavrun for Windows のパスです\n")
                                 + lines.join(QLatin1Char('\n'))
                                 + QStringLiteral("\n環境設定で、このシステムのディレクトリを選択してください"),
                             kTitle, BoxIcon::Exclamation};
}

std::optional<MessageBoxRequest> kanriDirRefusal(const QString& Kanri_Dir)
{
    return refusal(kKanriName, Kanri_Dir);
}

bool refuseWindowsKanriDir(Prompter& prompter, const QString& Kanri_Dir)
{
    const std::optional<MessageBoxRequest> refused = kanriDirRefusal(Kanri_Dir);
    if (refused)
        prompter.message(*refused);
    return refused.has_value();
}

std::optional<MessageBoxRequest> tenkaiDirRefusal(const QString& Tenkai_Dir)
{
    return refusal(kTenkaiName, Tenkai_Dir);
}

std::optional<MessageBoxRequest> windowsPathChoiceRefusal(const QString& path)
{
    if (!isWindowsPath(path))
        return std::nullopt;
    return MessageBoxRequest{QStringLiteral("「%1」は Kavrun for Windows のパスのため選択できません\n"
                                            "このシステムのディレクトリを選択してください")
                                 .arg(path),
                             kTitle, BoxIcon::Stop};
}

std::optional<MessageBoxRequest> settingsDirectoryRefusal(const QString& path)
{
    if (std::optional<MessageBoxRequest> windows = windowsPathChoiceRefusal(path))
        return windows;
    // The settings file ends a value at a line end; a directory named with
    // one (Linux allows it) would be cut there and the rest read as a line.
    const auto control = std::find_if(path.cbegin(), path.cend(), [](QChar c) { return c < u' ' || c == u'\x7F'; });
    // The code is padded to four hexadecimal digits: a line feed, 10, gives "000a", which
    // toUpper() turns into U+000A. toUpper() works on the second sentence only, so the path keeps
    // its case.
    if (control != path.cend())
        return MessageBoxRequest{QStringLiteral("「%1」は設定ファイルに保存できないため選択できません\n").arg(path)
                                     + QStringLiteral("制御文字 (U+%1) は設定ファイルの 1 行に収まりません")
                                           .arg(control->unicode(), 4, 16, QLatin1Char('0'))
                                           .toUpper(),
                                 kTitle, BoxIcon::Stop};
    const std::optional<Cp932Change> change = firstCp932Change(path);
    if (!change)
        return std::nullopt;
    // An empty keptAs means the character has no form at all in the code page; otherwise the box
    // names both the character and the one that would come back in its place.
    const QString why = change->keptAs.isEmpty()
        ? QStringLiteral("%1 はコードページ 932 で表せません").arg(describeCharacter(change->character))
        : QStringLiteral("%1 はコードページ 932 で保存すると %2 になります")
              .arg(describeCharacter(change->character), describeCharacter(change->keptAs));
    return MessageBoxRequest{QStringLiteral("「%1」は設定ファイルに保存できないため選択できません\n").arg(path) + why,
                             kTitle, BoxIcon::Stop};
}

}  // namespace kvr
