/*
 * Relays a running command's overwrite question and progress to whatever the owner installed, and
 * swaps the progress listener for the length of one scope.
 */
#include "ArchiverApi.h"

#include "Prompter.h"

namespace kvr {

ArchiverApi::~ArchiverApi() = default;

OverwriteAnswer ArchiverApi::askOverwrite(const QString& path)
{
    return m_overwritePrompter ? m_overwritePrompter->askOverwrite(path) : OverwriteAnswer::No;
}

void ArchiverApi::reportProgress(const ArchiverProgress& progress)
{
    if (m_progressListener)
        m_progressListener(progress);
}

ScopedProgressListener::ScopedProgressListener(ArchiverApi& archiver, ArchiverProgressListener listener)
    : m_archiver(archiver), m_previous(archiver.progressListener())
{
    // m_previous already holds its own copy, so replacing the listener here cannot lose the old
    // one.
    m_archiver.setProgressListener(std::move(listener));
}

ScopedProgressListener::~ScopedProgressListener()
{
    m_archiver.setProgressListener(std::move(m_previous));
}

}  // namespace kvr
