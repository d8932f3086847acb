/*
 * Puts the program's questions to the user through Qt dialogs and turns the outcome into
 * Prompter's own answer types. Each dialog lives on the stack, belongs to the current parent
 * window and blocks in exec() until the user is done. Closing or cancelling one gives the answer
 * that changes least: No, an empty list or an empty path. The parent is held by a QPointer, so a
 * destroyed window becomes null and the dialogs then open without one.
 */
#include "WidgetPrompter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>

namespace kvr {

namespace {

QMessageBox::Icon boxIcon(BoxIcon icon)
{
    switch (icon) {
        case BoxIcon::Stop:
            return QMessageBox::Critical;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::Exclamation:
            return QMessageBox::Warning;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// "*.*" means every file on Windows; a Qt name filter would demand a dot.
void matchEveryFileForStarDotStar(QFileDialog& dialog)
{
    // The file system model is a child of Qt's own dialog, so DontUseNativeDialog is set before
    // this is called. Without a model the filters stay as they are.
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return;
    // For a filter such as "All (*.*)" the model gets "*", so that a name without a dot, such as
    // README, is listed too.
    auto apply = [model](const QString& filter) {
        if (filter.contains(QLatin1String("*.*")))
            model->setNameFilters({QStringLiteral("*")});
    };
    apply(dialog.selectedNameFilter());
    // Choosing another filter makes the dialog set the model's patterns afresh, so the replacement
    // is repeated on each choice. The first call above covers the filter selected at the start,
    // which is why the name filter has to be set before.
    QObject::connect(&dialog, &QFileDialog::filterSelected, model, apply);
}

}  // namespace

BoxAnswer WidgetPrompter::message(const MessageBoxRequest& request)
{
    QMessageBox box(m_parentWindow);
    box.setIcon(boxIcon(request.icon));
    box.setWindowTitle(request.title.isEmpty() ? QStringLiteral("Kavrun") : request.title);
    box.setText(request.text);
    // Plain text keeps "<" or "&" in a file name from being read as markup.
    box.setTextFormat(Qt::PlainText);
    if (!request.details.isEmpty())
        box.setDetailedText(request.details);
    if (request.buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Yes is the default unless the request names No.
        box.setDefaultButton(request.defaultButton == BoxAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        // Escape or closing the box counts as No, as No is the only button in the rejecting role.
        return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return BoxAnswer::Ok;
}

void WidgetPrompter::beep()
{
    QApplication::beep();
}

QStringList WidgetPrompter::openFiles(const OpenFilesRequest& request)
{
    // Qt's own dialog, not the desktop's: it is the same on every machine and
    // speaks Japanese through Qt's translation.
    QFileDialog dialog(m_parentWindow, request.title, request.startDirectory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Several files may be chosen, but only ones that exist.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    matchEveryFileForStarDotStar(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList files;
    for (const QString& file : dialog.selectedFiles())
        files.append(QDir::toNativeSeparators(file));
    return files;
}

QString WidgetPrompter::saveFile(const SaveFileRequest& request)
{
    QFileDialog dialog(m_parentWindow, request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet, which saving to a new file needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    if (!request.suggestedPath.isEmpty())
        dialog.selectFile(request.suggestedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

OverwriteAnswer WidgetPrompter::askOverwrite(const QString& path)
{
    QMessageBox box(m_parentWindow);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("Kavrun"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("同じ名前のファイルが既にあります。上書きしますか？") + QLatin1Char('\n') + path);
    // The buttons carry their own Japanese texts, so they are no standard buttons and exec()'s
    // return value does not identify them; the pointers are kept to compare with clickedButton().
    QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    QPushButton* yesToAll = box.addButton(QStringLiteral("すべてはい"), QMessageBox::YesRole);
    QPushButton* noToAll = box.addButton(QStringLiteral("すべていいえ"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    // Qt finds an escape button by itself only when a single button has the rejecting role. Here
    // two have NoRole, so No is named: Escape spares this one file and does not answer for the
    // rest.
    box.setEscapeButton(no);
    box.exec();
    const QAbstractButton* chosen = box.clickedButton();
    if (chosen == yes)
        return OverwriteAnswer::Yes;
    if (chosen == yesToAll)
        return OverwriteAnswer::YesToAll;
    if (chosen == noToAll)
        return OverwriteAnswer::NoToAll;
    // No, Escape and a closed box all end here, and the existing file is kept.
    return OverwriteAnswer::No;
}

}  // namespace kvr
