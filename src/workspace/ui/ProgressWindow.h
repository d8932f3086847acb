#pragma once
// Progress of a check-in, a check-out, the store check or the index build.
// The work runs on the one thread of the program, so nothing would paint
// while it works; its reports (the library's progress callback among them)
// land here, which lets the windows paint and, once the operation has run for
// about half a second, shows a window with the files and bytes done of the
// total and a 中止 button. The window is modal while it shows, so the only
// input that reaches the program meanwhile is 中止 (or Escape): no second
// operation can start inside the first. Until it shows, input is held back.

#include "OperationProgress.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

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
    bool stopRequested() const override { return m_stopRequested; }

    // "中止": asks the operation to stop.
    QPushButton* Command_Stop() const { return m_stop; }

    QString filesText() const;
    QString bytesText() const;
    int fileNumber() const { return m_fileNumber; }
    quint64 bytesDone() const { return m_bytesDone; }
    // The name as the window shows it: a long path elided in its middle.
    QString shownFileName() const;

protected:
    // Escape asks to stop, as 中止 does; the window itself closes only when the operation ends.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void requestStop();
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
    QPushButton* m_stop = nullptr;
    bool m_stopRequested = false;
    int m_totalFiles = 0;
    int m_fileNumber = 0;
    quint64 m_totalBytes = 0;
    quint64 m_bytesDone = 0;
    QString m_currentName;
};

}  // namespace kvr
