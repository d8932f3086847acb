/*
 * Searches as the user types and lists the hits, names first and then texts, loading further pages
 * on request. searchAgain() rebuilds m_hits and the rows, and appendHits() extends both; each row
 * carries its hit's index in m_hits, so sorting the rows does not break the link. Signals from the
 * indexers start a one-second timer that searches again, and a second timer fills in missing
 * snippets between events. Hits that report something unreadable are moved to m_unsearchable and
 * shown in a warnings line instead of the list.
 */
#include "FindWindow.h"

#include "ContentIndex.h"
#include "ContentIndexer.h"
#include "ImageLists.h"
#include "MemberIndexer.h"
#include "Prompter.h"
#include "Text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace kvr {

namespace {

// The values are column numbers, so their order has to match the header labels set in the
// constructor.
enum Column { FileNameColumn, FolderColumn, SizeColumn, DateColumn, SnippetColumn };

// The snippet's text with its marked matches highlighted, as HTML.
constexpr int SnippetHtmlRole = Qt::UserRole + 1;
// Item data: the hit's index in m_hits, and per column what sorting compares.
constexpr int HitIndexRole = Qt::UserRole;
constexpr int SortKeyRole = Qt::UserRole + 2;

QString markedToHtml(const QString& marked)
{
    // Escaping comes first: a "<" in the document becomes text, while the spans put in afterwards
    // stay markup. The other way round the spans themselves would be escaped.
    QString html = marked.toHtmlEscaped();
    html.replace(kMatchStart, QStringLiteral("<span style=\"background-color:#ffe14d;font-weight:bold\">"));
    html.replace(kMatchEnd, QStringLiteral("</span>"));
    return html;
}

QString unmarked(QString marked)
{
    marked.remove(kMatchStart);
    marked.remove(kMatchEnd);
    // A list row is one line high, so line breaks become blanks.
    marked.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return marked;
}

// Paints a snippet with its matches highlighted.
class SnippetDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString html = index.data(SnippetHtmlRole).toString();
        // Rows without a snippet, such as folders, have no HTML here and are painted the ordinary
        // way.
        if (html.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // With its text removed, the item is drawn by the style as background, selection and focus
        // alone; the document then goes on top, and the text does not appear twice.
        background.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter);
        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(1);
        // Kept on one line; what runs past the cell is cut off by the clip rectangle below.
        document.setHtml(QStringLiteral("<nobr>") + html + QStringLiteral("</nobr>"));
        painter->save();
        // The document draws from its own origin, so the painter moves to the cell first. The clip
        // rectangle is then given in the moved coordinates, hence its corner at (0, 0).
        painter->translate(option.rect.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        QAbstractTextDocumentLayout::PaintContext context;
        if (option.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
        document.documentLayout()->draw(painter, context);
        // Undoes the move and the clipping, which would otherwise carry over to the next cell
        // painted.
        painter->restore();
    }
};

QString fileName(const QString& storedName)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole name; "docs/a.txt" has
    // its slash at 4 and gives mid(5), "a.txt".
    return storedName.mid(storedName.lastIndexOf(QLatin1Char('/')) + 1);
}

// Where the query's words lie in a text, as the search matched them (folded):
// from the first match's start to the last one's end; {-1, -1} for none.
std::pair<int, int> matchSpan(const QString& text, const QStringList& foldedWords)
{
    // Folded piece by piece: a base character with the marks that follow it
    // (a half-width voiced mark folds into the kana before it).
    QString folded;
    // Folding can change the length, so a position in the folded text is no position in the
    // original. If the characters at 0 and 1 fold into one, that one gets start 0 and end 2, and a
    // match on it covers both.
    QVector<int> pieceStart;  // per folded character, where its piece starts in text
    QVector<int> pieceEnd;
    for (int at = 0; at < text.size();) {
        // A surrogate pair is one character in two units and is taken whole; a lone high surrogate
        // at the end of the text counts as one unit.
        int end = at + (text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1);
        while (end < text.size()
               && (text.at(end).isMark() || text.at(end) == QChar(0xFF9E) || text.at(end) == QChar(0xFF9F)))
            ++end;
        // A piece may fold into several characters, and each of them gets the bounds of the whole
        // piece, so a match never ends inside one.
        const QString piece = MemberIndex::fold(text.mid(at, end - at));
        folded += piece;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            pieceStart.append(at);
            pieceEnd.append(end);
        }
        at = end;
    }
    int first = -1;
    int last = -1;
    for (const QString& word : foldedWords) {
        // Looks for the first place of each word. An empty word is passed over, since indexOf()
        // would find it at 0 and the end position below would be computed from a length of 0.
        const qsizetype found = word.isEmpty() ? -1 : folded.indexOf(word);
        if (found < 0)
            continue;
        const int start = pieceStart[found];
        // Taken from the last folded character of the word; the end is exclusive. Words lying at 3
        // to 5 and 9 to 12 give {3, 12}, with everything between them included.
        const int end = pieceEnd[found + word.size() - 1];
        first = first < 0 ? start : std::min(first, start);
        last = std::max(last, end);
    }
    return {first, last};
}

// A text too wide for its cell, cut so that its match stays in sight: on the
// right when the match is near the start, on the left when it is near the
// end, else on both sides with a little of what comes before the match.
QString elideAroundMatch(const QString& text, const QStringList& foldedWords, const QFontMetrics& metrics, int width)
{
    // Text that fits is returned unchanged, and so is any text when the width is not positive,
    // which leaves nothing to measure against.
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    const auto [start, end] = matchSpan(text, foldedWords);
    const QString ellipsis(QChar(0x2026));
    // With no match, or with one that still shows when the text is cut right after it, the usual
    // cut on the right is enough.
    if (start < 0 || metrics.horizontalAdvance(text.left(end) + ellipsis) <= width)
        return metrics.elidedText(text, Qt::ElideRight, width);
    // The same test from the other side: everything from the match to the end fits behind an
    // ellipsis, so the cut can fall on the left.
    if (metrics.horizontalAdvance(ellipsis + text.mid(start)) <= width)
        return metrics.elidedText(text, Qt::ElideLeft, width);
    // Steps back from the match one unit at a time. The text before it may take up to a third of
    // the width, and only while the match still fits with an ellipsis on both sides. In a cell 90
    // wide that is at most 30; a match wider than the cell is shown from its own start.
    int from = start;
    while (from > 0 && metrics.horizontalAdvance(text.mid(from - 1, start - from + 1)) <= width / 3
           && metrics.horizontalAdvance(ellipsis + text.mid(from - 1, end - from + 1) + ellipsis) <= width)
        --from;
    // Stopping between the halves of a surrogate pair would show a broken character, so the start
    // moves back to include the first half.
    if (from > 0 && text.at(from).isLowSurrogate())
        --from;
    // The left ellipsis is already part of the string; elidedText() adds the right one if the rest
    // is still too wide.
    return metrics.elidedText(ellipsis + text.mid(from), Qt::ElideRight, width);
}

}  // namespace

// Paints names and folders with their match in sight (elideAroundMatch).
class MatchDelegate : public QStyledItemDelegate {
public:
    // The view is also the QObject parent and so deletes the delegate; m_view stays valid for the
    // delegate's life.
    explicit MatchDelegate(QTreeWidget* view) : QStyledItemDelegate(view), m_view(view) {}
    // Expects words folded the same way as matchSpan() folds the text, or they will not be found.
    // It asks for no repaint; searchAgain() calls it just before it rebuilds the rows.
    void setWords(QStringList foldedWords) { m_words = std::move(foldedWords); }
    // What the cell shows at the column's present width.
    QString shownText(const QModelIndex& index) const
    {
        // Sets up the option by hand with the cell's rectangle, icon size and alignment, so that
        // initStyleOption() measures and cuts here as it does for painting.
        QStyleOptionViewItem option;
        option.initFrom(m_view->viewport());
        option.widget = m_view;
        option.rect = m_view->visualRect(index);
        option.decorationSize = m_view->iconSize();
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.textElideMode = m_view->textElideMode();
        initStyleOption(&option, index);
        return option.text;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // Has to run first: it fills in the text, font and icon, and the room left for the text
        // depends on them.
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->rect.isEmpty())
            return;  // a size hint: the whole text
        const QWidget* widget = option->widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // The margins the style keeps inside the text's rectangle.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // The style's rectangle for the text already leaves out the icon. With a focus margin of 2
        // the margin is 3 on each side, so a rectangle 200 wide leaves 194 for the text.
        const int width = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
        option->text = elideAroundMatch(option->text, m_words, option->fontMetrics, width);
    }

private:
    QTreeWidget* m_view;
    QStringList m_words;
};

namespace {

// Sizes compare as numbers and dates as dates, not as their texts.
class HitItem : public QTreeWidgetItem {
public:
    // Compares the keys makeItem() stored under SortKeyRole. As text "1,000" would come before
    // "20"; as numbers 20 comes first.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant mine = data(column, SortKeyRole);
        const QVariant theirs = other.data(column, SortKeyRole);
        if (column == SizeColumn)
            return mine.toLongLong() < theirs.toLongLong();
        if (column == DateColumn)
            return mine.toDateTime() < theirs.toDateTime();
        return QString::localeAwareCompare(mine.toString(), theirs.toString()) < 0;
    }
};

}  // namespace

// Creates every control up front and hides those that depend on the content search or on index
// building; setContentSearch() and showIndexing() bring them out. The connections are made last,
// when all the controls their slots use exist.
FindWindow::FindWindow(Search search, QWidget* parent) : QDialog(parent), m_search(std::move(search))
{
    setObjectName(QStringLiteral("Find"));
    setWindowTitle(QStringLiteral("文書の検索"));
    setModal(false);

    auto* label = new QLabel(QStringLiteral("検索する文字(&N):"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Text_Find"));
    m_text->setToolTip(QStringLiteral("ファイル名かフォルダー名の一部"));
    label->setBuddy(m_text);
    // Lets eventFilter() see the keys pressed in the query field.
    m_text->installEventFilter(this);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("List_Find"));
    m_list->setHeaderLabels({QStringLiteral("ﾌｧｲﾙ名"), QStringLiteral("ﾌｫﾙﾀﾞｰ"), QStringLiteral("ｻｲｽﾞ"),
                             QStringLiteral("日付"), QStringLiteral("内容")});
    // The view does not take ownership of a column's delegate; the parent given here deletes it.
    m_list->setItemDelegateForColumn(SnippetColumn, new SnippetDelegate(m_list));
    m_matchDelegate = new MatchDelegate(m_list);
    m_list->setItemDelegateForColumn(FileNameColumn, m_matchDelegate);
    m_list->setItemDelegateForColumn(FolderColumn, m_matchDelegate);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    QHeaderView* header = m_list->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    // The hidden indicator doubles as a flag for "no header clicked yet", which sortAsClicked()
    // reads.
    header->setSortIndicatorShown(false);
    m_list->setColumnWidth(FileNameColumn, 200);
    m_list->setColumnWidth(FolderColumn, 260);
    m_list->setColumnWidth(SizeColumn, 80);
    m_list->setColumnWidth(DateColumn, 120);
    m_list->setColumnWidth(SnippetColumn, 420);
    m_list->setColumnHidden(SnippetColumn, true);

    auto* scopes = new QButtonGroup(this);
    const char* const scopeNames[] = {"Option_Names", "Option_Contents", "Option_Both"};
    const QString scopeTexts[] = {QStringLiteral("ﾌｧｲﾙ名(&1)"), QStringLiteral("内容(&2)"), QStringLiteral("両方(&3)")};
    // The loop index becomes the button's id and is cast to and from Scope, so both arrays must
    // keep the order of that enum.
    for (int i = 0; i < 3; ++i) {
        m_scopes[i] = new QRadioButton(scopeTexts[i], this);
        m_scopes[i]->setObjectName(QLatin1String(scopeNames[i]));
        m_scopes[i]->setVisible(false);
        scopes->addButton(m_scopes[i], i);
    }
    m_scopes[static_cast<int>(Scope::Both)]->setChecked(true);

    m_passages = new QTextBrowser(this);
    m_passages->setObjectName(QStringLiteral("Text_Passages"));
    m_passages->setOpenLinks(false);
    m_passages->setVisible(false);
    m_passages->setMinimumHeight(90);

    m_indexing = new QLabel(this);
    m_indexing->setObjectName(QStringLiteral("Label_Indexing"));
    m_indexing->setVisible(false);
    m_stopIndexing = new QPushButton(QStringLiteral("中止"), this);
    m_stopIndexing->setObjectName(QStringLiteral("Command_StopIndexing"));
    // In a dialog, Enter presses an auto-default button. All the push buttons here give that up,
    // because Enter in the query field is meant to activate a hit.
    m_stopIndexing->setAutoDefault(false);
    m_stopIndexing->setVisible(false);
    m_more = new QPushButton(QStringLiteral("続きを表示(&M)"), this);
    m_more->setObjectName(QStringLiteral("Command_More"));
    m_more->setAutoDefault(false);
    m_more->setVisible(false);
    m_open = new QPushButton(QStringLiteral("開く(&O)"), this);
    m_open->setObjectName(QStringLiteral("Command_Open"));
    m_open->setAutoDefault(false);
    m_open->setEnabled(false);
    // New texts in the index show in the list, at most once a second.
    m_researchTimer = new QTimer(this);
    m_researchTimer->setSingleShot(true);
    m_researchTimer->setInterval(1000);
    m_snippetTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has nothing else waiting, again and again
    // until fillSnippets() stops the timer.
    m_snippetTimer->setInterval(0);

    // The archives a search could not read stand here, once, not among the hits.
    m_warnings = new QLabel(this);
    m_warnings->setObjectName(QStringLiteral("Label_Warnings"));
    // The names in this line are links, which need rich text.
    m_warnings->setTextFormat(Qt::RichText);
    m_warnings->setWordWrap(true);
    m_warnings->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_warnings->setVisible(false);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("Label_Count"));
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(m_text, 1);
    for (QRadioButton* scope : m_scopes)
        top->addWidget(scope);
    auto* indexing = new QHBoxLayout;
    indexing->addWidget(m_indexing, 1);
    indexing->addWidget(m_stopIndexing);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(m_more);
    bottom->addWidget(m_open);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(indexing);
    layout->addWidget(m_warnings);
    layout->addWidget(m_list, 3);
    layout->addWidget(m_passages, 1);
    layout->addLayout(bottom);
    resize(720, 400);

    connect(m_text, &QLineEdit::textChanged, this, &FindWindow::searchAgain);
    // Enter takes the current hit, or the first row when there is none. On an empty list
    // activate() gets a null pointer, which it passes over.
    connect(m_text, &QLineEdit::returnPressed, this,
            [this] { activate(m_list->currentItem() ? m_list->currentItem() : m_list->topLevelItem(0)); });
    // Until a header is clicked the hits stand in the search's order. The
    // header has turned its indicator by the time it tells of the click
    // (ascending for a new column, the other way round for the same one);
    // the first click of all sorts ascending.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int column) {
        if (!header->isSortIndicatorShown()) {
            header->setSortIndicatorShown(true);
            header->setSortIndicator(column, Qt::AscendingOrder);
        }
        sortAsClicked();
    });
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { activate(item); });
    // An archive's name in the warnings line shows its node (and the listing's box).
    connect(m_warnings, &QLabel::linkActivated, this, [this](const QString& link) {
        // The link holds a position in m_unsearchable, written by showUnsearchable(); it is
        // checked against the present size before use.
        bool ok = false;
        const int index = link.toInt(&ok);
        if (ok && index >= 0 && index < m_unsearchable.size())
            emit hitActivated(m_unsearchable[index]);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // idClicked comes from a user's click, so checking a button from code starts no search.
    connect(scopes, &QButtonGroup::idClicked, this, &FindWindow::searchAgain);
    connect(m_more, &QPushButton::clicked, this, &FindWindow::showMoreContents);
    connect(m_stopIndexing, &QPushButton::clicked, this, &FindWindow::stopIndexing);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &FindWindow::showPassages);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (const int index = hitIndex(m_list->currentItem()); index >= 0)
            emit openRequested(m_hits[index]);
    });
    connect(m_snippetTimer, &QTimer::timeout, this, &FindWindow::fillSnippets);
    connect(m_researchTimer, &QTimer::timeout, this, [this] {
        // A refresh needs a visible window and a query. With the scope on names, new document
        // texts cannot change the result, so it also needs a change in the names' index since the
        // last search.
        if (isVisible() && !m_text->text().isEmpty() && (scope() != Scope::Names || m_namesIndexed))
            searchAgain();
    });
}

void FindWindow::setContentSearch(ContentSearch search)
{
    // Each call connects the indexer's signals anew, so it should be made once per indexer.
    // Without a find function the window stays a search for names.
    m_contentSearch = std::move(search);
    const bool contents = static_cast<bool>(m_contentSearch.find);
    for (QRadioButton* scope : m_scopes)
        scope->setVisible(contents);
    m_passages->setVisible(contents);
    m_list->setColumnHidden(SnippetColumn, !contents);
    m_text->setToolTip(
        contents ? QStringLiteral("ファイル名かフォルダー名か文書の内容の一部。空白で区切った語はすべてを含むもの")
                 : QStringLiteral("ファイル名かフォルダー名の一部"));
    if (IndexerThread* indexer = m_contentSearch.indexer) {
        connect(indexer, &IndexerThread::progressed, this, &FindWindow::showIndexing);
        connect(indexer, &IndexerThread::indexed, this, [this] {
            // A timer already running is not started again: a steady stream of new texts would
            // otherwise push the refresh back for as long as it lasts.
            if (!m_researchTimer->isActive())
                m_researchTimer->start();
        });
    }
    // The indexer may have made progress before this window was connected, so its present state is
    // shown at once and not at its next signal.
    showIndexing();
}

void FindWindow::setMoreNames(MoreNames more, MemberIndexer* indexer)
{
    m_moreNames = std::move(more);
    m_nameIndexer = indexer;
    if (indexer) {
        connect(indexer, &MemberIndexer::progressed, this, &FindWindow::showIndexing);
        connect(indexer, &MemberIndexer::indexed, this, [this] {
            // Tells the refresh timer that a search limited to names is worth repeating;
            // searchAgain() clears it.
            m_namesIndexed = true;
            if (!m_researchTimer->isActive())
                m_researchTimer->start();
        });
    }
    showIndexing();
}

void FindWindow::appendHits(QVector<FindHit> more)
{
    // Comes before the indexes are given out, so that the unreadable entries get neither a place
    // in m_hits nor a row.
    takeUnsearchable(more);
    QList<QTreeWidgetItem*> items;
    for (const FindHit& hit : std::as_const(more)) {
        m_hits.append(hit);
        items.append(makeItem(hit, static_cast<int>(m_hits.size() - 1)));
    }
    m_list->addTopLevelItems(items);
    // The new rows stand at the end; if a header was clicked they have to be sorted in among the
    // others.
    sortAsClicked();
}

void FindWindow::showMoreNames()
{
    // Needs m_moreNames to be set. showMoreContents() gets here when m_moreNamesShown is true, and
    // searchAgain() sets that just when the function exists.
    const QVector<FindHit> more = m_moreNames(m_text->text(), m_nameOffset);
    m_nameOffset += static_cast<int>(more.size());
    // A full page means there may be more. If the names end exactly at a page's end, the next
    // request brings none and the flag goes down then.
    m_moreNamesShown = more.size() >= kNamePage;
    appendHits(more);
}

FindWindow::Scope FindWindow::scope() const
{
    // Without a content search the hidden buttons do not count, whichever is checked.
    if (!m_contentSearch.find)
        return Scope::Names;
    for (int i = 0; i < 3; ++i)
        if (m_scopes[i]->isChecked())
            return static_cast<Scope>(i);
    return Scope::Both;
}

QRadioButton* FindWindow::Option_Scope(Scope scope) const
{
    return m_scopes[static_cast<int>(scope)];
}

int FindWindow::contentHitCount() const
{
    // Counts the hits loaded so far, not all those the index may hold.
    return static_cast<int>(std::count_if(m_hits.begin(), m_hits.end(),
                                          [](const FindHit& hit) { return hit.kind == FindHit::Kind::Content; }));
}

void FindWindow::showMoreContents()
{
    // One button serves both sources: a click fetches the next page of names, of contents, or of
    // both, depending on which may have more.
    if (m_moreNamesShown)
        showMoreNames();
    if (m_moreContents && m_contentSearch.find) {
        const QVector<FindHit> more = m_contentSearch.find(m_text->text(), kContentPage, m_contentOffset);
        // Goes forward by the size of the page asked for, as searchAgain() does after the first
        // one.
        m_contentOffset += kContentPage;
        appendHits(more);
        m_moreContents = more.size() >= kContentPage;
    }
    m_more->setVisible(m_moreNamesShown || m_moreContents);
    // While either source may have more, the number is a lower bound and is marked as such.
    m_count->setText(QStringLiteral("%1 件").arg(m_hits.size())
                     + (m_moreNamesShown || m_moreContents ? QStringLiteral(" 以上") : QString()));
    // The rows just added may lack their snippets, and the timer stops itself once all are filled.
    m_snippetTimer->start();
}

void FindWindow::showPassages()
{
    const int index = hitIndex(m_list->currentItem());
    const FindHit* hit = index >= 0 ? &m_hits[index] : nullptr;
    // Members and content hits stand for a file that can be opened; folders and archives can only
    // be shown in the tree by activating them.
    m_open->setEnabled(hit && (hit->kind == FindHit::Kind::Member || hit->kind == FindHit::Kind::Content));
    if (!hit || hit->kind != FindHit::Kind::Content || !m_contentSearch.passages) {
        m_passages->clear();
        return;
    }
    QString html;
    // Asks with the text now in the field, so the passages are marked for the present query.
    for (const QString& passage : m_contentSearch.passages(*hit, m_text->text()))
        html += QStringLiteral("<p style=\"margin:2px\">") + markedToHtml(passage) + QStringLiteral("</p>");
    m_passages->setHtml(html);
}

void FindWindow::fillSnippets()
{
    // A hundred at a time, between events, so typing never waits for them.
    QVector<qint64> ids;
    QVector<int> rows;
    // The variable row is a position in m_hits, not a line of the list. With 250 snippets missing,
    // three passes fill 100, 100 and 50, and a fourth finds none and stops the timer.
    for (int row = 0; row < m_hits.size() && ids.size() < 100; ++row)
        if (m_hits[row].kind == FindHit::Kind::Content && m_hits[row].snippet.isEmpty()) {
            ids.append(m_hits[row].contentId);
            rows.append(row);
        }
    if (ids.isEmpty() || !m_contentSearch.snippets) {
        m_snippetTimer->stop();
        return;
    }
    const QHash<qint64, QString> found = m_contentSearch.snippets(m_text->text(), ids);
    for (const int row : rows) {
        FindHit& hit = m_hits[row];
        // A member whose text no longer holds the query keeps a blank rather than asking again.
        hit.snippet = found.value(hit.contentId, QStringLiteral(" "));
        // Finds the line by the hit's index, since sorting may have moved it.
        if (QTreeWidgetItem* item = itemOf(row)) {
            item->setText(SnippetColumn, unmarked(hit.snippet));
            item->setData(SnippetColumn, SnippetHtmlRole,
                          markedToHtml(QString(hit.snippet).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        }
    }
}

void FindWindow::showIndexing()
{
    // The names' first build comes before the texts': it is the shorter.
    const IndexingProgress names = m_nameIndexer ? m_nameIndexer->progress() : IndexingProgress{};
    IndexerThread* indexer = m_contentSearch.indexer;
    const IndexingProgress progress = indexer ? indexer->progress() : IndexingProgress{};
    // The line stays after a stop as well, to say that the results cover just what was indexed
    // until then.
    const bool shown = names.running || names.stopped || progress.running || progress.stopped;
    m_indexing->setVisible(shown);
    m_stopIndexing->setVisible((names.running && !names.stopped) || (progress.running && !progress.stopped));
    // One line serves both indexes, and the names come first: what the contents' index is doing
    // shows once the names' index is neither stopped nor running.
    if (names.stopped)
        m_indexing->setText(QStringLiteral("ファイル名の索引作りを中止しました。索引にある書庫だけを検索しています。"));
    else if (names.running)
        m_indexing->setText(
            QStringLiteral("ファイル名の索引を作っています (書庫 %1 / %2)。索引にある書庫から検索しています。")
                .arg(names.done)
                .arg(names.total));
    else if (progress.stopped)
        m_indexing->setText(QStringLiteral("内容の索引作りを中止しました。索引にある文書だけを検索しています。"));
    else if (progress.running)
        m_indexing->setText(
            QStringLiteral("内容の索引を作っています (書庫 %1 / %2)。索引にある文書から検索しています。")
                .arg(progress.done)
                .arg(progress.total));
}

void FindWindow::stopIndexing()
{
    // The build going on stops, and the line says which; an index not being
    // built is left alone.
    const bool names = m_nameIndexer && m_nameIndexer->progress().running;
    const bool contents = m_contentSearch.indexer && m_contentSearch.indexer->progress().running;
    // If just one index is being built, that one alone is stopped. With both running both are
    // stopped, and the same happens when neither is running.
    if (m_nameIndexer && (names || !contents))
        m_nameIndexer->stop();
    if (m_contentSearch.indexer && (contents || !names))
        m_contentSearch.indexer->stop();
    showIndexing();
}

void FindWindow::searchAgain()
{
    const int currentIndex = hitIndex(m_list->currentItem());
    // Keeps a copy of the hit, not its index: m_hits is about to be replaced, and the same index
    // would then mean another hit.
    const std::optional<FindHit> current =
        currentIndex >= 0 ? std::optional<FindHit>(m_hits[currentIndex]) : std::nullopt;
    const QString query = m_text->text();
    const Scope searched = scope();
    m_hits = m_search && searched != Scope::Contents ? m_search(query) : QVector<FindHit>();
    // This search takes in whatever the names' index holds by now, so the mark for a pending
    // change goes down.
    m_namesIndexed = false;
    // Counts members alone, because the result can also hold folders and archives, while the
    // offset says where the next page of names begins.
    m_nameOffset = static_cast<int>(std::count_if(
        m_hits.begin(), m_hits.end(), [](const FindHit& hit) { return hit.kind == FindHit::Kind::Member; }));
    m_moreNamesShown = m_moreNames && m_nameOffset >= kNamePage;
    m_contentOffset = 0;
    bool moreContents = false;
    // scope() answers something other than Names only if a find function is set, so the call below
    // needs no test of its own. A query of blanks searches no contents.
    if (searched != Scope::Names && !query.trimmed().isEmpty()) {
        if (m_contentSearch.indexer)
            m_contentSearch.indexer->resume();
        const QVector<FindHit> contents = m_contentSearch.find(query, kContentPage, 0);
        m_contentOffset = kContentPage;
        m_hits += contents;
        // The page can also hold entries for files that could not be read; they are not hits and
        // do not count towards a full page.
        moreContents = std::count_if(contents.begin(), contents.end(),
                                     [](const FindHit& hit) { return hit.kind == FindHit::Kind::Content; })
            >= kContentPage;
    }
    m_moreContents = moreContents;
    m_more->setVisible(moreContents || m_moreNamesShown);
    m_unsearchable.clear();
    // Must come before the rows are made: it removes entries from m_hits and so shifts the indexes
    // the rows are about to store. Clearing m_unsearchable first drops the warnings of the
    // previous query.
    takeUnsearchable(m_hits);
    // The words are folded like the texts they are looked for in, and set before the new rows can
    // be painted.
    m_matchDelegate->setWords(queryWords(MemberIndex::fold(query)));
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_hits.size());
    for (int i = 0; i < m_hits.size(); ++i)
        items.append(makeItem(m_hits[i], i));
    m_list->addTopLevelItems(items);
    sortAsClicked();
    // After a change to the store the hit the user was on stays current.
    if (current)
        if (const qsizetype row = m_hits.indexOf(*current); row >= 0)
            m_list->setCurrentItem(itemOf(static_cast<int>(row)));
    if (m_text->text().isEmpty())
        m_count->clear();
    else
        m_count->setText(QStringLiteral("%1 件").arg(m_hits.size())
                         + (m_moreNamesShown || m_moreContents ? QStringLiteral(" 以上") : QString()));
    // Called directly because the current row may be unchanged, for instance none before and
    // after, and then no signal comes although the query is different.
    showPassages();
    m_snippetTimer->start();
}

QTreeWidgetItem* FindWindow::makeItem(const FindHit& hit, int index) const
{
    // Loaded with the first row and kept for all later ones.
    static const QList<QIcon> images = ImageList1();
    auto* item = new HitItem;
    // The link from the row back to its hit; hitIndex() reads it.
    item->setData(FileNameColumn, HitIndexRole, index);
    item->setText(FolderColumn, hit.folder);
    item->setToolTip(FolderColumn, hit.folder);
    item->setData(FolderColumn, SortKeyRole, hit.folder);
    if (hit.kind == FindHit::Kind::Member) {
        // Stored as a number, next to the formatted text shown in the cell, which would not sort
        // by size.
        item->setData(SizeColumn, SortKeyRole, static_cast<qlonglong>(hit.size));
        item->setData(DateColumn, SortKeyRole, hit.modified);
    } else {
        // What has no size or date comes before every member.
        item->setData(SizeColumn, SortKeyRole, qlonglong(-1));
        item->setData(DateColumn, SortKeyRole, QDateTime());
    }
    switch (hit.kind) {
        case FindHit::Kind::Member: {
            item->setText(FileNameColumn, fileName(hit.name));
            item->setToolTip(FileNameColumn, hit.name);
            // Counts from 0, so this is picture 5 in the image list's own numbering, the same as
            // archiveMemberIcon.
            item->setIcon(FileNameColumn, images.value(4));
            item->setText(SizeColumn, QLocale(QLocale::Japanese).toString(hit.size));
            item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
            if (hit.modified.isValid())
                item->setText(DateColumn, hit.modified.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
            break;
        }
        case FindHit::Kind::Content:
            item->setText(FileNameColumn, fileName(hit.name));
            item->setToolTip(FileNameColumn, hit.name);
            item->setIcon(FileNameColumn, images.value(4));
            // A snippet that is still empty leaves the cell blank until fillSnippets() gets to
            // this hit.
            item->setText(SnippetColumn, unmarked(hit.snippet));
            item->setData(SnippetColumn, SnippetHtmlRole,
                          markedToHtml(QString(hit.snippet).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            break;
        case FindHit::Kind::Folder:
            item->setText(FileNameColumn, hit.name);
            item->setToolTip(FileNameColumn, hit.name);
            item->setIcon(FileNameColumn, images.value(hit.key.startsWith(QLatin1Char('A')) ? 3 : 0));
            break;
        case FindHit::Kind::Archive:
            item->setText(FileNameColumn, hit.name);
            item->setToolTip(FileNameColumn, hit.name);
            item->setIcon(FileNameColumn, images.value(2));
            break;
        case FindHit::Kind::MissingArchive:
        case FindHit::Kind::DamagedArchive:
        case FindHit::Kind::UnreadContent:
            break;  // never a row: the warnings line names them (takeUnsearchable)
    }
    // Taken from the finished cell, so it has to come after the switch that writes the name.
    item->setData(FileNameColumn, SortKeyRole, item->text(FileNameColumn));
    item->setData(SnippetColumn, SortKeyRole, item->text(SnippetColumn));
    return item;
}

void FindWindow::takeUnsearchable(QVector<FindHit>& hits)
{
    const auto unsearchable = [](const FindHit& hit) {
        return hit.kind == FindHit::Kind::MissingArchive || hit.kind == FindHit::Kind::DamagedArchive
            || hit.kind == FindHit::Kind::UnreadContent;
    };
    bool changed = false;
    for (const FindHit& hit : std::as_const(hits)) {
        // Names and contents both name an archive they could not read: it stands once.
        if (unsearchable(hit)
            && std::none_of(m_unsearchable.cbegin(), m_unsearchable.cend(), [&hit](const FindHit& named) {
                   // Two entries are the same when kind, key and name agree, so an archive can
                   // stand under two kinds and each unreadable file in it has its own entry.
                   return named.kind == hit.kind && named.key == hit.key && named.name == hit.name;
               })) {
            m_unsearchable.append(hit);
            changed = true;
        }
    }
    // Removes the entries after the loop, which is still reading them.
    hits.removeIf(unsearchable);
    // After searchAgain() has emptied the list, either an entry is added or the list is still
    // empty, so the line is rewritten in both cases and its links match m_unsearchable. A further
    // page that repeats known entries leaves it alone.
    if (changed || m_unsearchable.isEmpty())
        showUnsearchable();
}

void FindWindow::showUnsearchable()
{
    m_warnings->setVisible(!m_unsearchable.isEmpty());
    if (m_unsearchable.isEmpty()) {
        m_warnings->clear();
        m_warnings->setToolTip(QString());
        return;
    }
    // A few names of each kind in the line; every one with its place (and
    // why a member could not be read) in the tooltip.
    constexpr int kNamesInLine = 5;
    struct Heading {
        FindHit::Kind kind;
        QString line;
        QString tooltip;
    };
    // The order here is the order of the groups in the line and in the tooltip.
    const Heading headings[] = {
        {FindHit::Kind::MissingArchive, QStringLiteral("書庫ファイルがありません"),
         QStringLiteral("書庫ファイルがありません")},
        {FindHit::Kind::DamagedArchive, QStringLiteral("書庫ファイルが壊れています (読めたファイルだけを検索しました)"),
         QStringLiteral("書庫ファイルが壊れています")},
        {FindHit::Kind::UnreadContent, QStringLiteral("内容を読めなかったファイル"),
         QStringLiteral("内容を読めなかったファイル")},
    };
    QStringList parts;
    QStringList tooltip;
    for (const Heading& heading : headings) {
        QStringList names;
        int count = 0;
        // Runs over positions, because the position becomes the link's target.
        for (int i = 0; i < m_unsearchable.size(); ++i) {
            const FindHit& hit = m_unsearchable[i];
            if (hit.kind != heading.kind)
                continue;
            const bool member = hit.kind == FindHit::Kind::UnreadContent;
            // Goes on counting past the limit. With 8 entries of a kind the line shows five links
            // and a remainder of 3, while the tooltip lists all 8.
            if (++count <= kNamesInLine)
                names.append(QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(i)
                                 .arg((member ? fileName(hit.name) : hit.name).toHtmlEscaped()));
            // For a file that could not be read, the snippet field carries the reason.
            tooltip.append(heading.tooltip + QStringLiteral(": ") + hit.folder
                           + (member ? QStringLiteral("/%1 (%2)").arg(hit.name, hit.snippet) : QString()));
        }
        if (count > kNamesInLine)
            names.append(QStringLiteral("ほか %1 件").arg(count - kNamesInLine));
        if (count > 0)
            parts.append(heading.line.toHtmlEscaped() + QStringLiteral(": ") + names.join(QStringLiteral("、")));
    }
    m_warnings->setText(QStringLiteral("<span style=\"color:#a00000\">") + parts.join(QStringLiteral("　"))
                        + QStringLiteral("</span>"));
    m_warnings->setToolTip(tooltip.join(QLatin1Char('\n')));
}

QString FindWindow::shownText(int row, int column) const
{
    const QModelIndex index = m_list->model()->index(row, column);
    auto* delegate = dynamic_cast<const MatchDelegate*>(m_list->itemDelegateForIndex(index));
    // Columns without a MatchDelegate are not cut around a match, so their plain text is returned.
    return delegate ? delegate->shownText(index) : index.data().toString();
}

int FindWindow::hitIndex(const QTreeWidgetItem* item) const
{
    // Gives -1 for a null item, a missing number or one out of range, so callers need a single
    // test. The range matters: between replacing m_hits and clearing the list, searchAgain()
    // leaves rows that still carry old numbers.
    bool ok = false;
    const int index = item ? item->data(FileNameColumn, HitIndexRole).toInt(&ok) : -1;
    return ok && index >= 0 && index < m_hits.size() ? index : -1;
}

QTreeWidgetItem* FindWindow::itemOf(int index) const
{
    // Searches line by line because a sorted list keeps its rows in another order than m_hits;
    // null if no row has that index.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (QTreeWidgetItem* item = m_list->topLevelItem(row); hitIndex(item) == index)
            return item;
    return nullptr;
}

FindHit FindWindow::hit(int row) const
{
    // Takes a line as displayed, after any sorting, and returns an empty hit for a line that does
    // not exist.
    const int index = hitIndex(m_list->topLevelItem(row));
    return index >= 0 ? m_hits[index] : FindHit();
}

void FindWindow::sortAsClicked()
{
    const QHeaderView* header = m_list->header();
    // Does nothing until a header has been clicked, which keeps the search's own order. The
    // widget's automatic sorting is not switched on, so whatever adds rows has to call this
    // afterwards.
    if (header->isSortIndicatorShown())
        m_list->sortItems(header->sortIndicatorSection(), header->sortIndicatorOrder());
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Down leaves the query for the hits, as in a file dialog's name field.
    if (watched == m_text && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down
        && m_list->topLevelItemCount() > 0) {
        // A hit that is already current keeps its place; the first row is taken when there is
        // none.
        if (!m_list->currentItem())
            m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->setFocus(Qt::TabFocusReason);
        // The key is used up here and does not reach the query field.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FindWindow::activate(QTreeWidgetItem* item)
{
    // With no item, or one without a hit, nothing is emitted.
    if (const int index = hitIndex(item); index >= 0)
        emit hitActivated(m_hits[index]);
}

}  // namespace kvr
