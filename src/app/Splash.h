#pragma once
// The splash window: shown modally at start, it closes itself on the third
// tick of its one-second timer and offers no way to close it earlier.

#include <QDialog>

class QTimer;

namespace kvr {

class Splash : public QDialog {
    Q_OBJECT
public:
    // timerIntervalMs: Timer1's tick (tests run it faster).
    explicit Splash(QWidget* parent = nullptr, int timerIntervalMs = 1000);

    QTimer* Timer1() const { return m_timer; }
    qint16 Tick_Count() const { return m_tickCount; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer1_Timer();

    QTimer* m_timer;
    qint16 m_tickCount = 0;
    bool m_unloading = false;
};

}  // namespace kvr
