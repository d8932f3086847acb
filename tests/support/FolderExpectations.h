#pragma once
// What the tests of the folder operations expect, for the logic and the
// workspace window alike: the boxes exactly as the user must see them, and a
// readable form of the tree. Header-only: the workspace tests include it too.

#include "NodeTree.h"
#include "ScriptedPrompter.h"

#include <QStringList>

namespace kvr::test {

inline const MessageBoxRequest kCreateRefused =
    stopBox(QStringLiteral("ここに新しくフォルダーを作成することはできません"), QStringLiteral("Folder 作成Error"));
inline const MessageBoxRequest kHasChildren =
    stopBox(QStringLiteral("下位フォルダーがあるため削除できません\n最下位フォルダーから削除してください"),
            QStringLiteral("KVR Folder Delete Error"));
inline const MessageBoxRequest kRootRefused =
    stopBox(QStringLiteral("このフォルダーは削除できません"), QStringLiteral("KVR Folder Delete Error"));
inline const MessageBoxRequest kConfirm =
    box(QStringLiteral("選択されたフォルダーを削除します"), QStringLiteral("KVR 確認"), BoxIcon::Exclamation,
        BoxButtons::YesNo, BoxAnswer::Yes);
inline const MessageBoxRequest kCancelled =
    box(QStringLiteral("フォルダの削除を中止しました"), QStringLiteral("KVR 確認"), BoxIcon::Question);
inline const MessageBoxRequest kArchiveDeleteFailed =
    stopBox(QStringLiteral("管理ファイルが見つかりませんでした\nフォルダのみ削除します"),
            QStringLiteral("管理ファイル削除エラー"));

inline MessageBoxRequest strDat(const QString& path)
{
    return box(QStringLiteral("Str_Dat=") + path, QStringLiteral("Kavrun"), BoxIcon::None);
}

// The boxes of a deletion, from the short names of the test rows; "strdat"
// names the archive file at archivePath.
inline QList<MessageBoxRequest> deletionBoxes(const QStringList& names, const QString& archivePath)
{
    QList<MessageBoxRequest> boxes;
    for (const QString& name : names) {
        if (name == QLatin1String("confirm"))
            boxes << kConfirm;
        if (name == QLatin1String("cancelled"))
            boxes << kCancelled;
        if (name == QLatin1String("children"))
            boxes << kHasChildren;
        if (name == QLatin1String("root"))
            boxes << kRootRefused;
        if (name == QLatin1String("strdat"))
            boxes << strDat(archivePath);
        if (name == QLatin1String("killfailed"))
            boxes << kArchiveDeleteFailed;
    }
    return boxes;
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

inline MessageBoxRequest damagedArchive(const QString& path)
{
    return stopBox(QStringLiteral("書庫ファイルが壊れています\nLHA FILE =") + path,
                   QStringLiteral("KVR LHA File Damaged"));
}

// "key<parent text image/selected" for every node, in node order.
inline QStringList describeNodes(const NodeTree& tree)
{
    QStringList all;
    for (int i = 0; i < tree.size(); ++i) {
        const Node* n = tree.at(i);
        all << QStringLiteral("%1<%2 %3 %4/%5")
                   .arg(n->key, n->parent ? n->parent->key : QStringLiteral("-"), n->text)
                   .arg(n->image)
                   .arg(n->selectedImage);
    }
    return all;
}

}  // namespace kvr::test
