#pragma once
// The workspace window: folder tree, file list, Check IN / Check OUT and the
// one-off extraction directory. Its menus show in the main frame's menu bar.
//
// The window is thin: it builds the controls (places in twips, see Twips.h),
// routes every event to an operation of Workspace, and shows what the
// operation asks it to (WorkspaceView). The operations themselves and the
// tree they work on live in Workspace.

#include "HelpWindows.h"
#include "Workspace.h"

#include <QMap>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QFrame;

namespace kvr {

class FileListView;
class FindWindow;
class StoreCheckWindow;
class TreeView;

class Document : public QWidget, public WorkspaceView {
    Q_OBJECT
public:
    Document(Workspace& workspace, HelpWindows& helpWindows, QWidget* parent = nullptr);
    ~Document() override;

    // Menus for the frame's menu bar: nmuFile, mnuTools, mnuHelp (mnuRight_Clic
    // serves only as the tree's pop-up menu).
    QList<QMenu*> frameMenus() const;

    // Controls, addressed by the names the layout gives them.
    TreeView* TreeView1() const { return m_treeView; }
    FileListView* List_File() const { return m_fileList; }
    QLineEdit* Text1() const { return m_text1; }
    QPushButton* Command1(int index) const { return m_command1.value(index); }
    QToolBar* Toolbar1() const { return m_toolbar; }
    // Toolbar1's buttons by their 1-based index: 1 is the separator.
    QAction* toolbarButton(int index) const { return m_toolbarButtons.value(index); }
    QLabel* Label1() const { return m_label1; }
    QAction* menuAction(const QString& name) const;  // "nmuFolder(0)", "mnuCC_Folder", ...
    QMenu* mnuRight_Clic() const { return m_popupMenu; }

    // The search window and the store check's report, once opened.
    FindWindow* findWindow() const { return m_findWindow; }
    StoreCheckWindow* storeCheckWindow() const { return m_storeCheckWindow; }
    QMenu* mnuList_Popup() const { return m_listPopupMenu; }
    // How long a check-in or check-out runs before its progress window shows.
    void setProgressShowDelay(int milliseconds) { m_progressShowDelayMs = milliseconds; }

    // Load steps: list columns, User_Name, image list, Tree_File_LOAD.
    void load();

    // Files dropped onto List_File from a file manager, as full paths.
    void addDroppedFiles(const QStringList& paths);

    // WorkspaceView
    Node* selectedNode() const override;
    void ensureVisible(Node* node) override;
    void selectNode(Node* node) override;
    void selectMember(int index) override;
    void showFilesToCheckIn(const QVector<SelectedFile>& files) override;
    void showMembers(const ContentsListing& listing) override;
    void clearFileList() override;
    QString extractionDirectory() const override;
    void setExtractionDirectory(const QString& directory) override;
    std::unique_ptr<OperationProgress> startProgress(const QString& caption) override;
    // True while a check-in or check-out runs: its progress window, a child of
    // this window, is open. The windows paint meanwhile, and a close from the
    // window manager is no user input that could be held back: the frame and
    // the workspace window refuse to close until the end.
    bool operationRunning() const;
    void editOptions(Settings& settings, Prompter& prompter, QString& Dir_Select, FileWriter& writer) override;

signals:
    // The exit sequence was asked for (menu item or closing the window).
    void exitRequested();
    // An event of the window is about to start an operation, named as its
    // method of Workspace or of this window ("Tree_Folder_CREATE", "List_File_CHECKIN", ...).
    void operationStarted(const QString& operation);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildToolbar();
    QAction* addMenuItem(QMenu* menu, const QString& name, const QString& caption);
    QAction* addSeparator(QMenu* menu, const QString& name);
    // Runs an operation of the workspace on behalf of an event.
    void start(const char* operation, void (Workspace::*method)(WorkspaceView&));
    void start(const char* operation, void (Document::*method)());
    void listDraggedOntoTree();
    void showAbout();
    void showHelpTopics();
    // "文書の検索(&F)...": the search window, modeless, made once.
    void showFind();
    // "開く(&O)" and a double click or Enter on a listed member.
    void openCurrentMember();
    // "文書庫の検査(&V)...": the check, then its report.
    void checkStore();

    Workspace& m_workspace;
    HelpWindows& m_helpWindows;

    TreeView* m_treeView = nullptr;
    FileListView* m_fileList = nullptr;
    QLineEdit* m_text1 = nullptr;
    QMap<int, QPushButton*> m_command1;
    QToolBar* m_toolbar = nullptr;
    QMap<int, QAction*> m_toolbarButtons;
    QLabel* m_label1 = nullptr;
    QFrame* m_line1[2] = {nullptr, nullptr};
    bool m_checkInQueued = false;
    int m_progressShowDelayMs = 500;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_popupMenu = nullptr;
    QMenu* m_listPopupMenu = nullptr;
    FindWindow* m_findWindow = nullptr;
    bool m_findBesideFrame = false;  // the search window was placed beside the frame, not over it
    StoreCheckWindow* m_storeCheckWindow = nullptr;
    QMap<QString, QAction*> m_actions;
};

}  // namespace kvr
