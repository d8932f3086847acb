/*
 * Shows the topics of a HelpBook beside a contents list and a search list, and opens the version
 * window. Rows in both lists carry a topic's index in the book, and choosing one leads to
 * showTopic(), as do links within the help. openHelp() reloads the book and refills both lists,
 * because the old indexes mean nothing afterwards. ShellHelpWindows creates the viewer on demand
 * and makes a new one once the user has closed it.
 */
#include "HelpWindow.h"

#include "About.h"
#include "Prompter.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kvr {

namespace {

// These numbers serve both insertTab() and setCurrentIndex(), so the contents page must be
// inserted before the search page.
constexpr int contentsPage = 0;
constexpr int searchPage = 1;

void fillTopicList(QListWidget* list, const HelpBook& book, const QList<int>& indexes)
{
    list->clear();
    for (int index : indexes) {
        auto* item = new QListWidgetItem(book.topics()[index].title, list);
        // The row cannot stand in for the index: the first search result may be topic 5 of the
        // book.
        item->setData(Qt::UserRole, index);
    }
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Kavrun ヘルプ"));
    buildControls();
    resize(760, 520);
}

void HelpWindow::buildControls()
{
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("helpTabs"));

    m_contents = new QListWidget;
    m_contents->setObjectName(QStringLiteral("contentsList"));
    m_tabs->insertTab(contentsPage, m_contents, QStringLiteral("目次"));

    auto* search = new QWidget;
    auto* searchLayout = new QVBoxLayout(search);
    auto* searchLabel = new QLabel(QStringLiteral("検索するキーワードを入力してください(&W)"));
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setClearButtonEnabled(true);
    searchLabel->setBuddy(m_searchField);
    m_searchStatus = new QLabel;
    m_searchStatus->setObjectName(QStringLiteral("searchStatus"));
    m_searchResults = new QListWidget;
    m_searchResults->setObjectName(QStringLiteral("searchResults"));
    searchLayout->addWidget(searchLabel);
    searchLayout->addWidget(m_searchField);
    searchLayout->addWidget(m_searchStatus);
    searchLayout->addWidget(m_searchResults, 1);
    m_tabs->insertTab(searchPage, search, QStringLiteral("検索"));

    m_browser = new QTextBrowser;
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // The browser must not follow links itself; it still emits anchorClicked, and openLink()
    // decides where each one goes.
    m_browser->setOpenLinks(false);

    auto* splitter = new QSplitter;
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    // The two widths add up to the 760 the constructor asks for. When the window grows, the
    // stretch factor gives the extra width to the browser.
    splitter->setSizes({240, 520});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(m_searchField, &QLineEdit::textChanged, this, &HelpWindow::runSearch);
    // Enter in the field opens the first topic found.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        // Making the row current is enough, as currentItemChanged then shows its topic.
        if (m_searchResults->count() > 0)
            m_searchResults->setCurrentRow(0);
    });
    // The item is null when a list loses its current row.
    const auto showChosen = [this](QListWidgetItem* item) {
        if (item)
            showTopic(item->data(Qt::UserRole).toInt());
    };
    connect(m_searchResults, &QListWidget::currentItemChanged, this, showChosen);
    // Activation is needed as well: after a link has led to another topic, the row left current
    // emits no change when it is chosen again.
    connect(m_searchResults, &QListWidget::itemActivated, this, showChosen);
    connect(m_contents, &QListWidget::currentItemChanged, this, showChosen);
    connect(m_contents, &QListWidget::itemActivated, this, showChosen);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::openLink);
}

void HelpWindow::openHelp(const QString& helpFile)
{
    const HelpBook::LoadResult result = m_book.load(helpFile);
    // Stays -1 if the load fails, since only showTopic() sets it.
    m_currentTopic = -1;
    fillContents();
    const bool loaded = result == HelpBook::LoadResult::Loaded;
    m_searchField->setEnabled(loaded);
    m_contents->setEnabled(loaded);
    m_searchResults->setEnabled(loaded);
    if (loaded)
        showTopic(0);
    else
        showLoadFailure(result, helpFile);
    // The field keeps its text between openings, so the results are worked out again from the new
    // book. After a failed load this empties the list and the status line.
    runSearch();
    showSearchPage();
}

void HelpWindow::showSearchPage()
{
    m_tabs->setCurrentIndex(searchPage);
    m_searchField->setFocus();
    // With the old query selected, typing replaces it.
    m_searchField->selectAll();
}

void HelpWindow::showLoadFailure(HelpBook::LoadResult result, const QString& helpFile)
{
    const QString reason = result == HelpBook::LoadResult::Missing
        ? QStringLiteral("ヘルプファイルが見つかりません")
        : QStringLiteral("ヘルプファイルにトピックがありません");
    // The path is escaped because it goes into HTML, where an ampersand or an angle bracket would
    // be read as markup.
    m_browser->setHtml(QStringLiteral("<h2>%1</h2><p>%2</p><p>Kavrun を入れ直すと、ヘルプファイルも元に戻ります。</p>")
                           .arg(reason, helpFile.toHtmlEscaped()));
}

void HelpWindow::fillContents()
{
    QList<int> all;
    for (int i = 0; i < m_book.topics().size(); ++i)
        all.append(i);
    // Clearing and refilling could otherwise emit currentItemChanged and switch the page through
    // showTopic().
    const QSignalBlocker blocker(m_contents);
    fillTopicList(m_contents, m_book, all);
}

void HelpWindow::runSearch()
{
    const QList<int> found = m_book.find(m_searchField->text());
    {
        // Blocked while the rows change, so typing a query leaves the page being read in place
        // until a row is chosen.
        const QSignalBlocker blocker(m_searchResults);
        fillTopicList(m_searchResults, m_book, found);
    }
    if (m_book.topics().isEmpty())
        m_searchStatus->clear();
    else if (found.isEmpty())
        m_searchStatus->setText(QStringLiteral("該当するトピックはありません"));
    else
        m_searchStatus->setText(QStringLiteral("%1 件のトピックが見つかりました").arg(found.size()));
}

void HelpWindow::showTopic(int index)
{
    if (index < 0 || index >= m_book.topics().size())
        return;
    m_currentTopic = index;
    m_browser->setHtml(m_book.page(index));
    // setHtml() puts the cursor at the start, so each word is sought from the top. Words are tried
    // in query order, and a later one counts only when the earlier ones are not on the page.
    for (const QString& word : HelpBook::queryWords(m_searchField->text())) {
        if (m_browser->find(word))
            break;
    }
}

void HelpWindow::openLink(const QUrl& url)
{
    // A link such as "#print" has no scheme, only a fragment, and names a topic. An unknown id
    // does nothing; other links go to the desktop's handler.
    if (url.scheme().isEmpty() && url.hasFragment()) {
        const int index = m_book.indexOf(url.fragment());
        if (index >= 0)
            showTopic(index);
        return;
    }
    QDesktopServices::openUrl(url);
}

ShellHelpWindows::ShellHelpWindows(Prompter& prompter) : m_prompter(prompter) {}

ShellHelpWindows::~ShellHelpWindows()
{
    // The viewer may be a child of the frame, but the QPointer is null if it has already gone, and
    // deleting null does nothing.
    delete m_viewer;
}

void ShellHelpWindows::showAbout(QWidget* opener)
{
    About about(m_prompter, SystemInfo(), opener);
    about.exec();
}

void ShellHelpWindows::showHelpTopics(QWidget* opener)
{
    // Closing the viewer deletes it and clears the QPointer, so the next request builds and
    // centres a new one.
    if (!m_viewer) {
        QWidget* frame = opener ? opener->window() : nullptr;
        m_viewer = new HelpWindow(frame);
        m_viewer->setAttribute(Qt::WA_DeleteOnClose);
        // The first time it opens over the frame; afterwards where the user left it.
        if (frame) {
            QRect placed = m_viewer->frameGeometry();
            placed.moveCenter(frame->frameGeometry().center());
            m_viewer->move(placed.topLeft());
        }
    }
    m_viewer->openHelp(helpFilePath());
    m_viewer->show();
    m_viewer->raise();
    m_viewer->activateWindow();
}

}  // namespace kvr
