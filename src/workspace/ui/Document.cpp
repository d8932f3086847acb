/*
 * Builds a fixed-size window of a folder tree, a file list, buttons, a toolbar and menus, and
 * connects them to the workspace, which does the work. Most user actions pass through start(),
 * which announces the operation's name and then calls the method, handing a workspace method this
 * window as its view; methods such as showMembers() and showFilesToCheckIn() put results on
 * screen. The constructor makes the controls, and load() fills them afterwards. Rows for archive
 * members carry their index in the workspace's listing, so sorting does not change which member is
 * opened. The search and check windows are made on first use and then kept.
 */
#include "Document.h"

#include "FileListView.h"
#include "FindWindow.h"
#include "GraphicalButton.h"
#include "ImageLists.h"
#include "Options.h"
#include "ProgressWindow.h"
#include "PutBackDialog.h"
#include "StoreCheckWindow.h"
#include "TreeView.h"
#include "Twips.h"

#include <QAction>
#include <QCloseEvent>
#include <QDrag>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <optional>

namespace kvr {

namespace {

// A member row's index in the workspace's listing (rows may show sorted).
constexpr int MemberIndexRole = Qt::UserRole + 2;

// The window's client area and the file list's design width, in twips.
constexpr double DocumentWidth = 9540;
// A twip is 1/1440 inch, so the client area is designed as 6.625 by about 3.3 inches.
constexpr double DocumentHeight = 4755;
// The list starts at 4980 and so ends at 9435, 105 twips short of the window's right edge.
constexpr double ListFileWidth = 4455;

void place(QWidget* widget, double left, double top, double width, double height)
{
    widget->setGeometry(twips::toPixels(left, top, width, height));
}

// Where a window of this size goes beside the frame: to its right, else to its
// left, top edges level and inside the screen's available area; nothing when
// neither side has room (the window then lies over the frame, and the frame
// is raised after a jump).
std::optional<QPoint> placeBesideFrame(const QRect& frame, const QSize& window, const QRect& available)
{
    // Qt's bottom() is the last row inside, hence the + 1: with rows 0 to 1079 and a window 400
    // high, the lowest top is 680. The inner max keeps the range valid for a window taller than
    // the screen, which then sits at the top of the available area.
    const int top =
        std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - window.height() + 1));
    // right() is the last column inside: a frame ending at 799 on a screen ending at 1919 leaves
    // 1120 columns, and the window goes to 800.
    if (available.right() - frame.right() >= window.width())
        return QPoint(frame.right() + 1, top);
    // The window then ends in the column just before the frame's first one.
    if (frame.left() - available.left() >= window.width())
        return QPoint(frame.left() - window.width(), top);
    return std::nullopt;
}

// The parent owns the button, so the caller may keep a plain pointer.
QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& tooltip)
{
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(tooltip);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The workspace is kept by reference and has to outlive this window. Handlers connected in
// buildControls() use menus that buildMenus() makes later; that works because they read the member
// when the signal fires, not when it is connected.
Document::Document(Workspace& workspace, HelpWindows& helpWindows, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_helpWindows(helpWindows)
{
    setObjectName(QStringLiteral("Document"));
    setWindowTitle(QStringLiteral("Document"));
    setWindowIcon(programIcon());
    setFixedSize(twips::toPixels(DocumentWidth, DocumentHeight));
    setAutoFillBackground(true);
    buildControls();
    buildToolbar();
    buildMenus();
}

Document::~Document() = default;

// Creates the child widgets at their design positions, in twips, and then connects them. The
// buttons are kept in m_command1 under their control numbers, which skip 5, so code must go by key
// and not by position.
void Document::buildControls()
{
    m_treeView = new TreeView(m_workspace.tree(), this);
    m_treeView->setObjectName(QStringLiteral("TreeView1"));
    m_treeView->setToolTip(QStringLiteral("管理ツリービュー"));
    m_treeView->setAccessibleName(QStringLiteral("管理ツリービュー"));
    m_treeView->setAnnouncedDragFormat(FileListView::dragFormat());
    place(m_treeView, 120, 480, 3915, 2895);

    auto* checkIn = new GraphicalButton(QStringLiteral("Check IN"), GraphicalButton::Pointing::Left, this);
    checkIn->setToolTip(QStringLiteral("ﾁｪｯｸｲﾝ"));
    checkIn->setAutoDefault(false);
    // An active-border colour sets the button off from its twin, as in Kavrun for Windows.
    checkIn->setBackgroundRole(QPalette::Midlight);
    place(checkIn, 4140, 600, 735, 1215);
    m_command1.insert(0, checkIn);

    auto* checkOut = new GraphicalButton(QStringLiteral("Check OUT"), GraphicalButton::Pointing::Right, this);
    checkOut->setToolTip(QStringLiteral("ﾁｪｯｸｱｳﾄ"));
    checkOut->setAutoDefault(false);
    place(checkOut, 4140, 2040, 735, 1215);
    m_command1.insert(1, checkOut);

    m_fileList = new FileListView(this);
    m_fileList->setObjectName(QStringLiteral("List_File"));
    m_fileList->setToolTip(QStringLiteral("リスト"));
    m_fileList->setAccessibleName(QStringLiteral("リスト"));
    place(m_fileList, 4980, 480, ListFileWidth, 2895);

    // Two one-pixel lines, dark over light, make an etched separator.
    const QPalette::ColorRole lineColours[2] = {QPalette::Mid, QPalette::Light};
    const double lineTops[2] = {3540, 3585};
    for (int index = 0; index < 2; ++index) {
        auto* line = new QFrame(this);
        line->setObjectName(QStringLiteral("Line1(%1)").arg(index));
        line->setFrameShape(QFrame::NoFrame);
        line->setAutoFillBackground(true);
        line->setBackgroundRole(lineColours[index]);
        const int left = twips::toPixelsX(120);
        // The width is the converted right edge less the converted left one, so that rounding the
        // width by itself cannot shift the right end. The height is one real pixel, not a twip
        // measure.
        line->setGeometry(left, twips::toPixelsY(lineTops[index]), twips::toPixelsX(9420) - left, 1);
        m_line1[index] = line;
    }

    m_label1 = new QLabel(QStringLiteral("一時的ファイル展開ディレクトリ"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    place(m_label1, 120, 3660, 2595, 195);

    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setReadOnly(true);
    m_text1->setAccessibleName(m_label1->text());
    QPalette textPalette = m_text1->palette();
    // The field takes the window's own colour as its base, so it reads as a display and not as a
    // place to type. Its text is changed by setExtractionDirectory() and by button 6.
    textPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    textPalette.setColor(QPalette::Text, Qt::black);
    m_text1->setPalette(textPalette);
    place(m_text1, 120, 3900, 3915, 255);

    m_command1.insert(
        2, makeButton(this, QStringLiteral("展開ディレクトリ選択"), QStringLiteral("一時的に解凍するﾌｫﾙﾀﾞｰを変更")));
    place(m_command1[2], 120, 4260, 1815, 360);
    m_command1.insert(6, makeButton(this, QStringLiteral("展開ﾃﾞｨﾚｸﾄﾘ消去"), QString()));
    place(m_command1[6], 2400, 4260, 1635, 360);
    m_command1.insert(3, makeButton(this, QStringLiteral("登録ファイル"), QStringLiteral("複数ﾌｧｲﾙを一元化登録")));
    place(m_command1[3], 7800, 3720, 1575, 360);
    m_command1.insert(4, makeButton(this, QStringLiteral("選択ファイル取消"), QStringLiteral("ﾘｽﾄﾌｧｲﾙ初期化")));
    place(m_command1[4], 7800, 4260, 1575, 360);

    // Has to follow the last insert, so that each button gets its name; key 6 becomes Command1(6).
    for (auto it = m_command1.cbegin(); it != m_command1.cend(); ++it)
        it.value()->setObjectName(QStringLiteral("Command1(%1)").arg(it.key()));

    connect(m_command1[0], &QPushButton::clicked, this,
            [this] { start("List_File_CHECKIN", &Workspace::List_File_CHECKIN); });
    connect(m_command1[1], &QPushButton::clicked, this,
            [this] { start("Tree_Folder_CHECKOUT", &Workspace::Tree_Folder_CHECKOUT); });
    connect(m_command1[2], &QPushButton::clicked, this,
            [this] { start("Tenkai_Dir_SELECT", &Workspace::Tenkai_Dir_SELECT); });
    connect(m_command1[3], &QPushButton::clicked, this,
            [this] { start("List_File_OPEN", &Workspace::List_File_OPEN); });
    // Called directly and not through start(), so clearing the list is not announced by
    // operationStarted.
    connect(m_command1[4], &QPushButton::clicked, this, [this] { m_workspace.clearFileList(*this); });
    // Empties the path shown in the field and does nothing to the directory on disk.
    connect(m_command1[6], &QPushButton::clicked, m_text1, &QLineEdit::clear);

    // Announces itself here, because start() takes methods whose sole argument is the view, and
    // this one needs the node too.
    connect(m_treeView, &TreeView::nodeClicked, this, [this](Node* node) {
        emit operationStarted(QStringLiteral("nodeClick"));
        m_workspace.nodeClick(*this, node);
    });
    connect(m_treeView, &TreeView::deleteKeyPressed, this,
            [this] { start("Tree_Folder_DELETE", &Workspace::Tree_Folder_DELETE); });
    connect(m_treeView, &TreeView::popupRequested, this, [this](const QPoint& at) { m_popupMenu->popup(at); });
    connect(m_treeView, &TreeView::listDragEntered, this, &Document::listDraggedOntoTree);
    // An open search window lists what the store holds now, not what it held at the last keystroke.
    connect(&m_workspace, &Workspace::storeChanged, this, [this] {
        // A hidden search window is left alone; showFind() searches again when it is next shown.
        if (m_findWindow && m_findWindow->isVisible())
            m_findWindow->searchAgain();
    });
    // A new label goes to the workspace, and its answer is handed back to the model.
    m_treeView->nodeModel()->setRenameHandler(
        [this](Node* node, const QString& text) { return m_workspace.renameNode(node, text); });
    connect(m_treeView, &TreeView::editStarted, this, [this](Node* node) { m_workspace.beginRename(node); });

    connect(m_fileList, &FileListView::filesDropped, this, &Document::addDroppedFiles);
    // The same list also shows files waiting for check-in; activating one of those does nothing.
    connect(m_fileList, &QTreeWidget::itemActivated, this, [this] {
        if (m_workspace.listShowsMembers())
            start("openMember", &Document::openCurrentMember);
    });
    m_fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Opens over a row and while members are listed, not over empty space or files to check in.
    // The position comes in the viewport's coordinates, so it is the viewport that maps it to the
    // screen.
    connect(m_fileList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (m_workspace.listShowsMembers() && m_fileList->itemAt(at))
            m_listPopupMenu->popup(m_fileList->viewport()->mapToGlobal(at));
    });
}

void Document::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    place(m_toolbar, 0, 0, DocumentWidth, 420);

    const QList<QIcon> images = ImageList2();
    QAction* separator = m_toolbar->addSeparator();
    // value() gives an empty icon when the image list is too short, where indexing would go out of
    // range.
    QAction* create = m_toolbar->addAction(images.value(0), QString());
    create->setToolTip(QStringLiteral("ﾌｫﾙﾀﾞ作成"));
    QAction* remove = m_toolbar->addAction(images.value(1), QString());
    remove->setToolTip(QStringLiteral("ﾌｫﾙﾀﾞ削除"));
    // The numbers start at 1, which leaves 0 free to mean "no such button" when key() looks one up
    // below.
    m_toolbarButtons = {{1, separator}, {2, create}, {3, remove}};
    for (auto it = m_toolbarButtons.cbegin(); it != m_toolbarButtons.cend(); ++it)
        it.value()->setObjectName(QStringLiteral("Toolbar1(%1)").arg(it.key()));

    connect(m_toolbar, &QToolBar::actionTriggered, this, [this](QAction* button) {
        const int index = m_toolbarButtons.key(button, 0);
        if (index == 2)
            start("Tree_Folder_CREATE", &Workspace::Tree_Folder_CREATE);
        else if (index == 3)
            start("Tree_Folder_DELETE", &Workspace::Tree_Folder_DELETE);
    });
}

// Also files the item in m_actions, where menuAction() finds it. Names must be unique: a second
// item under the same name would hide the first from that lookup.
QAction* Document::addMenuItem(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    m_actions.insert(name, item);
    return item;
}

// Filed by name like an item, so menuAction() finds separators as well.
QAction* Document::addSeparator(QMenu* menu, const QString& name)
{
    QAction* separator = menu->addSeparator();
    separator->setObjectName(name);
    m_actions.insert(name, separator);
    return separator;
}

// Makes three menus for the frame to show and two pop-up menus, then connects their items. The
// same operation may hang on several items and on the toolbar; they all use the same operation
// name in start(), so a listener cannot tell which one was used.
void Document::buildMenus()
{
    // The menu and the action that stands for it in a menu bar share one name, so menuAction()
    // with a menu's name gives that action.
    auto topLevel = [this](const QString& name, const QString& caption) {
        auto* menu = new QMenu(caption, this);
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        m_actions.insert(name, menu->menuAction());
        return menu;
    };

    m_fileMenu = topLevel(QStringLiteral("nmuFile"), QStringLiteral("ﾌｧｲﾙ(&F)"));
    QAction* folder0 = addMenuItem(m_fileMenu, QStringLiteral("nmuFolder(0)"), QStringLiteral("フォルダ作成(&C)"));
    QAction* folder1 = addMenuItem(m_fileMenu, QStringLiteral("nmuFolder(1)"), QStringLiteral("フォルダ削除(&D)"));
    addSeparator(m_fileMenu, QStringLiteral("nmuFile_Kugiri0"));
    QAction* find = addMenuItem(m_fileMenu, QStringLiteral("nmuFind"), QStringLiteral("文書の検索(&F)..."));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Also the window's own: Ctrl+F works wherever the workspace window sits.
    addAction(find);
    QAction* check = addMenuItem(m_fileMenu, QStringLiteral("nmuCheck"), QStringLiteral("文書庫の検査(&V)..."));
    addSeparator(m_fileMenu, QStringLiteral("nmuFile_Kugiri1"));
    QAction* close = addMenuItem(m_fileMenu, QStringLiteral("nmuFileClse"), QStringLiteral("KVRの終了(&X)"));

    m_toolsMenu = topLevel(QStringLiteral("mnuTools"), QStringLiteral("設定(&T)"));
    QAction* options = addMenuItem(m_toolsMenu, QStringLiteral("mnuToolsOptions"), QStringLiteral("環境設定(&O)"));
    addSeparator(m_toolsMenu, QStringLiteral("mnuTools_Kugiri0"));
    QAction* moveShared =
        addMenuItem(m_toolsMenu, QStringLiteral("mnuToolsMoveShared"), QStringLiteral("共有文書庫へ移す(&M)..."));
    QAction* exportShared = addMenuItem(m_toolsMenu, QStringLiteral("mnuToolsExportShared"),
                                        QStringLiteral("KVRTree.KVR に書き出す(&E)..."));

    m_helpMenu = topLevel(QStringLiteral("mnuHelp"), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    QAction* topics =
        addMenuItem(m_helpMenu, QStringLiteral("mnuHelpSearchForHelpOn"), QStringLiteral("ﾄﾋﾟｯｸの検索(&S)"));
    addSeparator(m_helpMenu, QStringLiteral("mnuHelpBar0"));
    QAction* about = addMenuItem(m_helpMenu, QStringLiteral("mnuHelpAbout"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"));

    // Never in the menu bar: its items serve only as the tree's pop-up menu.
    m_popupMenu = topLevel(QStringLiteral("mnuRight_Clic"), QStringLiteral("Right_Clic"));
    // This touches the entry a menu bar would show, not popup(), which opens the menu itself.
    m_popupMenu->menuAction()->setVisible(false);
    m_popupMenu->menuAction()->setEnabled(false);
    QAction* popupCreate = addMenuItem(m_popupMenu, QStringLiteral("mnuCC_Folder"), QStringLiteral("ﾌｫﾙﾀﾞｰ作成"));
    QAction* popupDelete =
        addMenuItem(m_popupMenu, QStringLiteral("mnuCC_Folder_Delete"), QStringLiteral("ﾌｫﾙﾀﾞｰ削除"));
    addSeparator(m_popupMenu, QStringLiteral("mnuCC_Folder_Sepa"));
    QAction* popupOptions = addMenuItem(m_popupMenu, QStringLiteral("mnuCC_Option"), QStringLiteral("環境設定"));

    // Never in the menu bar either: List_File's pop-up menu over archive members.
    m_listPopupMenu = topLevel(QStringLiteral("mnuList_Popup"), QStringLiteral("List_Popup"));
    m_listPopupMenu->menuAction()->setVisible(false);
    m_listPopupMenu->menuAction()->setEnabled(false);
    QAction* open = addMenuItem(m_listPopupMenu, QStringLiteral("mnuList_Open"), QStringLiteral("開く(&O)"));

    // nmuFolder is one control array: its handler tells the items by index.
    auto nmuFolderClick = [this](int index) {
        if (index == 0)
            start("Tree_Folder_CREATE", &Workspace::Tree_Folder_CREATE);
        else if (index == 1)
            start("Tree_Folder_DELETE", &Workspace::Tree_Folder_DELETE);
    };
    connect(folder0, &QAction::triggered, this, [nmuFolderClick] { nmuFolderClick(0); });
    connect(folder1, &QAction::triggered, this, [nmuFolderClick] { nmuFolderClick(1); });
    // Passes the wish on as a signal; the window does not close itself here.
    connect(close, &QAction::triggered, this, &Document::exitRequested);
    connect(find, &QAction::triggered, this, [this] { start("showFind", &Document::showFind); });
    connect(check, &QAction::triggered, this, [this] { start("checkStore", &Document::checkStore); });
    connect(open, &QAction::triggered, this, [this] { start("openMember", &Document::openCurrentMember); });
    connect(options, &QAction::triggered, this, [this] { start("showOptions", &Workspace::showOptions); });
    connect(moveShared, &QAction::triggered, this,
            [this] { start("moveToSharedStore", &Workspace::moveToSharedStore); });
    connect(exportShared, &QAction::triggered, this,
            [this] { start("exportSharedTree", &Workspace::exportSharedTree); });
    connect(topics, &QAction::triggered, this, [this] { start("showHelpTopics", &Document::showHelpTopics); });
    connect(about, &QAction::triggered, this, [this] { start("showAbout", &Document::showAbout); });
    connect(popupCreate, &QAction::triggered, this,
            [this] { start("Tree_Folder_CREATE", &Workspace::Tree_Folder_CREATE); });
    connect(popupDelete, &QAction::triggered, this,
            [this] { start("Tree_Folder_DELETE", &Workspace::Tree_Folder_DELETE); });
    connect(popupOptions, &QAction::triggered, this, [this] { start("showOptions", &Workspace::showOptions); });
}

// The two pop-up menus are left out, which keeps them from the frame's menu bar.
QList<QMenu*> Document::frameMenus() const
{
    return {m_fileMenu, m_toolsMenu, m_helpMenu};
}

// Gives null for a name that was not registered, so the caller has to allow for that.
QAction* Document::menuAction(const QString& name) const
{
    return m_actions.value(name);
}

Node* Document::selectedNode() const
{
    return m_treeView->selectedNode();
}

void Document::selectNode(Node* node)
{
    m_treeView->selectNode(node);
}

// The signal goes out before the method runs, so a listener knows the operation's name before any
// dialog or result appears. The call returns when the method does.
void Document::start(const char* operation, void (Workspace::*method)(WorkspaceView&))
{
    emit operationStarted(QString::fromLatin1(operation));
    (m_workspace.*method)(*this);
}

// The counterpart for operations this window carries out itself; the class of the method pointer
// picks the overload.
void Document::start(const char* operation, void (Document::*method)())
{
    emit operationStarted(QString::fromLatin1(operation));
    (this->*method)();
}

void Document::addDroppedFiles(const QStringList& paths)
{
    emit operationStarted(QStringLiteral("addDroppedFiles"));
    m_workspace.addDroppedFiles(*this, paths);
}

void Document::showAbout()
{
    m_helpWindows.showAbout(this);
}

void Document::showHelpTopics()
{
    m_helpWindows.showHelpTopics(this);
}

void Document::listDraggedOntoTree()
{
    // The drag is a gesture only: it ends the moment it reaches the tree, and
    // check-in starts once the drag's own event loop has returned.
    if (m_fileList->isDragging())
        QDrag::cancel();
    // The tree may report the drag again before the timer fires; the flag lets a single check-in
    // through.
    if (m_checkInQueued)
        return;
    m_checkInQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the operation starts, so the flag covers the wait alone and a later drag
        // can queue a new check-in.
        m_checkInQueued = false;
        start("List_File_CHECKIN", &Workspace::List_File_CHECKIN);
    });
}

// Fills the window once it is built: columns and images first, then the tree from the workspace.
void Document::load()
{
    m_fileList->addColumnHeader(QStringLiteral("ﾌｧｲﾙ名"), ListFileWidth / 2);
    // The columns take 2227.5 and 2226.5 twips, 4454 together, which is one less than the list's
    // width.
    m_fileList->addColumnHeader(QStringLiteral("File Path"), ListFileWidth / 2 - 1);
    m_fileList->setView(FileListView::View::Report);
    m_treeView->setImageList(ImageList1());

    NodeTreeModel* model = m_treeView->nodeModel();
    // The bulk marks enclose loadTree() alone. finishLoad() and the scrolling come after the model
    // has left bulk loading; when finishLoad() gives no node, the view stays where it is.
    model->beginBulkLoad();
    const TreeLoadResult loaded = m_workspace.loadTree();
    model->endBulkLoad();
    if (Node* last = m_workspace.finishLoad(loaded))
        m_treeView->ensureVisible(last);
    m_workspace.askForWindowsDirectories(*this);
}

// Compares the stored index and not the row number, because sorting may show member 0 in row 5.
// When no row carries the index, the selection stays as it was.
void Document::selectMember(int index)
{
    for (int row = 0; row < m_fileList->count(); ++row) {
        QTreeWidgetItem* shown = m_fileList->topLevelItem(row);
        if (shown->data(0, MemberIndexRole) == index) {
            m_fileList->setCurrentItem(shown);
            m_fileList->scrollToItem(shown);
            return;
        }
    }
}

// The first call builds the search window and connects it; later calls reuse it, bring it forward
// and select the old query so that typing replaces it.
void Document::showFind()
{
    if (!m_workspace.mayFindDocuments())
        return;
    if (!m_findWindow) {
        m_findWindow = new FindWindow([this](const QString& query) { return m_workspace.findDocuments(query); }, this);
        // A widget with a parent is drawn inside it unless it has this flag; with it, the search
        // window stands by itself and still belongs to this one.
        m_findWindow->setWindowFlag(Qt::Window);
        connect(m_findWindow, &FindWindow::hitActivated, this, [this](const FindHit& hit) {
            emit operationStarted(QStringLiteral("showFindHit"));
            // Has to come before the choice of focus below, which depends on the row this call
            // leaves current.
            m_workspace.showFindHit(*this, hit);
            // The user goes on where the hit is shown: on the member's row, or on its node.
            const bool member = hit.kind == FindHit::Kind::Member || hit.kind == FindHit::Kind::Content
                || hit.kind == FindHit::Kind::UnreadContent;
            // A member hit without a current row falls back to the tree.
            if (member && m_fileList->currentItem())
                m_fileList->setFocus(Qt::OtherFocusReason);
            else
                m_treeView->setFocus(Qt::OtherFocusReason);
            // Over the frame the search window would hide the hit: the frame comes to the front.
            if (!m_findBesideFrame)
                window()->raise();
            window()->activateWindow();
        });
        // In order: a page of content hits from an offset, the passages of one hit, the snippets
        // for a set of ids, and the workspace's indexing object.
        m_findWindow->setContentSearch(
            {[this](const QString& query, int limit, int offset) {
                 return m_workspace.findContents(query, limit, offset);
             },
             [this](const FindHit& hit, const QString& query) { return m_workspace.contentPassages(hit, query); },
             [this](const QString& query, const QVector<qint64>& ids) {
                 return m_workspace.contentSnippets(query, ids);
             },
             m_workspace.contentIndexing()});
        // The window and the workspace each have a page size for names. If they differed, the
        // offsets passed to findMoreDocuments() could skip or repeat hits, so a mismatch stops the
        // build.
        static_assert(FindWindow::kNamePage == Workspace::kNamePage);
        m_findWindow->setMoreNames(
            [this](const QString& query, int offset) { return m_workspace.findMoreDocuments(query, offset); },
            &m_workspace.memberIndexer());
        // 開く: the member shown in List_File, then opened as the list's 開く opens it.
        connect(m_findWindow, &FindWindow::openRequested, this, [this](const FindHit& hit) {
            emit operationStarted(QStringLiteral("showFindHit"));
            m_workspace.showFindHit(*this, hit);
            // Opens the row that showFindHit() left current, and does nothing when the list shows
            // no members.
            start("openMember", &Document::openCurrentMember);
        });
        // First shown beside the frame where the screen has room.
        const QWidget* frame = window();
        const QScreen* screen = frame->screen();
        const std::optional<QPoint> beside = screen
            ? placeBesideFrame(frame->frameGeometry(), m_findWindow->frameGeometry().size(),
                               screen->availableGeometry())
            : std::nullopt;
        // Decided once, when the window is made; moving either window later does not change it.
        // Without a screen or room on either side it is false, and a jump to a hit then raises the
        // frame.
        m_findBesideFrame = beside.has_value();
        if (beside)
            m_findWindow->move(*beside);
    }
    m_findWindow->show();
    m_findWindow->raise();
    m_findWindow->activateWindow();
    m_findWindow->Text_Find()->setFocus();
    m_findWindow->Text_Find()->selectAll();
    // The store may have changed while the window was hidden, and the storeChanged handler skips a
    // hidden window.
    m_findWindow->searchAgain();
}

void Document::openCurrentMember()
{
    QTreeWidgetItem* current = m_fileList->currentItem();
    if (!current || !m_workspace.listShowsMembers())
        return;
    // toInt() gives 0 for a row without a stored index, which would pass for member 0. The flag
    // tells the two apart.
    bool isMember = false;
    const int index = current->data(0, MemberIndexRole).toInt(&isMember);
    if (isMember)
        m_workspace.openMember(index);
}

// Runs the check first and shows a window afterwards. When the workspace gives no report, a window
// from an earlier check stays as it is.
void Document::checkStore()
{
    const std::optional<StoreCheckReport> report = m_workspace.checkStore(*this);
    if (!report)
        return;
    // Made once, so its signals are connected once; a later check puts its report into the same
    // window.
    if (!m_storeCheckWindow) {
        m_storeCheckWindow = new StoreCheckWindow(m_workspace.prompter(), this);
        m_storeCheckWindow->setWindowFlag(Qt::Window);
        connect(m_storeCheckWindow, &StoreCheckWindow::nodeRequested, this,
                [this](const QString& key, const QString& folder) {
                    emit operationStarted(QStringLiteral("showNode"));
                    // Focus moves to the tree when showNode() reports success; otherwise the check
                    // window keeps it.
                    if (m_workspace.showNode(*this, key, folder, QStringLiteral("文書庫の検査"))) {
                        m_treeView->setFocus(Qt::OtherFocusReason);
                        window()->raise();
                        window()->activateWindow();
                    }
                });
        connect(m_storeCheckWindow, &StoreCheckWindow::fileRequested, this, [this](const QString& path) {
            emit operationStarted(QStringLiteral("showFileInFolder"));
            m_workspace.showFileInFolder(path);
        });
        connect(m_storeCheckWindow, &StoreCheckWindow::putBackRequested, this, [this](const QString& path) {
            emit operationStarted(QStringLiteral("putBackArchive"));
            // Blocks in exec(), and the folder and name are read from the dialog while it still
            // exists.
            PutBackDialog dialog(m_workspace.tree(), path, m_storeCheckWindow);
            if (dialog.exec() != QDialog::Accepted)
                return;
            // The row leaves the report after the archive has been put back, so a failed attempt
            // leaves it there to try again.
            if (m_workspace.putBackArchive(*this, path, dialog.folderKey(), dialog.nodeText()))
                m_storeCheckWindow->removeUnnamedFile(path);
        });
    }
    m_storeCheckWindow->showReport(*report);
    m_storeCheckWindow->show();
    m_storeCheckWindow->raise();
}

void Document::ensureVisible(Node* node)
{
    m_treeView->ensureVisible(node);
}

// Replaces the list with files chosen for check-in. These rows get no member index, so
// openCurrentMember() passes them over.
void Document::showFilesToCheckIn(const QVector<SelectedFile>& files)
{
    const QList<QIcon> images = ImageList1();
    m_treeView->setImageList(images);
    m_fileList->setImageList(images);

    // The workspace's order is the sorted one already; rows added one by one
    // into a sorted list would re-sort for each of them.
    m_fileList->setSortingEnabled(false);
    m_fileList->removeAll();
    for (const SelectedFile& file : files)
        m_fileList->appendItem(FileListItem{file.name, file.folder, fileToCheckInIcon});
    // Turns sorting on whatever it was before, unlike showMembers(), which restores what it found.
    m_fileList->setSorted(true);
}

// Replaces the list with an archive's members. Old rows go first, so an empty listing leaves an
// empty list and not the members of the archive before.
void Document::showMembers(const ContentsListing& listing)
{
    m_fileList->removeAll();
    m_fileList->setView(FileListView::View::List);
    if (listing.reportView)
        m_fileList->setView(FileListView::View::Report);
    if (!listing.rows.isEmpty()) {
        m_fileList->setImageList(ImageList1());
        // The sorting setting stays as it was found; adding
        // rows one by one into a sorted list would re-sort for each of them.
        const bool sorted = m_fileList->isSorted();
        if (sorted)
            m_fileList->setSortingEnabled(false);
        for (int index = 0; index < listing.rows.size(); ++index) {
            m_fileList->appendItem(
                FileListItem{listing.rows[index].file, listing.rows[index].folder, archiveMemberIcon});
            // Relies on sorting being off: the row just added is then the last one. In a sorted
            // list it could land elsewhere, and the index would mark another member's row.
            m_fileList->topLevelItem(m_fileList->count() - 1)->setData(0, MemberIndexRole, index);
        }
        // Rows may move now, but the index is stored in the item and moves with it.
        if (sorted)
            m_fileList->setSorted(true);
    }
    using Outcome = ContentsListing::Outcome;
    // For other outcomes the list's visibility is left as it stands.
    if (listing.outcome == Outcome::Listed || listing.outcome == Outcome::Damaged || listing.outcome == Outcome::Failed)
        m_fileList->setVisible(true);
}

void Document::clearFileList()
{
    if (m_fileList->count() > 0)
        m_fileList->removeAll();
}

// Reads the field itself, so the result is empty once button 6 has cleared it.
QString Document::extractionDirectory() const
{
    return m_text1->text();
}

void Document::setExtractionDirectory(const QString& directory)
{
    m_text1->setText(directory);
}

// The caller owns the progress window. For as long as it exists, operationRunning() finds it among
// this widget's children, so it must be destroyed when the operation ends or the window will
// refuse to close.
std::unique_ptr<OperationProgress> Document::startProgress(const QString& caption)
{
    return std::make_unique<ProgressWindow>(this, caption, m_progressShowDelayMs);
}

// Blocks until the dialog is closed, so the references need to stay valid just for this call.
// Whether the user accepted is not passed on.
void Document::editOptions(Settings& settings, Prompter& prompter, QString& Dir_Select, FileWriter& writer)
{
    Options dialog(settings, prompter, Dir_Select, this, writer);
    dialog.exec();
}

// There is no flag to keep in step: a progress window among the direct children is the sign
// itself. Deeper ones, below some other child, do not count.
bool Document::operationRunning() const
{
    return findChild<ProgressWindow*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

// Closing is refused while an operation runs, since that operation's progress window belongs to
// this one.
void Document::closeEvent(QCloseEvent* event)
{
    if (operationRunning()) {
        event->ignore();
        return;
    }
    // Sent before the event is accepted, so directly connected listeners act while the window is
    // still open.
    emit exitRequested();
    event->accept();
}

}  // namespace kvr
