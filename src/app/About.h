#pragma once
// The version window About: the program's name and version, its credits and
// the button that starts the system information tool. Shown modally from the
// workspace window's "ﾊﾞｰｼﾞｮﾝ情報(&A)" and loaded afresh each time.

#include "SystemInfo.h"

#include <QDialog>

namespace kvr {

class Prompter;

class About : public QDialog {
    Q_OBJECT
public:
    // opener: the window About is centred over when shown.
    About(Prompter& prompter, SystemInfo systemInfo, QWidget* opener);

    // The box shown when no system information tool can be started.
    static const QString& noSystemInfoText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void cmdSysInfo_Click();

    Prompter& m_prompter;
    SystemInfo m_systemInfo;
    QWidget* m_opener;
};

}  // namespace kvr
