#pragma once
// Dir1 of the directory picker: the directory list box. It shows the path
// from the file-system root down to the current directory as a chain of open
// folders, and the current directory's sub-directories below it. Opening an
// entry (double click or Enter) makes it the current directory.

#include <QTreeWidget>

namespace kvr {

class DirectoryList : public QTreeWidget {
    Q_OBJECT
public:
    explicit DirectoryList(QWidget* parent = nullptr);

    // The current directory: the root with its trailing separator, any other
    // directory without one.
    QString path() const { return m_path; }
    // False, and the list left as it was, when the directory cannot be listed.
    bool setPath(const QString& path);

signals:
    void pathChanged(const QString& path);
    // Every key pressed down in the list, before the list acts on it.
    void keyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();

    QString m_path;
};

}  // namespace kvr
