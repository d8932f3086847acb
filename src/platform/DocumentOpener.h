#pragma once
// Opens a file with the desktop's default application for its type. The
// program uses DesktopDocumentOpener; tests script the answer and record what
// was opened, as they do for the Prompter.

#include <QString>

namespace kvr {

class DocumentOpener {
public:
    virtual ~DocumentOpener();
    // False when no application took the file.
    virtual bool open(const QString& path) = 0;
};

// QDesktopServices::openUrl on the file's URL.
class DesktopDocumentOpener : public DocumentOpener {
public:
    bool open(const QString& path) override;
};

}  // namespace kvr
