#pragma once
// A proxy between the shared store and a private PostgreSQL cluster, on a
// Unix socket of its own, that can cut a connection at the one moment a test
// cannot reach otherwise: around a COMMIT. It forwards the protocol's
// messages whole and looks only at their first bytes.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvr::test {

class CuttingProxy {
public:
    enum class Cut {
        None,
        AnswerOfCommit,  // the COMMIT reaches the server, its answer never reaches the client
        Commit,          // the COMMIT never reaches the server
    };

    // Forwards to the cluster listening in clusterDirectory (port 5432).
    explicit CuttingProxy(const QString& clusterDirectory) : m_target(clusterDirectory.toUtf8() + "/.s.PGSQL.5432")
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(m_directory.path().toUtf8() + "/.s.PGSQL.5432");
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 16) != 0 || ::pipe(m_wake) != 0)
            return;
        m_thread = std::thread([this] { run(); });
    }
    ~CuttingProxy()
    {
        if (m_thread.joinable()) {
            m_stopping = true;
            [[maybe_unused]] const ssize_t written = ::write(m_wake[1], "x", 1);
            m_thread.join();
        }
        for (const Pair& pair : m_pairs) {
            ::close(pair.client);
            ::close(pair.server);
        }
        for (int descriptor : {m_listener, m_wake[0], m_wake[1]})
            if (descriptor >= 0)
                ::close(descriptor);
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    bool isListening() const { return m_thread.joinable(); }
    // The host of a connection string through the proxy.
    QString directory() const { return m_directory.path(); }

    // Cuts the connection that sends the next COMMIT; atCut runs (on the
    // proxy's thread) just before the cut, when the server has answered or,
    // for Cut::Commit, instead of sending it the COMMIT.
    void cutAtNextCommit(Cut cut, std::function<void()> atCut = {})
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_cut = cut;
        m_atCut = std::move(atCut);
    }
    bool hasCut() const { return m_done; }

private:
    struct Stream {
        QByteArray pending;    // bytes not yet forwarded: an incomplete message
        bool startup = false;  // the next message has no type byte
    };
    struct Pair {
        int client = -1;
        int server = -1;
        Stream fromClient{{}, true};
        Stream fromServer;
        bool committing = false;  // sent a COMMIT the server answers before the cut
        bool closed = false;
    };

    static sockaddr_un addressOf(const QByteArray& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        return address;
    }

    // The complete messages at the front of a stream, each as its bytes.
    static std::vector<QByteArray> messages(Stream& stream)
    {
        std::vector<QByteArray> found;
        for (;;) {
            const int header = stream.startup ? 4 : 5;
            if (stream.pending.size() < header)
                return found;
            const auto* length = reinterpret_cast<const unsigned char*>(stream.pending.constData() + header - 4);
            const qsizetype size =
                (header - 4) + ((qsizetype(length[0]) << 24) | (length[1] << 16) | (length[2] << 8) | length[3]);
            if (stream.pending.size() < size)
                return found;
            found.push_back(stream.pending.left(size));
            stream.pending.remove(0, size);
            stream.startup = false;
        }
    }

    // A simple query or a statement parsed for the extended protocol, whose text is COMMIT.
    static bool isCommit(const QByteArray& message)
    {
        if (message.startsWith('Q'))
            return qstrcmp(message.constData() + 5, "COMMIT") == 0;
        if (message.startsWith('P')) {
            const qsizetype nameEnd = message.indexOf('\0', 5);
            return nameEnd > 0 && qstrcmp(message.constData() + nameEnd + 1, "COMMIT") == 0;
        }
        return false;
    }

    static bool sendAll(int descriptor, const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t written =
                ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            sent += written;
        }
        return true;
    }

    void accept()
    {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(m_target);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // No server: the client sees its connection closed.
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        Pair pair;
        pair.client = client;
        pair.server = server;
        m_pairs.push_back(pair);
    }

    void cutNow(Pair& pair)
    {
        std::function<void()> atCut;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            atCut = std::exchange(m_atCut, nullptr);
            m_cut = Cut::None;
        }
        if (atCut)
            atCut();
        ::shutdown(pair.client, SHUT_RDWR);
        pair.closed = true;
        m_done = true;
    }

    // False when the pair is finished with.
    bool fromClient(Pair& pair)
    {
        char buffer[65536];
        const ssize_t got = ::recv(pair.client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        pair.fromClient.pending.append(buffer, got);
        for (const QByteArray& message : messages(pair.fromClient)) {
            Cut cut;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                cut = m_cut;
            }
            if (cut != Cut::None && !pair.committing && isCommit(message)) {
                if (cut == Cut::Commit) {
                    cutNow(pair);
                    return false;
                }
                pair.committing = true;
            }
            if (!sendAll(pair.server, message))
                return false;
        }
        return true;
    }

    bool fromServer(Pair& pair)
    {
        char buffer[65536];
        const ssize_t got = ::recv(pair.server, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        pair.fromServer.pending.append(buffer, got);
        for (const QByteArray& message : messages(pair.fromServer)) {
            // ReadyForQuery: the server is done with the COMMIT, and has said so.
            if (pair.committing && message.startsWith('Z')) {
                cutNow(pair);
                return false;
            }
            if (!pair.committing && !sendAll(pair.client, message))
                return false;
        }
        return true;
    }

    void run()
    {
        while (!m_stopping) {
            std::vector<pollfd> watched{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            for (const Pair& pair : m_pairs) {
                watched.push_back({pair.client, POLLIN, 0});
                watched.push_back({pair.server, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), -1) < 0)
                continue;
            if (watched[0].revents & POLLIN)
                accept();
            for (size_t index = 0; index < m_pairs.size() && 2 + 2 * index + 1 < watched.size(); ++index) {
                Pair& pair = m_pairs[index];
                const short client = watched[2 + 2 * index].revents;
                const short server = watched[2 + 2 * index + 1].revents;
                if ((client & (POLLIN | POLLHUP | POLLERR)) && !fromClient(pair))
                    pair.closed = true;
                if (!pair.closed && (server & (POLLIN | POLLHUP | POLLERR)) && !fromServer(pair))
                    pair.closed = true;
            }
            for (auto pair = m_pairs.begin(); pair != m_pairs.end();) {
                if (!pair->closed) {
                    ++pair;
                    continue;
                }
                ::close(pair->client);
                ::close(pair->server);
                pair = m_pairs.erase(pair);
            }
        }
    }

    QTemporaryDir m_directory;
    QByteArray m_target;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::vector<Pair> m_pairs;  // the proxy thread's own, and the destructor's once it has ended
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    Cut m_cut = Cut::None;
    std::function<void()> m_atCut;
};

}  // namespace kvr::test
