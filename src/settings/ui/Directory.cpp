/*
 * Runs a directory picker in which a text field, a directory list and a drive list follow one
 * another. The directory list holds the current path: when it changes, pathChanged refreshes the
 * text and selects the matching drive. Choosing a drive goes the other way, through setPath on the
 * list, and comes back by the same signal. Programmatic changes of the drive list are made with
 * its signals blocked, which keeps this circle from running on. The text field feeds nothing back;
 * what is typed there counts only when OK reads it.
 */
#include "Directory.h"

#include "DirectoryList.h"
#include "Twips.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>

#include <algorithm>

namespace kvr {

Directory::Directory(QWidget* parent, const QList<DriveEntry>& drives)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Directory"));
    setWindowTitle(QStringLiteral("ディレクトリ選択"));
    // The dialog must outlive its closing so that the caller can still read choice().
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(twips::toPixels(5175, 3615));
    // The controls have to exist before they are connected. Filling the drive list also selects
    // its first entry, and since driveChanged is connected only afterwards, that selection does
    // not move the directory list.
    buildControls(drives);

    connect(m_dir1, &DirectoryList::pathChanged, this, [this](const QString& path) {
        m_text1->setText(path);
        showDriveOf(path);
    });
    // Any key pressed in the directory list puts its path back into the text field, replacing what
    // was typed there.
    connect(m_dir1, &DirectoryList::keyPressed, this, [this] { m_text1->setText(m_dir1->path()); });
    connect(m_drive1, &QComboBox::currentIndexChanged, this, &Directory::driveChanged);

    // The working directory may be gone or unreadable; the root is the fallback. The text and
    // drive are then set directly, so they are right whether or not pathChanged was emitted.
    if (!m_dir1->setPath(QDir::currentPath()))
        m_dir1->setPath(QDir::rootPath());
    m_text1->setText(m_dir1->path());
    showDriveOf(m_dir1->path());
}

QList<DriveEntry> Directory::mountedDrives()
{
    const QString fileSystemRoot = QDir::toNativeSeparators(QDir::rootPath());
    QList<DriveEntry> drives{DriveEntry{fileSystemRoot, fileSystemRoot}};
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    // Sorting by root path gives the entries a stable order, whatever order the system reports its
    // mounts in.
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    for (const QStorageInfo& volume : std::as_const(volumes)) {
        if (!volume.isValid())
            continue;
        const QString root = QDir::toNativeSeparators(volume.rootPath());
        // The root is already in the list and a mount point can be reported more than once;
        // comparing with the entries so far keeps one of each.
        if (std::any_of(drives.cbegin(), drives.cend(), [&](const DriveEntry& d) { return d.rootPath == root; }))
            continue;
        const QString name = volume.displayName();
        // displayName() falls back to the root path for a volume without a name, and repeating
        // that in brackets would say nothing new.
        const bool named = !name.isEmpty() && name != volume.rootPath();
        drives.append(DriveEntry{root, named ? QStringLiteral("%1 [%2]").arg(root, name) : root});
    }
    return drives;
}

void Directory::buildControls(const QList<DriveEntry>& drives)
{
    auto label = [this](const char* name, const QString& caption, int left, int top, int width, int height) {
        auto* widget = new QLabel(caption, this);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(twips::toPixels(left, top, width, height));
        return widget;
    };
    m_label3 = label("Label3", QStringLiteral("選択ディレクトリ"), 240, 180, 2895, 195);

    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(twips::toPixels(240, 420, 2895, 255));
    m_text1->setAccessibleName(m_label3->text());

    const QString captions[] = {QStringLiteral("OK"), QStringLiteral("キャンセル")};
    const int tops[] = {420, 960};
    for (int index = 0; index < 2; ++index) {
        auto* button = new QPushButton(captions[index], this);
        button->setObjectName(QStringLiteral("Command1(%1)").arg(index));
        // QDialog otherwise makes its push buttons auto-default, and Enter in the text field could
        // then press one of them.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setGeometry(twips::toPixels(3420, tops[index], 1455, 315));
        connect(button, &QPushButton::clicked, this, [this, index] { command1Clicked(index); });
        m_command1.append(button);
    }

    m_label1 = label("Label1", QStringLiteral("ディレクトリ"), 240, 720, 2955, 255);
    m_dir1 = new DirectoryList(this);
    m_dir1->setObjectName(QStringLiteral("Dir1"));
    m_dir1->setGeometry(twips::toPixels(240, 1020, 2895, 1770));
    m_dir1->setAccessibleName(m_label1->text());

    m_label2 = label("Label2", QStringLiteral("ドライブ"), 240, 2880, 2955, 195);
    m_drive1 = new QComboBox(this);
    m_drive1->setObjectName(QStringLiteral("Drive1"));
    m_drive1->setGeometry(twips::toPixels(240, 3120, 2955, 300));
    // The root path travels as item data; driveChanged and showDriveOf read it from there, so the
    // label is free to carry the volume name.
    for (const DriveEntry& drive : drives)
        m_drive1->addItem(drive.label, drive.rootPath);
}

void Directory::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Accepting the event without calling the base class is what keeps the picker open:
            // QDialog would reject itself on Esc and look for a default button on Enter.
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void Directory::driveChanged(int index)
{
    // A volume without a medium (or gone since the list was made) cannot be
    // listed: the picker stays on the drive it showed.
    const QString root = m_drive1->itemData(index).toString();
    // Inside a container or chroot the mount table may not list the volume
    // at all; a directory that is there can be listed all the same.
    const QStorageInfo storage(root);
    const bool ready = storage.isValid() ? storage.isReady() : QFileInfo(root).isDir();
    if (!ready || !m_dir1->setPath(root)) {
        // The old entry is restored with signals blocked, as setCurrentIndex would otherwise call
        // driveChanged again.
        const QSignalBlocker blocker(m_drive1);
        m_drive1->setCurrentIndex(m_driveIndex);
        return;
    }
    m_driveIndex = index;
}

void Directory::showDriveOf(const QString& path)
{
    // The entry whose root is the longest leading part of the path.
    const QString clean = QDir::fromNativeSeparators(path);
    int best = -1;
    qsizetype bestLength = -1;
    for (int index = 0; index < m_drive1->count(); ++index) {
        QString root = QDir::fromNativeSeparators(m_drive1->itemData(index).toString());
        // The closing slash makes whole names match: "/mnt/usb/" fits "/mnt/usb/a" but not
        // "/mnt/usb2". With "/" also in the list, the longer root wins, 9 characters against 1.
        if (!root.endsWith(u'/'))
            root += u'/';
        if ((clean + u'/').startsWith(root) && root.size() > bestLength) {
            best = index;
            bestLength = root.size();
        }
    }
    const QSignalBlocker blocker(m_drive1);
    // When no root fits, best is still -1 and the drive list shows no selection.
    m_drive1->setCurrentIndex(best);
    m_driveIndex = best;
}

void Directory::command1Clicked(int index)
{
    if (index == 0)
        m_choice = {DirectoryChoice::Outcome::Chosen, m_text1->text()};
    else
        m_choice = {DirectoryChoice::Outcome::Cancelled, QString()};
    // Both buttons close with accept(), so the dialog's result code does not tell them apart; only
    // m_choice does.
    accept();
}

}  // namespace kvr
