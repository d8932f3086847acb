#pragma once
// Help windows that open nothing and note what the workspace window asked
// for, and from which window.

#include "HelpWindows.h"

#include <QStringList>

namespace kvr::test {

class RecordingHelpWindows : public HelpWindows {
public:
    void showAbout(QWidget* opener) override
    {
        shown.append(QStringLiteral("showAbout"));
        lastOpener = opener;
    }
    void showHelpTopics(QWidget* opener) override
    {
        shown.append(QStringLiteral("showHelpTopics"));
        lastOpener = opener;
    }

    QStringList shown;
    QWidget* lastOpener = nullptr;
};

}  // namespace kvr::test
