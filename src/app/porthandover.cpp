/*
 * Lets running copies of the program hand a serial port over to one another through local sockets.
 * Each TPortHandOver listens on its own socket, named port-<pid>-<n>, in a folder that only this
 * user may enter. AskOthersToRelease connects to every other such socket in turn, sends one
 * request line for a port and counts the positive answers. On the serving side, Accept checks that
 * the peer is this same program under the same user, and Serve reads one line, asks the release_
 * callback, writes the answer and disconnects.
 */
#include "app/porthandover.h"

#include "app/porthandovermessage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace silotherm {

namespace {

constexpr char kSocketPrefix[] = "port-";
constexpr auto kMaxRequestBytes = static_cast<qsizetype>(kMaxHandOverLineBytes);

// The folder exists (or is made), is a real folder of this user, and nobody
// else may enter it: only then do its sockets come from this user's copies.
bool PrivateFolder(const QString& folder, QString& error) {
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is not an error here; the lstat check below decides whether it may be
    // used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("не создана папка %1").arg(folder);
        return false;
    }
    struct stat st {};
    // lstat is used so that a symbolic link to a folder is refused; any group or other permission
    // bit also refuses the folder.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        error = QStringLiteral("папка %1 не принадлежит только этому пользователю").arg(folder);
        return false;
    }
    return true;
}

bool SameFile(const char* a, const char* b) {
    struct stat sa {}, sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The peer runs as this user and is this very program.
bool TrustedPeer(qintptr fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (cred.uid != ::getuid()) return false;
    const QByteArray exe = "/proc/" + QByteArray::number(cred.pid) + "/exe";
    // The peer's executable and this one are compared by the device and inode behind their /proc
    // links, not by path.
    return SameFile(exe.constData(), "/proc/self/exe");
}

// A socket whose copy is gone: its process no longer exists.
bool Orphaned(const QString& name) {
    bool ok = false;
    // The pid is the field after the prefix: "port-1234-2" gives "1234".
    const qint64 pid = name.mid(static_cast<qsizetype>(sizeof kSocketPrefix - 1)).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    // Only ESRCH means there is no such process; a process this user may not signal counts as
    // alive.
    return ok && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

QString TPortHandOver::DefaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return runtime + QStringLiteral("/silotherm");
    return QStringLiteral("/tmp/silotherm-%1").arg(::getuid());
}

TPortHandOver::TPortHandOver(QObject* parent, QString folder)
    : QObject(parent), folder_(folder.isEmpty() ? DefaultFolder() : std::move(folder)) {
    // Counts instances within this process, so two handovers in one process get different socket
    // names.
    static std::atomic<int> instances{0};
    name_ = QLatin1String(kSocketPrefix) + QString::number(::getpid()) + QLatin1Char('-') +
            QString::number(++instances);
    // On failure error_ says why and server_ stays null, so Listening() is false and nothing is
    // served.
    if (!PrivateFolder(folder_, error_)) return;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(SocketPath());  // left by a dead copy that had the same pid
    if (!server_->listen(SocketPath())) {
        error_ = server_->errorString();
        delete server_;
        server_ = nullptr;
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &TPortHandOver::Accept);
}

TPortHandOver::~TPortHandOver() {
    if (server_) server_->close();  // removes the socket file
}

QString TPortHandOver::SocketPath() const { return folder_ + QLatin1Char('/') + name_; }

bool TPortHandOver::Listening() const { return server_ && server_->isListening(); }

void TPortHandOver::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!TrustedPeer(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Serve(socket); });
        // Bytes that arrived before the readyRead connection would raise no new signal, so they
        // are served now.
        if (socket->bytesAvailable() > 0) Serve(socket);
    }
}

void TPortHandOver::Serve(QLocalSocket* socket) {
    // Waits for a whole line; a peer that sends more than the limit without a newline is cut off.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequestBytes);
    const std::optional<int> port = ParseHandOverRequest(std::string_view(line.constData(), static_cast<size_t>(line.size())));
    // With no release_ callback, or with a request that does not parse, the answer is a refusal.
    const bool released = port && release_ && release_(*port);
    socket->write(QByteArray::fromStdString(HandOverAnswer(released)));
    socket->disconnectFromServer();
}

int TPortHandOver::AskOthersToRelease(int port, std::chrono::milliseconds perCopy) {
    QString error;
    // Asks nobody when the folder fails the private-folder check, since its sockets could not then
    // be known to be this user's copies.
    if (!PrivateFolder(folder_, error)) return 0;
    // Sockets are not regular files, so listing them needs QDir::System.
    const QStringList names = QDir(folder_).entryList({QLatin1String(kSocketPrefix) + QLatin1Char('*')},
                                                      QDir::System | QDir::Files, QDir::Name);
    int released = 0;
    const QByteArray request = QByteArray::fromStdString(HandOverRequest(port));
    for (const QString& name : names) {
        if (name == name_) continue;
        const QString path = folder_ + QLatin1Char('/') + name;
        // One deadline covers connecting, writing and reading for this copy, so each copy costs at
        // most perCopy.
        const QDeadlineTimer deadline(perCopy);
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            // A refused socket is removed only when its process no longer exists.
            if (socket.error() == QLocalSocket::ConnectionRefusedError && Orphaned(name)) QFile::remove(path);
            continue;
        }
        socket.write(request);
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) continue;
        // Reads until a whole answer line arrives, the deadline passes or the other side closes.
        while (!socket.canReadLine() && !deadline.hasExpired() &&
               socket.state() == QLocalSocket::ConnectedState)
            socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        if (socket.canReadLine()) {
            const QByteArray answer = socket.readLine(kMaxRequestBytes);
            if (ParseHandOverAnswer(std::string_view(answer.constData(), static_cast<size_t>(answer.size())))) ++released;
        }
        socket.abort();
    }
    return released;
}

}  // namespace silotherm
