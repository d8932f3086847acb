#pragma once
// Every question the program puts to the platform or the user passes through
// this interface: message boxes, beeps, the open- and save-file dialogs, the
// directory picker and the archiver's "overwrite this file?". The program answers with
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
    // Shown on request below the text (the box's details): a list too long
    // for the text in full, one entry a line.
    QString details = {};

    bool operator==(const MessageBoxRequest&) const = default;
};

// A box lists this many names in its text at most; the rest are counted.
inline constexpr int kNamesInBox = 20;

// Names for a box's text, one a line: the first kNamesInBox, then
// "ほか N 件" for the rest.
QString namesForBox(const QStringList& names);

// Puts the whole list into the box's details when its text shows only part
// of it (more than kNamesInBox names), under the heading given.
void keepWholeList(MessageBoxRequest& box, const QString& heading, const QStringList& names);

// The system's reason for a failed file operation (an errno value), in
// Japanese, for a box: "ディスクの空き容量が足りません" and so on.
QString systemReason(int error);

struct SaveFileRequest {
    QString title;
    QString filter;         // Qt filter syntax
    QString suggestedPath;  // the directory and name the dialog starts with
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
    // Where to save a file, as a full native path; empty when cancelled. The
    // dialog asks before an existing file is replaced. A prompter that cannot
    // ask (a benchmark's) saves nothing.
    virtual QString saveFile(const SaveFileRequest& request);
    // Shows the directory picker modally.
    virtual DirectoryChoice pickDirectory() = 0;
    // Asked before extraction would replace an existing file.
    virtual OverwriteAnswer askOverwrite(const QString& path) = 0;
};

}  // namespace kvr
