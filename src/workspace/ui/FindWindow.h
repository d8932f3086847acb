#pragma once
// "文書の検索": a text box and the hits of what is typed in it, listed as the
// user types, with the columns "ﾌｧｲﾙ名", "ﾌｫﾙﾀﾞｰ", "ｻｲｽﾞ" and "日付". A double
// click or Enter on a hit announces it; the workspace window then shows it.
// The window only shows: the search itself is the function it is given.

#include "DocumentSearch.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace kvr {

class FindWindow : public QDialog {
    Q_OBJECT
public:
    using Search = std::function<QVector<FindHit>(const QString& query)>;

    explicit FindWindow(Search search, QWidget* parent = nullptr);

    QLineEdit* Text_Find() const { return m_text; }
    QTreeWidget* List_Find() const { return m_list; }
    QLabel* Label_Count() const { return m_count; }
    // The hit shown at this row of List_Find.
    FindHit hit(int row) const { return m_hits.value(row); }

    // Lists the hits of the text box again (after the store changed); the
    // current hit stays current when it is still listed.
    void searchAgain();

signals:
    void hitActivated(const kvr::FindHit& hit);

private:
    void activate(QTreeWidgetItem* item);
    QTreeWidgetItem* makeItem(const FindHit& hit) const;

    Search m_search;
    QLineEdit* m_text = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QVector<FindHit> m_hits;
};

}  // namespace kvr
