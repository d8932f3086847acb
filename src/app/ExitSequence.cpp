#include "ExitSequence.h"

#include "Prompter.h"

namespace kvr {

ExitSequence::ExitSequence(Prompter& prompter, Steps steps, QObject* parent)
    : QObject(parent), m_prompter(prompter), m_steps(std::move(steps))
{
}

void ExitSequence::run()
{
    if (m_hasRun)
        return;
    m_hasRun = true;

    // A failed save leaves the previous file complete on disk; the user learns
    // that this run's changes are not in it before the program ends.
    const ExitStep tree = m_steps.saveTree();
    if (!tree.ok)
        report(QStringLiteral("ツリーファイルを保存できませんでした。"), tree.error);
    const ExitStep settings = m_steps.writeSettings();
    if (!settings.ok)
        report(QStringLiteral("設定ファイルを書き込めませんでした。"), settings.error);
    m_steps.unloadFrame();
    emit finished();
}

void ExitSequence::report(const QString& what, const QString& error)
{
    m_prompter.message({what + QLatin1Char('\n') + error, QStringLiteral("KVR Exit Error"), BoxIcon::Stop,
                        BoxButtons::Ok, BoxAnswer::Ok});
}

}  // namespace kvr
