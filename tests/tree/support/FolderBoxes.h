#pragma once
// The boxes of the folder operations exactly as the user must see them, for
// the tests of the logic and of the workspace window. Header-only: the
// workspace tests include it too.

#include "ScriptedPrompter.h"

namespace kvr::test {

inline const MessageBoxRequest kCreateRefused =
    stopBox(QStringLiteral("ここに新しくフォルダーを作成することはできません"), QStringLiteral("Folder 作成Error"));
inline const MessageBoxRequest kHasChildren =
    stopBox(QStringLiteral("下位フォルダーがあるため削除できません\n最下位フォルダーから削除してください"),
            QStringLiteral("KVR Folder Delete Error"));
inline const MessageBoxRequest kRootRefused =
    stopBox(QStringLiteral("このフォルダーは削除できません"), QStringLiteral("KVR Folder Delete Error"));
inline const MessageBoxRequest kConfirm = box(QStringLiteral("選択されたフォルダーを削除します"),
                                              QStringLiteral("KVR 確認"), BoxIcon::Exclamation, BoxButtons::YesNo,
                                              BoxAnswer::Yes);
inline const MessageBoxRequest kCancelled =
    box(QStringLiteral("フォルダの削除を中止しました"), QStringLiteral("KVR 確認"), BoxIcon::Question);
inline const MessageBoxRequest kArchiveDeleteFailed =
    stopBox(QStringLiteral("管理ファイルが見つかりませんでした\nフォルダのみ削除します"),
            QStringLiteral("管理ファイル削除エラー"));

inline MessageBoxRequest strDat(const QString& path)
{
    return box(QStringLiteral("Str_Dat=") + path, QStringLiteral("Kavrun"), BoxIcon::None);
}

// Refusals of an in-place rename: the first line of the text.
inline MessageBoxRequest renameRefused(const QString& firstLine)
{
    return stopBox(firstLine + QStringLiteral("\n元の名前に戻します"), QStringLiteral("KVR Folder Name Error"));
}

// "書庫ファイルが見つかりませんでした" + "LHA FILE =" + path, with nothing between.
inline MessageBoxRequest missingArchive(const QString& path)
{
    return stopBox(QStringLiteral("書庫ファイルが見つかりませんでした") + QStringLiteral("LHA FILE =") + path,
                   QStringLiteral("KVR LHA File Not Found"));
}

}  // namespace kvr::test
