#pragma once
// The help viewer: the program's HTML help in a browser pane, beside a
// contents page and a search page over its topics. It opens on the search
// page, as "ﾄﾋﾟｯｸの検索(&S)" asks. A help file that is missing or holds no
// topic is reported on the browser pane; the viewer shows no message box.

#include "HelpBook.h"
#include "HelpWindows.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QUrl;

namespace kvr {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Loads the help file and shows the search page; on failure the browser
    // pane says what is missing.
    void openHelp(const QString& helpFile);
    void showSearchPage();
    // Shows the topic with this index in the browser pane and marks the first
    // place that holds a word of the current search.
    void showTopic(int index);

    const HelpBook& book() const { return m_book; }
    int currentTopic() const { return m_currentTopic; }

private:
    void buildControls();
    void showLoadFailure(HelpBook::LoadResult result, const QString& helpFile);
    void fillContents();
    void runSearch();
    void openLink(const QUrl& url);

    HelpBook m_book;
    int m_currentTopic = -1;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_contents = nullptr;
    QLineEdit* m_searchField = nullptr;
    QListWidget* m_searchResults = nullptr;
    QLabel* m_searchStatus = nullptr;
    QTextBrowser* m_browser = nullptr;
};

class Prompter;

// The version window and this help viewer, as the frame hands them to the
// workspace window. One viewer for the run, as a help viewer is; asking again
// brings it forward on its search page with the help read afresh.
class ShellHelpWindows : public HelpWindows {
public:
    explicit ShellHelpWindows(Prompter& prompter);
    ~ShellHelpWindows() override;

    void showAbout(QWidget* opener) override;
    void showHelpTopics(QWidget* opener) override;

    HelpWindow* viewer() const { return m_viewer; }

private:
    Prompter& m_prompter;
    QPointer<HelpWindow> m_viewer;
};

}  // namespace kvr
