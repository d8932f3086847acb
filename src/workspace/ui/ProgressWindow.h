#pragma once
// Progress of a check-in or check-out. The archiver runs on the one thread of
// the program, so nothing would paint while it works; the library's progress
// callback lands here, which lets the windows paint and, once the operation
// has run for about half a second, shows a window with the files and bytes
// done of the total. User input is held back until the operation ends, so no
// second operation can start inside the first; the operation always runs to
// its end (the window has no cancel button).

#include "OperationProgress.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

namespace kvr {

class ProgressWindow : public QDialog, public OperationProgress {
    Q_OBJECT
public:
    // showDelayMs: how long an operation runs before the window shows (tests
    // set 0 to see the window of a short operation).
    ProgressWindow(QWidget* owner, const QString& caption, int showDelayMs = 500);
    ~ProgressWindow() override;

    void begin(int totalFiles, quint64 totalBytes) override;
    void setTotalBytes(quint64 totalBytes) override;
    void setCurrentFile(int fileNumber, const QString& name) override;
    void setBytesDone(quint64 bytesDone) override;
    // Hides the window.
    void finish() override;

    QString filesText() const;
    QString bytesText() const;
    // The name as the window shows it: a long path elided in its middle.
    QString shownFileName() const;

private:
    // Byte reports come often; between two of them less than the refresh
    // interval apart nothing is repainted. A new file always shows.
    void pump(bool newFile);
    void refresh();

    int m_showDelayMs;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceRefresh;
    QLabel* m_fileName = nullptr;
    QLabel* m_files = nullptr;
    QLabel* m_bytes = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_totalFiles = 0;
    int m_fileNumber = 0;
    quint64 m_totalBytes = 0;
    quint64 m_bytesDone = 0;
    QString m_currentName;
};

}  // namespace kvr
