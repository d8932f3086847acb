#pragma once
// "文書の検索": a text box and the hits of what is typed in it, listed as the
// user types, with the columns "ﾌｧｲﾙ名", "ﾌｫﾙﾀﾞｰ", "ｻｲｽﾞ", "日付" and "内容".
// The choice "ﾌｧｲﾙ名" / "内容" / "両方" (the last by default) says whether
// names, the documents' texts or both are searched; a content hit shows the
// passage around its best match with the match highlighted, and the pane
// below the list the matched passages of the selected hit. The first 1,000
// content hits come at once, "続きを表示" brings the next. A double click or
// Enter on a hit announces it; the workspace window then shows it; "開く"
// announces it to be opened. While the content index is being built a line
// shows how far it is, with "中止". What could not be searched (a missing or
// damaged archive, a member whose text could not be read) is named once in
// a line above the hits, not among them. The window only shows: the
// searches are the functions it is given.

#include "DocumentSearch.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace kvr {

class IndexerThread;
class MemberIndexer;

class FindWindow : public QDialog {
    Q_OBJECT
public:
    using Search = std::function<QVector<FindHit>(const QString& query)>;

    explicit FindWindow(Search search, QWidget* parent = nullptr);

    // The search over the documents' texts; without it only names are searched.
    struct ContentSearch {
        std::function<QVector<FindHit>(const QString& query, int limit, int offset)> find;
        std::function<QStringList(const FindHit& hit, const QString& query)> passages;
        // The snippets of hits that came without one, by contentId.
        std::function<QHash<qint64, QString>(const QString& query, const QVector<qint64>& ids)> snippets;
        IndexerThread* indexer = nullptr;  // its progress is shown, and 中止 stops it
    };
    void setContentSearch(ContentSearch search);
    // The member hits after the first `offset` ones, which the search gives
    // a page of; "続きを表示" brings them. The indexer's first build shows
    // its progress with "中止" too.
    using MoreNames = std::function<QVector<FindHit>(const QString& query, int offset)>;
    void setMoreNames(MoreNames more, MemberIndexer* indexer);
    // How many member hits the search gives at once.
    static constexpr int kNamePage = 1000;
    // How many content hits come at once.
    static constexpr int kContentPage = 1000;

    enum class Scope { Names, Contents, Both };
    Scope scope() const;
    QRadioButton* Option_Scope(Scope scope) const;
    QTextBrowser* Text_Passages() const { return m_passages; }
    QPushButton* Command_More() const { return m_more; }
    QPushButton* Command_Open() const { return m_open; }
    QLabel* Label_Indexing() const { return m_indexing; }
    QPushButton* Command_StopIndexing() const { return m_stopIndexing; }

    QLineEdit* Text_Find() const { return m_text; }
    QTreeWidget* List_Find() const { return m_list; }
    QLabel* Label_Count() const { return m_count; }
    // The line above the hits that names what a search could not read:
    // archives whose file is missing or damaged, members whose text could
    // not be read. They are no hits and are not counted; a name's link shows
    // it in the workspace window as a hit's Enter does.
    QLabel* Label_Warnings() const { return m_warnings; }
    // What the list shows in a cell at its present width: a name or folder
    // too long for its column is cut so that the matched part stays in sight.
    QString shownText(int row, int column) const;
    // The hit shown at this row of List_Find.
    FindHit hit(int row) const;

    // Lists the hits of the text box again (after the store changed); the
    // current hit stays current when it is still listed.
    void searchAgain();

signals:
    void hitActivated(const kvr::FindHit& hit);
    void openRequested(const kvr::FindHit& hit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate(QTreeWidgetItem* item);
    QTreeWidgetItem* makeItem(const FindHit& hit, int index) const;
    // The index in m_hits of the hit an item shows, -1 for none; the item of a hit.
    int hitIndex(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* itemOf(int index) const;
    void sortAsClicked();
    void showMoreContents();
    void showPassages();
    void showIndexing();
    void stopIndexing();
    void fillSnippets();
    int contentHitCount() const;

    Search m_search;
    QLineEdit* m_text = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QVector<FindHit> m_hits;
    ContentSearch m_contentSearch;
    int m_contentOffset = 0;  // content hits asked for so far
    bool m_moreContents = false;
    MoreNames m_moreNames;
    MemberIndexer* m_nameIndexer = nullptr;
    int m_nameOffset = 0;  // member hits listed so far
    bool m_moreNamesShown = false;
    bool m_namesIndexed = false;  // the name index grew since the list was made
    void appendHits(QVector<FindHit> more);
    // Moves what could not be searched out of hits into the warnings line.
    void takeUnsearchable(QVector<FindHit>& hits);
    void showUnsearchable();
    QVector<FindHit> m_unsearchable;
    QLabel* m_warnings = nullptr;
    class MatchDelegate* m_matchDelegate = nullptr;
    void showMoreNames();
    QRadioButton* m_scopes[3] = {};
    QTextBrowser* m_passages = nullptr;
    QPushButton* m_more = nullptr;
    QPushButton* m_open = nullptr;
    QLabel* m_indexing = nullptr;
    QPushButton* m_stopIndexing = nullptr;
    class QTimer* m_researchTimer = nullptr;
    class QTimer* m_snippetTimer = nullptr;  // fills the snippets of the rows listed without one
};

}  // namespace kvr
