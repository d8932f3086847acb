#pragma once
// The directory picker "ディレクトリ選択": a typed path, the directory list and
// the drive list. Which of its buttons closed it, and the text it was closed
// with, are its result; closing it through the frame gives ClosedByFrame.

#include "Prompter.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvr {

class DirectoryList;

// One entry of Drive1: a file-system root or a mounted volume.
struct DriveEntry {
    QString rootPath;  // where Dir1 goes when the entry is chosen
    QString label;     // as the list shows it
};

class Directory : public QDialog {
    Q_OBJECT
public:
    explicit Directory(QWidget* parent = nullptr, const QList<DriveEntry>& drives = mountedDrives());

    // The root first, then every mounted volume once.
    static QList<DriveEntry> mountedDrives();

    DirectoryChoice choice() const { return m_choice; }

    QLabel* Label3() const { return m_label3; }
    QLineEdit* Text1() const { return m_text1; }
    QPushButton* Command1(int index) const { return m_command1.value(index); }
    QLabel* Label1() const { return m_label1; }
    DirectoryList* Dir1() const { return m_dir1; }
    QLabel* Label2() const { return m_label2; }
    QComboBox* Drive1() const { return m_drive1; }

protected:
    // Enter and Esc close nothing here: the picker has no default or cancel button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls(const QList<DriveEntry>& drives);
    void driveChanged(int index);
    void showDriveOf(const QString& path);
    void command1Clicked(int index);

    DirectoryChoice m_choice;
    int m_driveIndex = -1;

    QLabel* m_label3 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QList<QPushButton*> m_command1;
    QLabel* m_label1 = nullptr;
    DirectoryList* m_dir1 = nullptr;
    QLabel* m_label2 = nullptr;
    QComboBox* m_drive1 = nullptr;
};

}  // namespace kvr
