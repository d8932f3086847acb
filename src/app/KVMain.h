#pragma once
// The main frame: a multiple-document frame holding the workspace window
// Document, with the status bar sbStatusBar. Its place and size live in the
// per-user settings store between runs (Geometry.h).

#include "Geometry.h"
#include "SafeFile.h"

#include <QMainWindow>

#include <memory>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QTimer;

namespace kvr {

class ArchiverApi;
class Document;
class ExitSequence;
class Prompter;
class ShellHelpWindows;
class Workspace;
struct Settings;

class KVMain : public QMainWindow {
    Q_OBJECT
public:
    // writer: what writes the tree file and the settings file.
    KVMain(Settings& settings, Prompter& prompter, ArchiverApi& archiver, FileWriter& writer = FileWriter::system(),
           QWidget* parent = nullptr);
    ~KVMain() override;

    // Restores the place and size, shows the frame and the workspace window
    // inside it, and loads the workspace window.
    void load();

    Workspace& workspace() const { return *m_workspace; }
    Document* document() const { return m_document; }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    QMdiSubWindow* documentWindow() const { return m_documentWindow; }
    QStatusBar* sbStatusBar() const;
    ExitSequence& exitSequence() const { return *m_exitSequence; }

    // The frame's place and size in twips, as they would be stored now.
    FrameGeometry currentGeometry() const;
    // Stores currentGeometry() unless the frame is minimised.
    void storeGeometry();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildStatusBar();
    void updateClock();
    void unload();

    Settings& m_settings;
    FileWriter& m_writer;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<ShellHelpWindows> m_helpWindows;
    Document* m_document = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QMdiSubWindow* m_documentWindow = nullptr;
    ExitSequence* m_exitSequence = nullptr;
    QLabel* m_statusPanel = nullptr;
    QLabel* m_datePanel = nullptr;
    QLabel* m_timePanel = nullptr;
    QTimer* m_clock = nullptr;
    // What load() read and the pixels it became: a frame that was not moved
    // stores the values it was given, without rounding drift.
    FrameGeometry m_loadedGeometry;
    QRect m_loadedPixels;
    bool m_unloading = false;
};

}  // namespace kvr
