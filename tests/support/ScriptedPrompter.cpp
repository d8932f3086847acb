/*
 * Takes each reply from the front of a queue the test filled and falls back to a fixed one when
 * that queue is empty, so no prompt waits for a user. A prompt is recorded before its reply is
 * taken, so unscripted ones are in the record too. Each kind of prompt has its own queue, so order
 * holds within a kind, not between kinds.
 */
#include "ScriptedPrompter.h"

#include <QTest>

namespace kvr::test {

BoxAnswer ScriptedPrompter::message(const MessageBoxRequest& request)
{
    boxes.append(request);
    // A box whose default is Yes is thus confirmed unless the test queued a No.
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    return request.defaultButton;
}

void ScriptedPrompter::beep()
{
    ++beeps;
}

QStringList ScriptedPrompter::openFiles(const OpenFilesRequest& request)
{
    openRequests.append(request);
    return m_openFiles.isEmpty() ? QStringList() : m_openFiles.dequeue();
}

QString ScriptedPrompter::saveFile(const SaveFileRequest& request)
{
    saveRequests.append(request);
    return m_savePaths.isEmpty() ? QString() : m_savePaths.dequeue();
}

DirectoryChoice ScriptedPrompter::pickDirectory()
{
    ++directoryPicks;
    return m_directories.isEmpty() ? DirectoryChoice{DirectoryChoice::Outcome::Cancelled, {}} : m_directories.dequeue();
}

OverwriteAnswer ScriptedPrompter::askOverwrite(const QString& path)
{
    overwriteQuestions.append(path);
    return m_overwrites.isEmpty() ? OverwriteAnswer::No : m_overwrites.dequeue();
}

void ScriptedPrompter::clearRecord()
{
    // The queued replies stay: one left over goes to the next prompt of its kind.
    boxes.clear();
    openRequests.clear();
    saveRequests.clear();
    overwriteQuestions.clear();
    beeps = 0;
    directoryPicks = 0;
}

MessageBoxRequest stopBox(const QString& text, const QString& title)
{
    return box(text, title, BoxIcon::Stop);
}

MessageBoxRequest box(const QString& text, const QString& title, BoxIcon icon, BoxButtons buttons,
                      BoxAnswer defaultButton)
{
    return MessageBoxRequest{text, title, icon, buttons, defaultButton};
}

}  // namespace kvr::test

char* toString(const kvr::MessageBoxRequest& request)
{
    // Indexed by the value of BoxIcon, so the entries must keep the order of that enum.
    static const char* icons[] = {"none", "stop", "question", "exclamation", "information"};
    const QString text =
        QStringLiteral("box{text=\"%1\" title=\"%2\" icon=%3 buttons=%4 default=%5 details=\"%6\"}")
            .arg(request.text, request.title, QString::fromLatin1(icons[static_cast<int>(request.icon)]),
                 request.buttons == kvr::BoxButtons::Ok ? QStringLiteral("OK") : QStringLiteral("YesNo"))
            .arg(static_cast<int>(request.defaultButton))
            .arg(request.details);
    // QTest releases the result with delete[], which matches the allocation of qstrdup.
    return qstrdup(text.toUtf8().constData());
}
