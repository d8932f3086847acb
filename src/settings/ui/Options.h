#pragma once
// The settings dialog "環境設定": extraction mode and directory, whether
// check-in deletes its sources, and the document management directory.
// It reads the settings variables when it is made; OK stores them
// (storeOptions) and rewrites KVRFILE.INI.

#include "Settings.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kvr {

class Prompter;

class Options : public QDialog {
    Q_OBJECT
public:
    // Dir_Select is the picker's last result, shared with check-out.
    // writer: what writes KVRFILE.INI on OK.
    Options(Settings& settings, Prompter& prompter, QString& Dir_Select, QWidget* parent = nullptr,
            FileWriter& writer = FileWriter::system());

    QGroupBox* Frame1() const { return m_frame1; }
    QGroupBox* Frame2() const { return m_frame2; }
    QGroupBox* Frame3() const { return m_frame3; }
    QRadioButton* Option1() const { return m_option1; }
    QRadioButton* Option2() const { return m_option2; }
    QLineEdit* Text1() const { return m_text1; }
    QLineEdit* Text3() const { return m_text3; }
    QCheckBox* Check1() const { return m_check1; }
    QPushButton* Command1(int index) const { return m_command1.value(index); }
    QPushButton* cmdCancel() const { return m_cmdCancel; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    // "共有文書庫...": the shared store's connection, stored per user by OK.
    QPushButton* cmdSharedStore() const { return m_cmdSharedStore; }
    QString sharedStoreConnection() const { return m_connection; }
    void setSharedStoreConnection(const QString& connection) { m_connection = connection; }

private:
    void buildControls();
    void load();
    void command1Clicked(int index);
    void cmdOKClicked();
    void cmdSharedStoreClicked();

    Settings& m_settings;
    Prompter& m_prompter;
    QString& m_dirSelect;
    FileWriter& m_writer;

    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QGroupBox* m_frame3 = nullptr;
    QRadioButton* m_option1 = nullptr;
    QRadioButton* m_option2 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_text3 = nullptr;
    QCheckBox* m_check1 = nullptr;
    QList<QPushButton*> m_command1;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdSharedStore = nullptr;
    QString m_connection;
};

}  // namespace kvr
