/*
 * Feeds the text of a shared directory's archives to a store that several clients fill together.
 * update() leaves the directory as a pending request, takeRequest() moves it into m_directory, and
 * build() then claims one archive after another, streams its members from the text worker to the
 * writer, and finishes or releases the claim. Progress is shared under m_mutex; reading and
 * writing go on outside it.
 */
#include "SharedContentIndexer.h"

#include "FolderOperations.h"
#include "SharedContent.h"
#include "SharedStore.h"
#include "TextWorkerClient.h"

#include <QFileInfo>

#include <utility>

namespace kvr {

SharedContentIndexer::SharedContentIndexer(QString connection, QString clientId, QString workerProgram, QObject* parent)
    : IndexerThread(parent), m_connection(std::move(connection)), m_clientId(std::move(clientId)),
      m_workerProgram(std::move(workerProgram))
{
    start();
}

SharedContentIndexer::~SharedContentIndexer()
{
    // The thread calls this class's overrides and members, so it has to end before they are
    // destroyed.
    finish();
}

void SharedContentIndexer::update(const QString& sharedDirectory)
{
    // A directory not yet taken is replaced by the newer one.
    request([&] { m_pending = sharedDirectory; });
}

bool SharedContentIndexer::hasRequest() const
{
    return m_pending.has_value();
}

bool SharedContentIndexer::takeRequest(std::unique_lock<std::mutex>&)
{
    m_directory = std::move(*m_pending);
    // Moving the value out leaves the optional engaged; without the reset hasRequest() would stay
    // true.
    m_pending.reset();
    return true;
}

void SharedContentIndexer::build()
{
    if (!m_writer)
        m_writer = std::make_unique<SharedContentWriter>(m_connection, m_clientId);
    SharedContentWriter& writer = *m_writer;
    {
        std::lock_guard lock(m_mutex);
        // Keeps `stopped`, so a stop asked for earlier still ends the loop below.
        m_progress = IndexingProgress{0, 0, {}, true, m_progress.stopped};
    }
    const text::TextWorkerClient worker(m_workerProgram);
    const QString directory = m_directory.endsWith(QLatin1Char('/')) ? m_directory : m_directory + QLatin1Char('/');
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit || m_progress.stopped)
                break;
        }
        // The server away: the next update (a sync, a reconnection) tries again.
        QString key;
        if (!writer.claimNext(key) || key.isEmpty())
            break;
        {
            std::lock_guard lock(m_mutex);
            m_progress.current = key;
            // The number of archives left is not known beforehand, so the total runs one ahead:
            // with 4 done it shows 5.
            m_progress.total = m_progress.done + 1;
        }
        tell(false);
        const QString name = sharedArchiveFileName(key);
        const QString path = name.isEmpty() ? QString() : findFileIgnoringCase(directory + name);
        // A file this client cannot see (the share not mounted here): another client may.
        if (path.isEmpty() || !QFileInfo(path).isFile() || !writer.begin(key)) {
            writer.release(key);
            continue;
        }
        bool refused = false;
        const text::ArchiveReading reading = worker.read(path, [&](text::MemberText&& member) {
            if (m_stopRequested)
                return false;
            if (member.state == text::MemberText::State::NotText)
                return true;
            const bool failed = member.state == text::MemberText::State::Failed;
            StoredText stored{member.name, failed ? QString() : std::move(member.text),
                              failed ? member.reason : QString()};
            // A failed member is stored without text, so its reason must not be empty.
            if (failed && stored.reason.isEmpty())
                stored.reason = QStringLiteral("読めません");
            // Returning false ends the reading; `refused` later tells a lost claim, which moves on
            // to the next archive, from a stop, which ends the build.
            refused = !writer.add(key, stored);
            return !refused;
        });
        if (refused || reading == text::ArchiveReading::Stopped) {
            // Stopped, or the claim lost or refused: read again later, by whichever client.
            writer.release(key);
            if (!refused)
                break;
            continue;
        }
        writer.finish(key);
        {
            std::lock_guard lock(m_mutex);
            ++m_progress.done;
        }
        tell(true);
    }
}

}  // namespace kvr
