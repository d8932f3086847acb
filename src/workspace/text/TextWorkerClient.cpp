#include "TextWorkerClient.h"

#include "TextWorkerProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <optional>

namespace kvr::text {
namespace {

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
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QIODevice::ReadOnly);
    }
    ~WorkerRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool started() { return m_process.waitForStarted(10000); }

    // The next record, or nothing when the worker ended, stalled past the
    // deadline (it is killed) or printed something it should not.
    std::optional<Record> next(const QElapsedTimer& clock, qint64 deadlineMs)
    {
        for (;;) {
            if (m_buffer.size() >= 5) {
                const std::uint32_t length = readLittleEndian32(m_buffer, 1);
                if (length > kMaxWorkerRecord) {
                    m_broken = QStringLiteral("読むプログラムの出力が大きすぎます");
                    m_process.kill();
                    return std::nullopt;
                }
                if (m_buffer.size() >= 5 + static_cast<qsizetype>(length)) {
                    Record record{static_cast<WorkerRecord>(m_buffer[0]), m_buffer.mid(5, length)};
                    m_buffer.remove(0, 5 + length);
                    return record;
                }
            }
            const qint64 left = deadlineMs - clock.elapsed();
            if (left <= 0) {
                m_timedOut = true;
                m_process.kill();
                m_process.waitForFinished(5000);
                return std::nullopt;
            }
            if (m_process.bytesAvailable() == 0
                && !m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 1000)))) {
                if (m_process.state() == QProcess::NotRunning) {
                    m_buffer += m_process.readAllStandardOutput();
                    if (m_buffer.size() >= 5)
                        continue;
                    return std::nullopt;
                }
                continue;
            }
            m_buffer += m_process.readAllStandardOutput();
        }
    }

    // Why the worker ended without finishing, as the user reads it.
    QString whyItEnded()
    {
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
    QProcess m_process;
    QByteArray m_buffer;
    bool m_timedOut = false;
    QString m_broken;
};

}  // namespace

TextWorkerClient::TextWorkerClient(QString program, int memberSeconds)
    : m_program(std::move(program)), m_memberSeconds(memberSeconds)
{
}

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

ArchiveReading TextWorkerClient::read(const QString& archivePath, const std::function<bool(MemberText&&)>& visit) const
{
    long first = 0;
    for (;;) {
        WorkerRun run(m_program, archivePath, first);
        if (!run.started())
            return ArchiveReading::Damaged;
        std::optional<MemberText> current;
        long currentNumber = -1;
        QElapsedTimer clock;
        clock.start();
        const qint64 memberMs = qint64(m_memberSeconds) * 1000;
        qint64 deadline = memberMs;
        for (;;) {
            std::optional<Record> record = run.next(clock, deadline);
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
                    current = MemberText{QString::fromUtf8(record->payload.mid(4)), MemberText::State::NotText, {}, {}};
                    deadline = clock.elapsed() + memberMs;
                    break;
                case WorkerRecord::Text:
                case WorkerRecord::NotText:
                case WorkerRecord::Failed: {
                    if (!current)
                        return ArchiveReading::Damaged;
                    if (record->type == WorkerRecord::Text) {
                        current->state = MemberText::State::Text;
                        current->text = QString::fromUtf8(record->payload.mid(1));
                    } else if (record->type == WorkerRecord::Failed) {
                        current->state = MemberText::State::Failed;
                        current->reason = QString::fromUtf8(record->payload);
                    }
                    const bool goOn = visit(std::move(*current));
                    current.reset();
                    if (!goOn)
                        return ArchiveReading::Stopped;
                    deadline = clock.elapsed() + memberMs;
                    break;
                }
                case WorkerRecord::Done:
                    return !record->payload.isEmpty() && record->payload[0] == 0 ? ArchiveReading::Read
                                                                                 : ArchiveReading::Damaged;
                default:
                    return ArchiveReading::Damaged;
            }
        }
    }
}

}  // namespace kvr::text
