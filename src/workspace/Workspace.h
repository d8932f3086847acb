#pragma once
// The workspace without its window: the folder tree, the variables the
// operations share, and the operations themselves under their names. The
// window (Document) holds the controls, routes each event to one operation
// here and shows what the operation asks it to through WorkspaceView.
//
// Where each operation lives:
//   Workspace.cpp  load, Tree_Folder_CREATE, Tree_Folder_DELETE, nodeClick,
//                  renameNode, List_File_OPEN, List_File_ADD, addDroppedFiles,
//                  Tenkai_Dir_SELECT, showOptions, saveTree
//   CheckIn.cpp    List_File_CHECKIN, over the check-in steps declared in CheckIn.h
//   CheckOut.cpp   Tree_Folder_CHECKOUT, over the check-out steps declared in CheckOut.h
//   WorkspaceFind.cpp  findDocuments, showFindHit, openMember, checkStore, over
//                  DocumentSearch.h, MemberOpening.h and StoreCheck.h
//   WorkspaceContents.cpp  findContents, contentPassages, over ContentIndex.h
//                  and ContentIndexer.h
// Questions to the user go through the Prompter; the archiver is the LZH
// library behind ArchiverApi.

#include "ArchiveCheck.h"
#include "ContentsListing.h"
#include "DocumentOpener.h"
#include "DocumentSearch.h"
#include "FileSelection.h"
#include "NodeTree.h"
#include "OperationProgress.h"
#include "Prompter.h"
#include "Settings.h"
#include "StoreCheck.h"
#include "TreeFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QString>
#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace kvr {

class ArchiverApi;
class ContentIndex;
class ArchiveWatch;
class ContentIndexer;
class IndexerThread;
class SharedContentIndexer;
class MemberIndex;
class MemberIndexer;
class SharedStore;
struct StoreOutcome;
struct StoredMember;
class OpenedMembersFolder;
class Prompter;

// Program-wide state that the operations share.
struct WorkspaceState {
    quint8 Folder_Lock = 0;  // 255: the clicked folder holds archives
    qint16 Node_Added = 0;   // -1 after a successful Tree_Node_ADD
    QString Dir_Select;      // the directory picker's last result
    QString User_Name;       // set while the window loads
};

// What the operations read from the window and show in it.
class WorkspaceView {
public:
    virtual ~WorkspaceView() = default;
    // The node selected in TreeView1, or null.
    virtual Node* selectedNode() const = 0;
    // Scrolls TreeView1 to the node and opens its parents.
    virtual void ensureVisible(Node* node) = 0;
    // Makes the node TreeView1's selected node, visible, without a click.
    virtual void selectNode(Node* node) = 0;

    // List_File: the workspace keeps what it shows and the view draws it.
    // Replaces the list's items with these files to check in, in this order,
    // and switches sorting on.
    virtual void showFilesToCheckIn(const QVector<SelectedFile>& files) = 0;
    // Replaces the list's items with an archive's members, in the view the
    // listing asks for; a member's row carries its index in the listing.
    virtual void showMembers(const ContentsListing& listing) = 0;
    virtual void clearFileList() = 0;
    // Selects the listed member of this index in the listing and scrolls to it.
    virtual void selectMember(int index) = 0;

    // Text1: the one-off extraction directory.
    virtual QString extractionDirectory() const = 0;
    virtual void setExtractionDirectory(const QString& directory) = 0;

    // A progress display for a check-in, a check-out, the store check or the
    // index build with this caption; it lives until the operation drops it.
    virtual std::unique_ptr<OperationProgress> startProgress(const QString& caption) = 0;
    // The settings dialog over these variables, modal; returns once it has closed.
    virtual void editOptions(Settings& settings, Prompter& prompter, QString& Dir_Select, FileWriter& writer) = 0;
};

class Workspace : public QObject {
    Q_OBJECT
public:
    // writer: what writes the tree file and the settings file.
    Workspace(Settings& settings, Prompter& prompter, ArchiverApi& archiver, FileWriter& writer = FileWriter::system(),
              QObject* parent = nullptr);
    ~Workspace() override;

    NodeTree& tree() { return m_tree; }
    const NodeTree& tree() const { return m_tree; }
    const WorkspaceState& state() const { return m_state; }

    // The load, in two halves so the window can hold its tree view's updates
    // in between: User_Name and Tree_File_LOAD into the tree, then the box for
    // a failed load. A failure ends the load where it happened: the nodes
    // added so far stay. finishLoad returns the node the window makes visible
    // (the last one loaded), or null after a failure or for a file that holds
    // no record.
    TreeLoadResult loadTree();
    Node* finishLoad(const TreeLoadResult& loaded);
    // The end of the load: when Kanri_Dir or Tenkai_Dir holds a path of
    // Kavrun for Windows (settings copied over from there), a box names it
    // and 環境設定 opens, so the user can choose the directories here.
    void askForWindowsDirectories(WorkspaceView& view);

    void Tree_Folder_CREATE(WorkspaceView& view);
    void Tree_Folder_DELETE(WorkspaceView& view);
    void nodeClick(WorkspaceView& view, Node* node);
    // An in-place edit of a node's label; false (and the old text kept) when
    // refused. The node takes the text's code page 932 form.
    bool renameNode(Node* node, const QString& text);
    // The user began to edit the node's label: on the shared store, the
    // rename is made from what the tree showed then, so that another
    // client's rename meanwhile is never overwritten unseen.
    void beginRename(Node* node);
    // What List_File shows: files picked for check-in (in the list's order),
    // or the members of the archive listed last. Never both.
    const QVector<SelectedFile>& filesToCheckIn() const { return m_filesToCheckIn; }
    const ContentsListing& listedMembers() const { return m_listedMembers; }
    // True while List_File shows members of an archive (at least one row).
    bool listShowsMembers() const { return !m_listedMembers.rows.isEmpty(); }
    // "選択ファイル取消": empties List_File when it holds any item.
    void clearFileList(WorkspaceView& view);

    void List_File_OPEN(WorkspaceView& view);
    void List_File_ADD(WorkspaceView& view, const QString& path);
    // Files dropped onto List_File from a file manager, as full paths.
    void addDroppedFiles(WorkspaceView& view, const QStringList& paths);
    void List_File_CHECKIN(WorkspaceView& view);
    void Tree_Folder_CHECKOUT(WorkspaceView& view);
    void Tenkai_Dir_SELECT(WorkspaceView& view);
    void showOptions(WorkspaceView& view);

    // The last archive number check-in tries (tests lower it to run out of numbers).
    void setLastArchiveNumber(qint32 lastNumber) { m_lastArchiveNumber = lastNumber; }

    // Tree_File_SAVE of the exit sequence. On the shared store nothing is
    // written: every change was stored when it was made.
    TreeSaveResult saveTree();

    // 共有文書庫 (WorkspaceShared.cpp). The store is chosen by the per-user
    // setting [SharedStore] Connection when the tree loads and after 環境設定.
    bool usesSharedStore() const { return m_shared != nullptr; }
    SharedStore* sharedStore() const { return m_shared.get(); }
    // Brings the tree in line with the shared store now (another client's
    // change is otherwise taken within a moment of its notification).
    void syncSharedTree();
    // 「共有文書庫へ移す」: the personal tree file (and, from the directory the
    // user picks, its archives) into the empty shared store.
    void moveToSharedStore(WorkspaceView& view);
    // 「KVRTree.KVR に書き出す」: the shared tree as a tree file (code page
    // 932) in the directory the user picks.
    void exportSharedTree(WorkspaceView& view);

    // Whether "文書の検索" may open: not while Kanri_Dir holds a Windows path
    // (its box shown instead), where every archive would be listed as missing.
    bool mayFindDocuments();
    // "文書の検索": the hits of a query over the tree and the member index
    // (KVRFind.db beside the tree file, made on first use). Nothing while
    // Kanri_Dir holds a Windows path.
    // The first kNamePage member hits come at once, findMoreDocuments gives
    // the next. The index is brought up to date behind the query
    // (MemberIndexer); a first build answers from what is indexed after at
    // most kFirstAnswerWaitMs (in full over at most kSmallStoreArchives).
    // A change made here, and up to kArchivesReadBeforeAnswer archives the
    // watch on Kanri_Dir saw change, are read before the query answers.
    QVector<FindHit> findDocuments(const QString& query);
    QVector<FindHit> findMoreDocuments(const QString& query, int offset);
    // The archives the last searches could not read in full, as FindHits of
    // the kinds MissingArchive and DamagedArchive; findDocuments and the first
    // page of findContents end with them.
    QVector<FindHit> unsearchableArchives();
    static constexpr int kNamePage = 1000;
    static constexpr int kFirstAnswerWaitMs = 100;
    static constexpr int kSmallStoreArchives = 200;  // built in full before a first answer
    static constexpr int kArchivesReadBeforeAnswer = 50;
    // The member index's builder; made on first use.
    MemberIndexer& memberIndexer();
    // "文書の検索" over the documents' texts: the members whose text holds every
    // word of the query, best first, from `offset` on, at most `limit`; then,
    // on the first page, the members that could not be read and the archives
    // that could not be (unsearchableArchives). Answers from
    // what is indexed now and has the index brought up to date behind it
    // (ContentIndexer, started on first use).
    // Only the first kSnippetsAtOnce hits come with their snippet (each reads
    // a piece of its member's text); contentSnippets gives the others'.
    QVector<FindHit> findContents(const QString& query, int limit, int offset = 0);
    static constexpr int kSnippetsAtOnce = 50;
    QHash<qint64, QString> contentSnippets(const QString& query, const QVector<qint64>& ids);
    // The lines of a content hit's text that hold the query, matches marked.
    QStringList contentPassages(const FindHit& hit, const QString& query);
    // The content index's builder; made on first use.
    ContentIndexer& contentIndexer();
    // The builder of the content index in use: on 共有文書庫 the one that
    // reads archives into the shared store's index, else contentIndexer().
    IndexerThread* contentIndexing();
    // Shows a hit: selects its node (listing its archive as a click does)
    // and, for a member, the member in List_File.
    void showFindHit(WorkspaceView& view, const FindHit& hit);
    // Selects the node of this key as a click does; a box when it is no
    // longer in the tree (named by `name`, shown in `title`'s box).
    Node* showNode(WorkspaceView& view, const QString& key, const QString& name, const QString& title);
    // Shows a file of the document management directory in the desktop's
    // file manager (its folder opened by the opener).
    void showFileInFolder(const QString& path);
    // "ツリーに戻す": an archive file no node names becomes the archive node
    // of its number under the folder of folderKey, with this text, and the
    // tree file is saved. Refused (a box) for a file whose name is no archive
    // number, a number a node holds, a folder that cannot take an archive or
    // a text the tree file cannot carry. The new node, or null.
    Node* putBackArchive(WorkspaceView& view, const QString& path, const QString& folderKey, const QString& text);
    Prompter& prompter() { return m_prompter; }
    // "開く": the listed member of this index (listedMembers()), extracted
    // alone into the session's private folder and handed to the desktop.
    void openMember(int listedIndex);
    // Who opens extracted members; the desktop's default application unless
    // told otherwise.
    void setDocumentOpener(DocumentOpener& opener) { m_opener = &opener; }
    // "文書庫の検査", with a progress display; changes nothing. Nothing while
    // Kanri_Dir holds a Windows path (its box shown instead): every archive
    // would be reported missing.
    std::optional<StoreCheckReport> checkStore(WorkspaceView& view);

signals:
    // What the store holds may have changed: a check-in, a folder made,
    // deleted or renamed, or 環境設定 (another document management directory).
    void storeChanged();

private:
    // Tells the library which files no extraction may write: the program's
    // own, and the archives of the document management directory as they are
    // now (a member named like one, checked out into that directory, would
    // replace a document of the store).
    void protectOwnFiles();
    // Has the member index follow the tree's archives (at once after a change
    // made here, else behind the query), as every search needs.
    void keepMemberIndexCurrent();

    Settings& m_settings;
    Prompter& m_prompter;
    ArchiverApi& m_archiver;
    FileWriter& m_writer;
    NodeTree m_tree;
    WorkspaceState m_state;
    QVector<SelectedFile> m_filesToCheckIn;
    QString m_listedArchive;  // the archive whose members m_listedMembers holds
    ContentsListing m_listedMembers;
    std::unique_ptr<MemberIndex> m_index;
    std::unique_ptr<MemberIndexer> m_memberIndexer;  // writes m_index; gone before it
    // The archives' changes (ArchiveCheck.h), at each query and each change
    // made here: what the watch on Kanri_Dir saw, and the tree's list. The
    // names' wait for the next name search, which reads them before it
    // answers; the contents' go to the content indexer at once once a
    // content search has started it (none is read before).
    void collectArchiveChanges(bool listChanged);
    ArchiveCheck everyArchive() const;
    std::unique_ptr<ArchiveWatch> m_archiveWatch;
    std::optional<ArchiveCheck> m_nameCheck;
    std::optional<ArchiveCheck> m_contentCheck;
    bool m_contentsSearched = false;
    // Where KVRText.db is made when the program directory cannot hold it;
    // removed with the session, after the indexer that writes there.
    std::unique_ptr<QTemporaryDir> m_contentIndexFolder;
    QString m_contentIndexPath;
    std::unique_ptr<ContentIndexer> m_contentIndexer;
    std::unique_ptr<ContentIndex> m_contentIndex;  // null: no content search this session
    // Opens m_contentIndex beside the program, else in m_contentIndexFolder,
    // and tells the user of any trouble; `rebuilt`: the file was damaged.
    void openContentIndex(bool rebuilt);
    // A search index's file was damaged (and is built afresh) or cannot be
    // used (the index lives in memory, or in a folder of the session, or
    // there is none): told once a session per file.
    enum class IndexTrouble { Rebuilt, InMemory, InSessionFolder, Unavailable };
    void tellIndexTrouble(const char* fileName, IndexTrouble trouble);
    QStringList m_indexTroubleTold;
    // Runs a query on the content index; a file that fails under it is built afresh.
    template <typename Query>
    auto queryContentIndex(Query&& query) -> decltype(query(std::declval<ContentIndex&>()));
    DesktopDocumentOpener m_desktopOpener;
    DocumentOpener* m_opener = &m_desktopOpener;
    std::unique_ptr<OpenedMembersFolder> m_openedMembers;
    qint32 m_lastArchiveNumber;

    // Holds the syncs other clients' notifications ask for while an operation
    // works with nodes of the tree; the operation syncs at its end.
    class SyncHold {
    public:
        explicit SyncHold(bool& hold) : m_hold(hold), m_before(hold) { hold = true; }
        ~SyncHold() { m_hold = m_before; }
        SyncHold(const SyncHold&) = delete;
        SyncHold& operator=(const SyncHold&) = delete;

    private:
        bool& m_hold;
        bool m_before;
    };

    // The shared store's side of the operations (WorkspaceShared.cpp).
    TreeLoadResult loadSharedTree(const QString& connection);
    void queueSharedSync();
    // Fills the shared member index for the archives it lacks (stores made
    // before it, moves from a personal store), a few at a time.
    void indexSharedBacklog();
    // The box for a failed change, then the tree as the store holds it now.
    void reportSharedFailure(const StoreOutcome& outcome);
    void sharedFolderCreate(WorkspaceView& view, Node* selected);
    void sharedFolderDelete(Node* selected);
    bool sharedRename(Node* node, const QString& text);
    // Check-in's number and file from the store's sequence; false (a box
    // shown) when there is none.
    bool claimSharedArchive(qint32& number, QString& path);
    // The tree file's check-in: the archive node under `selected` with its file claimed.
    bool claimPersonalArchive(WorkspaceView& view, Node* selected, Node*& archiveNode);
    // The shared store's commit of a packed archive; when it was not read
    // back or the commit fails, the file goes (unless the commit's outcome is
    // unknown) and a box says why: false, and the list stays for another try.
    bool commitSharedArchive(WorkspaceView& view, const QString& folderKey, qint64 folderOrd, qint32 number,
                             const QString& archivePath, bool readBack);
    // 文書の検索 over the shared store's member index, a page of kNamePage
    // members at a time.
    QVector<FindHit> findSharedDocuments(const QString& query);
    QVector<FindHit> findMoreSharedDocuments(const QString& query, int offset);
    QVector<IndexedMember> findSharedMembers(const QString& query, int offset);
    // 内容 and 両方 over the shared store's content index.
    QVector<FindHit> findSharedContents(const QString& query, int limit, int offset);
    QHash<qint64, QString> sharedContentSnippets(const QString& query, const QVector<qint64>& ids);
    QStringList sharedContentPassages(const FindHit& hit, const QString& query);
    // Has the shared content index's builder look for archives to read.
    void updateSharedContents();
    // An archive's members for the shared member index, read from its file.
    QVector<StoredMember> sharedMembersOf(const QString& key, const QString& path) const;
    // After 環境設定: another store was chosen.
    void switchStoreIfChosen(WorkspaceView& view, const QString& before);
    std::unique_ptr<SharedStore> m_shared;
    std::unique_ptr<SharedContentIndexer> m_sharedContentIndexer;
    std::optional<MessageBoxRequest> m_loadBox;
    QString m_renamingKey;  // the node whose label is being edited, and its revision then
    qint64 m_renamingRevision = 0;
    qint64 m_renamingOrd = 0;
    // The loss of the server while idle was told: once until it is back.
    bool m_sharedLossTold = false;
    bool m_syncQueued = false;
    QElapsedTimer m_lastSync;
    // A check-in holds the folder's key while it packs: the tree is synced after it.
    bool m_holdSync = false;
};

}  // namespace kvr
