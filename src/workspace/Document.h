#pragma once
// The workspace window: folder tree, file list, Check IN / Check OUT and the
// one-off extraction directory. Its menus show in the main frame's menu bar.
//
// The window is thin. Each operation is a method of Document implemented in a
// file of its own over logic that needs no window:
//   DocumentFolders.cpp   Tree_Folder_CREATE, Tree_Folder_DELETE, nodeClick, renameNode
//   DocumentFileList.cpp  List_File_OPEN, List_File_ADD, addDroppedFiles
//   DocumentCheckIn.cpp   List_File_CHECKIN
//   DocumentCheckOut.cpp  Tree_Folder_CHECKOUT, Tenkai_Dir_SELECT
//   DocumentOptions.cpp   showOptions
//   DocumentHelp.cpp      showAbout, showHelpTopics
// Document.cpp builds the controls (places in twips, see Twips.h) and routes
// every event to one of these operations.

#include "NodeTree.h"
#include "Prompter.h"
#include "Settings.h"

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

class ArchiverApi;
class FileListView;
class TreeView;

// Program-wide state that the operations share.
struct WorkspaceState {
    quint8 Folder_Lock = 0;   // 255: the clicked folder holds archives
    qint16 Node_Added = 0;    // -1 after a successful Tree_Node_ADD
    QString Dir_Select;       // the directory picker's last result
    QString User_Name;        // set while the window loads
};

class Document : public QWidget {
    Q_OBJECT
public:
    Document(Settings& settings, Prompter& prompter, ArchiverApi& archiver, QWidget* parent = nullptr);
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

    NodeTree& tree() { return m_tree; }
    WorkspaceState& state() { return m_state; }
    Settings& settings() { return m_settings; }
    Prompter& prompter() { return m_prompter; }
    ArchiverApi& archiver() { return m_archiver; }
    // The node selected in TreeView1, or null.
    Node* selectedNode() const;
    void selectNode(Node* node);

    // Load steps: list columns, User_Name, image list, Tree_File_LOAD.
    void load();

    // Operations (each in its own file).
    void Tree_Folder_CREATE();
    void Tree_Folder_DELETE();
    void nodeClick(Node* node);
    // An in-place edit of a node's label; false (and the old text kept) when refused.
    bool renameNode(Node* node, const QString& text);
    void List_File_OPEN();
    void List_File_ADD(const QString& path);
    // Files dropped onto List_File from a file manager, as full paths.
    void addDroppedFiles(const QStringList& paths);
    void List_File_CHECKIN();
    void Tree_Folder_CHECKOUT();
    void Tenkai_Dir_SELECT();
    void showOptions();
    void showAbout();
    void showHelpTopics();

signals:
    // The exit sequence was asked for (menu item or closing the window).
    void exitRequested();
    // An event of the window is about to start one of the operations above,
    // named as its method ("Tree_Folder_CREATE", "List_File_CHECKIN", ...).
    void operationStarted(const QString& operation);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildToolbar();
    QAction* addMenuItem(QMenu* menu, const QString& name, const QString& caption);
    QAction* addSeparator(QMenu* menu, const QString& name);
    void clearFileList();
    // Runs an operation on behalf of an event.
    void start(const char* operation, void (Document::*method)());
    void listDraggedOntoTree();
    void reportLoadFailure(const QString& description);

    Settings& m_settings;
    Prompter& m_prompter;
    ArchiverApi& m_archiver;
    NodeTree m_tree;
    WorkspaceState m_state;

    TreeView* m_treeView = nullptr;
    FileListView* m_fileList = nullptr;
    QLineEdit* m_text1 = nullptr;
    QMap<int, QPushButton*> m_command1;
    QToolBar* m_toolbar = nullptr;
    QMap<int, QAction*> m_toolbarButtons;
    QLabel* m_label1 = nullptr;
    QFrame* m_line1[2] = {nullptr, nullptr};
    bool m_checkInQueued = false;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_popupMenu = nullptr;
    QMap<QString, QAction*> m_actions;
};

}  // namespace kvr
