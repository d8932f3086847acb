#pragma once
// Opens a file with the desktop's default application for its type. The
// program uses DesktopDocumentOpener; tests script the answer and record what
// was opened, as they do for the Prompter.

#include <QString>
#include <QStringList>

#include <functional>

namespace kvr {

class DocumentOpener {
public:
    // Told when no application took the file, with what the opener said about
    // it (its error output; may be empty).
    using Failed = std::function<void(const QString& said)>;

    virtual ~DocumentOpener();
    // Hands the file on. The outcome may come later, from the event loop: the
    // desktop's opener is a program of its own, waited for without holding
    // the windows.
    virtual void open(const QString& path, Failed failed) = 0;
};

// Runs the desktop's opener (xdg-open) on the file and waits for its exit
// status in the background: an opener that cannot start, or that exits with
// a failure (no application for the type, none it could start), fails.
class DesktopDocumentOpener : public DocumentOpener {
public:
    // program and arguments: the opener; the file's path follows the arguments.
    explicit DesktopDocumentOpener(QString program = QStringLiteral("xdg-open"), QStringList arguments = {});
    void open(const QString& path, Failed failed) override;

private:
    QString m_program;
    QStringList m_arguments;
};

}  // namespace kvr
