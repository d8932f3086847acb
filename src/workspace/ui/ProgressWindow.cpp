/*
 * Keeps a window alive during work that runs on the same thread. The reports store their numbers,
 * and those of a new file or of bytes done go through pump(), which decides whether to show the
 * window, repaint it and run the event loop. begin() comes first, since it starts the clocks
 * pump() measures by. 中止, Escape and the close box only set a flag, which the operation reads
 * through stopRequested(); finish() hides the window.
 */
#include "ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvr {

namespace {

// Repainting more often than this costs the archiver time and shows nothing new.
constexpr int refreshIntervalMs = 50;

QString byteCount(quint64 bytes)
{
    // Units step by 1024 with one decimal, so 1536 bytes read as 1.5 of the next unit.
    return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* owner, const QString& caption, int showDelayMs)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_showDelayMs(showDelayMs)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    m_fileName = new QLabel(this);
    m_fileName->setMinimumWidth(320);
    m_files = new QLabel(this);
    m_bytes = new QLabel(this);
    m_bar = new QProgressBar(this);
    // Thousandths rather than bytes: the bar counts in int, which a quint64 total could exceed.
    m_bar->setRange(0, 1000);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fileName);
    layout->addWidget(m_files);
    layout->addWidget(m_bytes);
    layout->addWidget(m_bar);
    m_stop = new QPushButton(tr("中止"), this);
    m_stop->setObjectName(QStringLiteral("Command_Stop"));
    // As an auto-default button it would take Enter and stop the work.
    m_stop->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_stop);
    layout->addLayout(buttons);
    connect(m_stop, &QPushButton::clicked, this, &ProgressWindow::requestStop);
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::begin(int totalFiles, quint64 totalBytes)
{
    m_totalFiles = totalFiles;
    m_totalBytes = totalBytes;
    m_fileNumber = 0;
    m_bytesDone = 0;
    m_currentName.clear();
    m_clock.start();
    m_sinceRefresh.start();
    refresh();
}

void ProgressWindow::setTotalBytes(quint64 totalBytes)
{
    m_totalBytes = totalBytes;
}

void ProgressWindow::setCurrentFile(int fileNumber, const QString& name)
{
    m_fileNumber = fileNumber;
    m_currentName = name;
    pump(true);
}

void ProgressWindow::setBytesDone(quint64 bytesDone)
{
    m_bytesDone = bytesDone;
    pump(false);
}

void ProgressWindow::finish()
{
    hide();
}

void ProgressWindow::reject()
{
    // QDialog's own reject() would hide the window while the operation still runs.
    requestStop();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    requestStop();
}

void ProgressWindow::requestStop()
{
    if (m_stopRequested)
        return;
    // Nothing here clears the flag again, begin() included, so a request holds for the object's
    // life.
    m_stopRequested = true;
    m_stop->setEnabled(false);
    m_stop->setText(tr("中止しています..."));
}

QString ProgressWindow::filesText() const
{
    return tr("ファイル %1 / %2").arg(m_fileNumber).arg(m_totalFiles);
}

QString ProgressWindow::bytesText() const
{
    return tr("%1 / %2").arg(byteCount(m_bytesDone), byteCount(m_totalBytes));
}

QString ProgressWindow::shownFileName() const
{
    return m_fileName->text();
}

void ProgressWindow::refresh()
{
    // A long path loses its middle, so the file being worked on always shows.
    const int width = qMax(m_fileName->minimumWidth(), m_fileName->contentsRect().width());
    m_fileName->setText(m_fileName->fontMetrics().elidedText(m_currentName, Qt::ElideMiddle, width));
    m_fileName->setToolTip(m_currentName);
    m_files->setText(filesText());
    m_bytes->setText(bytesText());
    // A total of 0 would divide by zero. With 512 of 2048 bytes the bar stands at 250; more bytes
    // than the total stay at 1000.
    const quint64 total = m_totalBytes == 0 ? 1 : m_totalBytes;
    m_bar->setValue(static_cast<int>(qMin<quint64>(1000, m_bytesDone * 1000 / total)));
}

void ProgressWindow::pump(bool newFile)
{
    // The early return skips event handling as well as painting. While the window is hidden the
    // interval does not apply, so each report tests the show delay below.
    if (!newFile && isVisible() && m_sinceRefresh.elapsed() < refreshIntervalMs)
        return;
    m_sinceRefresh.restart();
    if (!isVisible() && m_clock.isValid() && m_clock.elapsed() >= m_showDelayMs)
        show();
    if (isVisible())
        refresh();
    // Paint and run timers. Once the window shows, it is modal: the other
    // windows are blocked and the user reaches 中止 alone. Before that the
    // user's clicks and keys wait (and then meet blocked windows).
    QCoreApplication::processEvents(isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace kvr
