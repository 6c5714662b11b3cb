// The web view and the API on HTTP (or HTTPS): cpp-httplib's parser and
// thread pool, with our own connection loop that bounds what a client may
// send (the header and body size, the time to send them) and the routes of
// the pages and the API. The service and the window both run one.
//
// Threads. Start and Stop on the owner's thread. Requests run on the
// server's pool of threads: they read the SnapshotStore's current snapshot
// and ask the WebAuth; they never touch the plant otherwise and never wait
// for the owner.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "server/websettings.h"

namespace silotherm::web {

class SnapshotStore;
class WebAuth;

struct WebLimits {
    // From the first byte a request may take this long to arrive whole.
    std::chrono::milliseconds requestTime{10000};
    // A kept-alive connection waits this long for its next request.
    std::chrono::milliseconds idleTime{3000};
    // Writing an answer may stall this long before the client is dropped.
    std::chrono::milliseconds writeStall{10000};
    size_t headerBytes = 16 * 1024;  // request line and headers
    size_t bodyBytes = 16 * 1024;    // only the login form has a body
    int threads = 12;
};

class WebServer {
public:
    WebServer(SnapshotStore& store, WebAuth& auth, WebLimits limits = {});
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds the address and port of the settings (port 0: any free port)
    // and serves on a thread of its own. Throws Exception with a message
    // for the operator when the address cannot be bound or the certificate
    // or key does not load.
    void Start(const WebSettings& settings);
    void Stop();
    bool Running() const;
    int Port() const { return port_; }

    class Impl;

private:
    SnapshotStore& store_;
    WebAuth& auth_;
    WebLimits limits_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace silotherm::web
