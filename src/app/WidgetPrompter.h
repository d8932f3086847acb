#pragma once
// The program's answers to Prompter: real message boxes, the open dialog, the
// directory picker and the overwrite question, modal over the parent window.

#include "Prompter.h"

#include <QPointer>
#include <QWidget>

namespace kvr {

class WidgetPrompter : public Prompter {
public:
    explicit WidgetPrompter(QWidget* parentWindow = nullptr) : m_parentWindow(parentWindow) {}

    void setParentWindow(QWidget* window) { m_parentWindow = window; }
    QWidget* parentWindow() const { return m_parentWindow; }

    BoxAnswer message(const MessageBoxRequest& request) override;
    void beep() override;
    QStringList openFiles(const OpenFilesRequest& request) override;
    QString saveFile(const SaveFileRequest& request) override;
    DirectoryChoice pickDirectory() override;  // WidgetPrompterDirectory.cpp
    OverwriteAnswer askOverwrite(const QString& path) override;

private:
    QPointer<QWidget> m_parentWindow;
};

}  // namespace kvr
