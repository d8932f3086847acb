#pragma once
// The end of a run: save the tree, write the settings file, unload the main
// frame (which stores its place and size) and end the program. Every way of
// closing leads here, and the steps run once per run however many of them do.

#include <QObject>

#include <functional>

namespace kvr {

class Prompter;

struct ExitStep {
    bool ok = true;
    QString error;
};

class ExitSequence : public QObject {
    Q_OBJECT
public:
    struct Steps {
        std::function<ExitStep()> saveTree;
        std::function<ExitStep()> writeSettings;
        std::function<void()> unloadFrame;
    };

    ExitSequence(Prompter& prompter, Steps steps, QObject* parent = nullptr);

    void run();
    bool hasRun() const { return m_hasRun; }

signals:
    // The program should end now.
    void finished();

private:
    void report(const QString& what, const QString& error);

    Prompter& m_prompter;
    Steps m_steps;
    bool m_hasRun = false;
};

}  // namespace kvr
