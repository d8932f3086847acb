#pragma once
// Every question the program puts to the platform or the user passes through
// this interface: message boxes, beeps, the open-file dialog, the directory
// picker and the archiver's "overwrite this file?". The program answers with
// real windows (WidgetPrompter); tests script the answers and record what was
// asked, so they can drive the real windows without a human.

#include <QString>
#include <QStringList>

namespace kvr {

enum class BoxIcon { None, Stop, Question, Exclamation, Information };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

struct MessageBoxRequest {
    QString text;   // two lines are joined by "\n"
    QString title;  // an empty title shows the application title "Kavrun"
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    BoxAnswer defaultButton = BoxAnswer::Ok;

    bool operator==(const MessageBoxRequest&) const = default;
};

struct OpenFilesRequest {
    QString title;           // "開く"
    QString filter;          // "すべてのﾌｧｲﾙ (*.*)" with its pattern, Qt filter syntax
    QString startDirectory;  // empty: the platform's choice
};

// The directory picker's outcome: a path after OK, or how it was left.
struct DirectoryChoice {
    enum class Outcome { Chosen, Cancelled, ClosedByFrame };
    Outcome outcome = Outcome::ClosedByFrame;
    QString path;  // the chosen or typed text, exactly as given, for Chosen
};

enum class OverwriteAnswer { Yes, No, YesToAll, NoToAll };

class Prompter {
public:
    virtual ~Prompter();

    virtual BoxAnswer message(const MessageBoxRequest& request) = 0;
    virtual void beep() = 0;
    // The files picked, as full native paths; empty when the dialog was cancelled.
    virtual QStringList openFiles(const OpenFilesRequest& request) = 0;
    // Shows the directory picker modally.
    virtual DirectoryChoice pickDirectory() = 0;
    // Asked before extraction would replace an existing file.
    virtual OverwriteAnswer askOverwrite(const QString& path) = 0;
};

}  // namespace kvr
