/*
 * Runs the worker as a child process and turns the records from its pipe into members for a
 * visitor. WorkerRun owns one process and one buffer: next() gives whole records, or nothing once
 * the run is over, and whyItEnded() then puts the ending into words. TextWorkerClient::read loops
 * over such runs, and when one ends with a member announced but unanswered, it passes that member
 * on as failed and starts a new run at the following number. The calls block, and started() has to
 * succeed before next(), because it sets the marks that the time limits are measured from.
 */
#include "TextWorkerClient.h"

#include "TextWorkerProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace kvr::text {
namespace {

// The caller makes sure that four bytes follow at this position. The cast to unsigned char keeps a
// byte of 0x80 or more from spreading its sign over the higher ones.
std::uint32_t readLittleEndian32(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

struct Record {
    WorkerRecord type;
    QByteArray payload;
};

// Reads records from one running worker.
class WorkerRun {
public:
    WorkerRun(const QString& program, const QString& archive, long first)
    {
        m_process.setProgram(program);
        m_process.setArguments({archive, QString::number(first)});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Sent to the null device, so the worker's messages do not pile up unread in this process.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QIODevice::ReadOnly);
    }
    // Stops a worker that is still busy when read() returns early, for instance because the
    // visitor asked to stop.
    ~WorkerRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool started()
    {
        if (!m_process.waitForStarted(10000))
            return false;
        // Marked after the start, so that launching the process is not charged to the first
        // member.
        m_sinceRecord.start();
        m_processorAtRecord = processorMs();
        return true;
    }

    // The next record, or nothing when the worker ended, took longer than
    // the limits since the record before (it is killed) or printed
    // something it should not.
    std::optional<Record> next(const WorkerLimits& limits)
    {
        for (;;) {
            // The buffer is looked at before any wait, since one read can bring several records or
            // part of one.
            if (m_buffer.size() >= 5) {
                const std::uint32_t length = readLittleEndian32(m_buffer, 1);
                // Checked before the payload is awaited, so that a wild length cannot make the
                // buffer grow without bound.
                if (length > kMaxWorkerRecord) {
                    m_broken = QStringLiteral("読むプログラムの出力が大きすぎます");
                    m_process.kill();
                    return std::nullopt;
                }
                // A record with a length of 300 is complete at 305 bytes; until then its bytes
                // stay in the buffer.
                if (m_buffer.size() >= 5 + static_cast<qsizetype>(length)) {
                    Record record{static_cast<WorkerRecord>(m_buffer[0]), m_buffer.mid(5, length)};
                    m_buffer.remove(0, 5 + length);
                    // A whole record renews both limits; a part of one does not.
                    m_sinceRecord.restart();
                    m_processorAtRecord = processorMs();
                    return record;
                }
            }
            const qint64 left = limits.clock.count() - m_sinceRecord.elapsed();
            const qint64 processor = processorMs();
            // Either limit ends the run. The processor test needs two good readings, so where
            // /proc gives -1 the clock decides alone.
            if (left <= 0
                || (processor >= 0 && m_processorAtRecord >= 0
                    && processor - m_processorAtRecord >= limits.processor.count())) {
                m_timedOut = true;
                m_process.kill();
                m_process.waitForFinished(5000);
                return std::nullopt;
            }
            // Processor time is looked at between waits.
            if (m_process.bytesAvailable() == 0
                && !m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, kProcessorPollMs)))) {
                if (m_process.state() == QProcess::NotRunning) {
                    m_buffer += m_process.readAllStandardOutput();
                    if (m_buffer.size() >= 5)
                        continue;
                    return std::nullopt;
                }
                // The poll merely ran out: go round again so that both limits are looked at.
                continue;
            }
            m_buffer += m_process.readAllStandardOutput();
        }
    }

    // Why the worker ended without finishing, as the user reads it.
    QString whyItEnded()
    {
        // Our own verdicts come first, because a worker we killed would otherwise be reported as a
        // crash.
        if (m_timedOut)
            return QStringLiteral("時間内に読み終わりません");
        if (!m_broken.isEmpty())
            return m_broken;
        m_process.waitForFinished(5000);
        if (m_process.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("読むプログラムが異常終了しました");
        return QStringLiteral("読むプログラムが終了コード %1 で終わりました").arg(m_process.exitCode());
    }

private:
    // The longest single wait for output, so a worker that computes without printing is noticed
    // soon after it passes its processor limit.
    static constexpr int kProcessorPollMs = 100;

    // The worker's processor time so far (user and system), or -1 where
    // /proc does not tell.
    qint64 processorMs() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (m_process.processId() <= 0 || !stat.open(QIODevice::ReadOnly))
            return -1;
        // After the command's name in parentheses: state, then fields 4..,
        // utime and stime the 14th and 15th of the line, in clock ticks.
        const QByteArray line = stat.readAll();
        // The name may itself hold spaces or parentheses, hence the search for the last closing
        // one. Index 0 is then the 3rd field of the line, which puts the 14th and 15th at 11 and
        // 12.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        static const long ticks = sysconf(_SC_CLK_TCK);
        // At 100 ticks a second, 250 ticks give 2500 ms.
        return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / std::max(1L, ticks);
    }

    QProcess m_process;
    QByteArray m_buffer;
    QElapsedTimer m_sinceRecord;
    qint64 m_processorAtRecord = -1;
    bool m_timedOut = false;
    QString m_broken;
};

}  // namespace

TextWorkerClient::TextWorkerClient(QString program, WorkerLimits limits)
    : m_program(std::move(program)), m_limits(limits)
{
}

// The path given back last is not checked; a program that is not there shows up when started()
// fails.
QString TextWorkerClient::installedProgram()
{
    const QString beside =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kTextWorkerProgram);
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef KAVRUN_INSTALLED_LIBEXEC_DIR
    return QStringLiteral(KAVRUN_INSTALLED_LIBEXEC_DIR "/") + QLatin1String(kTextWorkerProgram);
#else
    return beside;
#endif
}

// Each pass of the outer loop is one worker. If it dies on member 4, the visitor gets 4 as failed
// and the next worker starts at 5, so the member that took it down is not tried again.
ArchiveReading TextWorkerClient::read(const QString& archivePath, const std::function<bool(MemberText&&)>& visit) const
{
    long first = 0;
    for (;;) {
        WorkerRun run(m_program, archivePath, first);
        if (!run.started())
            return ArchiveReading::Damaged;
        // Set from a member's announcement until its answer, which is how a death on a member is
        // told from one between members.
        std::optional<MemberText> current;
        long currentNumber = -1;
        for (;;) {
            std::optional<Record> record = run.next(m_limits);
            if (!record) {
                if (!current)  // it died between members, or before the first one
                    return ArchiveReading::Damaged;
                current->state = MemberText::State::Failed;
                current->reason = run.whyItEnded();
                if (!visit(std::move(*current)))
                    return ArchiveReading::Stopped;
                first = currentNumber + 1;
                break;
            }
            switch (record->type) {
                case WorkerRecord::Member:
                    if (record->payload.size() < 4)
                        return ArchiveReading::Damaged;
                    currentNumber = static_cast<long>(readLittleEndian32(record->payload, 0));
                    // NotText is the starting state, so that record needs no branch of its own
                    // below.
                    current = MemberText{QString::fromUtf8(record->payload.mid(4)), MemberText::State::NotText, {}, {}};
                    break;
                case WorkerRecord::Text:
                case WorkerRecord::NotText:
                case WorkerRecord::Failed: {
                    if (!current)
                        return ArchiveReading::Damaged;
                    if (record->type == WorkerRecord::Text) {
                        current->state = MemberText::State::Text;
                        // Skips the flag byte that tells whether the text was cut; MemberText does
                        // not carry it.
                        current->text = QString::fromUtf8(record->payload.mid(1));
                    } else if (record->type == WorkerRecord::Failed) {
                        current->state = MemberText::State::Failed;
                        current->reason = QString::fromUtf8(record->payload);
                    }
                    const bool goOn = visit(std::move(*current));
                    // Cleared once delivered, so that a later death is not charged to a member the
                    // visitor already has.
                    current.reset();
                    if (!goOn)
                        return ArchiveReading::Stopped;
                    break;
                }
                case WorkerRecord::Done:
                    return !record->payload.isEmpty() && record->payload[0] == 0 ? ArchiveReading::Read
                                                                                 : ArchiveReading::Damaged;
                // An unknown type means the stream cannot be followed any further; leaving the
                // scope stops the worker.
                default:
                    return ArchiveReading::Damaged;
            }
        }
    }
}

}  // namespace kvr::text
