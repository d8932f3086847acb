/*
 * Assembles the main frame from an MDI area, a status bar and one workspace window, and ties them
 * to the exit sequence. load() must follow construction: it restores the stored geometry and
 * starts the document. Places and sizes are stored in twips and turned into pixels for the screen.
 * Closing the frame and the document's exit request both reach ExitSequence::run(), whose last
 * step, unload(), stores the geometry and closes the frame if it is not closing already.
 */
#include "KVMain.h"

#include "Document.h"
#include "ExitSequence.h"
#include "HelpWindow.h"
#include "ImageLists.h"
#include "Settings.h"
#include "Twips.h"
#include "Workspace.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

namespace kvr {

namespace {

// The per-user store, under the application title.
const QString StoreName = QStringLiteral("Kavrun");

}  // namespace

// The settings, the prompter and the writer are held by reference and must outlive the frame. The
// workspace and the help windows are made first because the document is built on them.
KVMain::KVMain(Settings& settings, Prompter& prompter, ArchiverApi& archiver, FileWriter& writer, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_writer(writer),
      m_workspace(std::make_unique<Workspace>(settings, prompter, archiver, writer)),
      m_helpWindows(std::make_unique<ShellHelpWindows>(prompter))
{
    setObjectName(QStringLiteral("KVMain"));
    setWindowTitle(QStringLiteral("Kavrun"));
    setWindowIcon(programIcon());

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("MDIClient"));
    m_mdiArea->setBackground(palette().brush(QPalette::Dark));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    buildStatusBar();

    m_document = new Document(*m_workspace, *m_helpWindows);
    // A fixed dialog border: a caption and a close box, no minimise or maximise.
    m_documentWindow = m_mdiArea->addSubWindow(m_document,
                                               Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_documentWindow->setObjectName(QStringLiteral("DocumentWindow"));
    m_documentWindow->setWindowIcon(programIcon());
    m_documentWindow->setOption(QMdiSubWindow::RubberBandResize, false);
    m_documentWindow->adjustSize();
    // adjustSize() has to come first, because the size it gives is the one fixed here.
    m_documentWindow->setFixedSize(m_documentWindow->size());
    m_documentWindow->move(twips::toPixelsX(45), twips::toPixelsY(615));
    // The document makes the menus, but they appear on the frame's menu bar.
    for (QMenu* menu : m_document->frameMenus())
        menuBar()->addMenu(menu);

    // The first two steps hand back their outcome as an ExitStep. The sequence reports a failure
    // and goes on, so unload() is reached even when nothing could be saved.
    m_exitSequence = new ExitSequence(prompter,
                                      {[this] {
                                           const TreeSaveResult saved = m_workspace->saveTree();
                                           return ExitStep{saved.ok, saved.error};
                                       },
                                       [this] {
                                           const IniWriteResult written = Ini_File_WRITE(m_settings, m_writer);
                                           return ExitStep{written.ok, written.error};
                                       },
                                       [this] { unload(); }},
                                      this);
    connect(m_document, &Document::exitRequested, m_exitSequence, &ExitSequence::run);
}

// Members are destroyed after this body, and Qt deletes the child widgets only after that, in the
// base class. Without the explicit delete, the document would outlive the workspace and the help
// windows it was given.
KVMain::~KVMain()
{
    // The workspace window shows the workspace's tree and opens the help
    // windows: it goes before them.
    delete m_documentWindow;
}

void KVMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    bar->setFixedHeight(twips::toPixelsY(270));
    bar->setSizeGripEnabled(false);
    auto panel = [bar](int index) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("Panels(%1)").arg(index));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        return label;
    };
    m_statusPanel = panel(1);
    m_statusPanel->setText(QStringLiteral("ｽﾃｰﾀｽ"));
    m_datePanel = panel(2);
    m_timePanel = panel(3);
    bar->addWidget(m_statusPanel, 1);
    bar->addPermanentWidget(m_datePanel);
    bar->addPermanentWidget(m_timePanel);

    m_clock = new QTimer(this);
    // The panel shows minutes, but a tick each second keeps it from lagging a new minute by more
    // than about a second.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &KVMain::updateClock);
    m_clock->start();
    // The first timeout comes only after a second; until then the panels would be empty.
    updateClock();
}

QStatusBar* KVMain::sbStatusBar() const
{
    return statusBar();
}

void KVMain::updateClock()
{
    // The locale is fixed, so the panels do not follow the user's system settings.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QDateTime now = QDateTime::currentDateTime();
    m_datePanel->setText(japanese.toString(now.date(), QStringLiteral("yyyy/MM/dd")));
    m_timePanel->setText(japanese.toString(now.time(), QStringLiteral("H:mm")));
}

void KVMain::load()
{
    QSettings store(StoreName, StoreName);
    m_loadedGeometry = readFrameGeometry(store);
    // The pixels are kept beside the twips they came from, so that currentGeometry() can tell
    // later whether the user changed anything.
    m_loadedPixels =
        twips::toPixels(m_loadedGeometry.left, m_loadedGeometry.top, m_loadedGeometry.width, m_loadedGeometry.height);
    move(m_loadedPixels.topLeft());
    resize(m_loadedPixels.size());
    show();
    m_documentWindow->show();
    m_document->load();
}

FrameGeometry KVMain::currentGeometry() const
{
    // Each of the four values is judged by itself. At 15 twips a pixel, 1000 twips make 66.67
    // pixels, and no whole pixel converts back to 1000; while the left edge stays on its loaded
    // pixel, 1000 is stored again. Moving the frame sideways replaces only the left value.
    auto twipsOf = [](int pixels, int loadedPixels, double loadedTwips, double (*fromPixels)(int)) {
        return pixels == loadedPixels ? loadedTwips : fromPixels(pixels);
    };
    // pos() counts the window border and width() and height() leave it out, matching move() and
    // resize() in load().
    const QPoint place = pos();
    return {twipsOf(place.x(), m_loadedPixels.x(), m_loadedGeometry.left, twips::fromPixelsX),
            twipsOf(place.y(), m_loadedPixels.y(), m_loadedGeometry.top, twips::fromPixelsY),
            twipsOf(width(), m_loadedPixels.width(), m_loadedGeometry.width, twips::fromPixelsX),
            twipsOf(height(), m_loadedPixels.height(), m_loadedGeometry.height, twips::fromPixelsY)};
}

void KVMain::storeGeometry()
{
    // The values from the last store then remain.
    if (isMinimized())
        return;
    QSettings store(StoreName, StoreName);
    writeFrameGeometry(store, currentGeometry());
}

void KVMain::unload()
{
    storeGeometry();
    // When the document asked for the exit, the frame is still open and is closed here. When
    // closeEvent() began it, the flag is set and that event is accepted once the sequence returns,
    // so a second close() is not needed.
    if (!m_unloading)
        close();
}

void KVMain::closeEvent(QCloseEvent* event)
{
    // Closing the frame closes the workspace window, which is the exit
    // sequence; the sequence itself closes the frame, which lands here again.
    if (m_document && m_document->operationRunning()) {
        // The sequence has not been started at this point, so a later close can still run it in
        // full.
        event->ignore();
        return;
    }
    m_unloading = true;
    // If the sequence is what called close(), it has already marked itself as run and returns at
    // once; the steps are not repeated and the event is accepted.
    m_exitSequence->run();
    m_unloading = false;
    event->accept();
}

}  // namespace kvr
