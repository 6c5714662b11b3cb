// Handing the serial port over between running copies of the program on one
// machine. A copy that opens its port first asks every other copy to give
// that port up: a copy configured for the same port number closes its port
// (also in the middle of a poll) and answers; the asking copy waits at most
// 50 ms for each answer, then opens its port.
//
// Each copy listens on a local socket "port-<pid>-<n>" in a folder of the user's
// own ($XDG_RUNTIME_DIR/silotherm, else /tmp/silotherm-<uid>), created with
// mode 0700 and used only while it belongs to the user and nobody else may
// enter it. A request is taken only from a peer of the same user whose
// executable is the same file as this program's (the kernel's peer
// credentials and /proc), so no other program and no other user can make a
// copy close its port. Sockets left behind by a copy that died are removed
// by the next copy that finds nobody answering there.
//
// Main thread only: requests are answered from the event loop.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace silotherm {

class TPortHandOver : public QObject {
    Q_OBJECT
public:
    // The folder of the sockets; empty: the default above. Listens at once;
    // a failure is kept in ListenError() and the copy simply cannot be asked.
    explicit TPortHandOver(QObject* parent = nullptr, QString folder = QString());
    ~TPortHandOver() override;

    // Called with the port number another copy asks for; true when this copy
    // gave it up (its configured port is that number).
    void SetReleaseHandler(std::function<bool(int port)> handler) { release_ = std::move(handler); }

    // Asks every other copy to give the port up, waiting at most `perCopy`
    // for each. Returns how many copies answered that they closed it.
    int AskOthersToRelease(int port, std::chrono::milliseconds perCopy = std::chrono::milliseconds(50));

    QString Folder() const { return folder_; }
    QString SocketPath() const;
    bool Listening() const;
    QString ListenError() const { return error_; }

    static QString DefaultFolder();

private:
    void Accept();
    void Serve(QLocalSocket* socket);

    QString folder_;
    QString name_;
    QLocalServer* server_ = nullptr;
    QString error_;
    std::function<bool(int)> release_;
};

}  // namespace silotherm
