#pragma once
// A Prompter for tests: answers come from a script queued beforehand, and
// every question is recorded so a test can assert the exact boxes shown.

#include "Prompter.h"

#include <QList>
#include <QQueue>

namespace kvr::test {

class ScriptedPrompter : public Prompter {
public:
    BoxAnswer message(const MessageBoxRequest& request) override;
    void beep() override;
    QStringList openFiles(const OpenFilesRequest& request) override;
    QString saveFile(const SaveFileRequest& request) override;
    DirectoryChoice pickDirectory() override;
    OverwriteAnswer askOverwrite(const QString& path) override;

    // Answers for the next boxes, in order. A box with no scripted answer is
    // answered with its default button.
    void setNextAnswer(BoxAnswer answer) { m_answers.enqueue(answer); }
    void setNextOpenFiles(const QStringList& files) { m_openFiles.enqueue(files); }
    void setNextDirectory(const DirectoryChoice& choice) { m_directories.enqueue(choice); }
    // The path the next save dialog answers (empty: cancelled).
    void setNextSavePath(const QString& path) { m_savePaths.enqueue(path); }
    void setNextOverwrite(OverwriteAnswer answer) { m_overwrites.enqueue(answer); }

    // What was asked, in order.
    QList<MessageBoxRequest> boxes;
    QList<OpenFilesRequest> openRequests;
    QList<SaveFileRequest> saveRequests;
    QStringList overwriteQuestions;
    int beeps = 0;
    int directoryPicks = 0;

    void clearRecord();

private:
    QQueue<BoxAnswer> m_answers;
    QQueue<QStringList> m_openFiles;
    QQueue<DirectoryChoice> m_directories;
    QQueue<QString> m_savePaths;
    QQueue<OverwriteAnswer> m_overwrites;
};

// Short forms for the boxes tests expect.
MessageBoxRequest stopBox(const QString& text, const QString& title);
MessageBoxRequest box(const QString& text, const QString& title, BoxIcon icon, BoxButtons buttons = BoxButtons::Ok,
                      BoxAnswer defaultButton = BoxAnswer::Ok);

}  // namespace kvr::test

// QCOMPARE prints both sides of a failed comparison.
char* toString(const kvr::MessageBoxRequest& request);
