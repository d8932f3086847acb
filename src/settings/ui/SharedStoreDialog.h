#pragma once
// "共有文書庫", opened from 環境設定: the connection to the office's shared
// store, a libpq connection string or service=NAME; empty for the personal
// store. The text comes back to 環境設定, whose OK stores it.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kvr {

class SharedStoreDialog : public QDialog {
    Q_OBJECT
public:
    explicit SharedStoreDialog(const QString& connection, QWidget* parent = nullptr);

    QLineEdit* Text1() const { return m_text1; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }
    QString connection() const;

private:
    QLineEdit* m_text1 = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};

}  // namespace kvr
