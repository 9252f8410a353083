#pragma once

// The phases of a test in which the window can be closed, each held open on
// purpose by a loopback server or port, for the in-process tests and for the
// close harness. The file that includes this also includes
// loopback_only_network.h (its slow lookup holds the lookup phase).

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine_options.h"
#include "support/loopback_only_network.h"
#include "support/http_responses.h"
#include "support/in_process_engine.h"
#include "support/loopback_server.h"
#include "ui/quorvane_app.h"

namespace quorvane::fault_phases {

// A loopback port whose connects neither succeed nor fail: the listener's
// one-place queue is taken by a connection nobody accepts, so the kernel
// drops further handshakes and the connecting side waits for its time-out.
class StalledPort {
public:
    StalledPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("StalledPort: no listener");
        port_ = ntohs(address.sin_port);
        // Fill the queue until a connect no longer completes at once.
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            fillers_.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd entry{fd, POLLOUT, 0};
            if (::poll(&entry, 1, 200) == 0) return;
        }
        throw std::runtime_error("StalledPort: connects do not stall");
    }
    ~StalledPort() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    StalledPort(const StalledPort&) = delete;
    StalledPort& operator=(const StalledPort&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

enum class Phase { lookup, probes, waiting_for_headers, download };

inline const char* phase_name(Phase phase) {
    switch (phase) {
        case Phase::lookup: return "lookup";
        case Phase::probes: return "probes";
        case Phase::waiting_for_headers: return "waiting_for_headers";
        case Phase::download: return "download";
    }
    return "?";
}

inline bool parse_phase(const std::string& name, Phase& phase) {
    for (Phase p : {Phase::lookup, Phase::probes, Phase::waiting_for_headers, Phase::download}) {
        if (name == phase_name(p)) {
            phase = p;
            return true;
        }
    }
    return false;
}

// Everything one phase needs; every time-out is far longer than the tests
// wait, so only closing the window ends the test.
class PhaseSetup {
public:
    explicit PhaseSetup(Phase phase) : phase_(phase) {
        using namespace std::chrono_literals;
        namespace ts = test_support;
        options.probe_port = probes_.port();
        options.probe_timeout = 20s;
        options.request_timeout = 20s;
        switch (phase) {
            case Phase::lookup:
                url = QString::fromLatin1(loopback_only::SLOW_LOOKUP_NAME).prepend(QStringLiteral("http://"));
                break;
            case Phase::probes:
                stalled_ = std::make_unique<StalledPort>();
                options.probe_port = stalled_->port();
                url = QStringLiteral("http://localhost/");
                break;
            case Phase::waiting_for_headers:
                server_ = std::make_unique<ts::LoopbackServer>(ts::never_answer());
                break;
            case Phase::download: {
                ts::Response big;
                big.body = ts::filler(8 * 1024 * 1024);
                server_ = std::make_unique<ts::LoopbackServer>(ts::slow_body(big, 2048, std::chrono::milliseconds(5)));
                break;
            }
        }
        if (server_) {
            options.connect_to = {"localhost:80:127.0.0.1:" + std::to_string(server_->port())};
            url = QStringLiteral("http://localhost/");
        }
    }

    // The running test has reached this phase (and stays in it).
    bool reached(const QuorvaneApp& app) const {
        const QString status = app.parts().status_label->text();
        switch (phase_) {
            case Phase::lookup:
                return status == QStringLiteral("Resolving DNS...") && loopback_only::slow_lookups_started.load() > 0;
            case Phase::probes: return status == QStringLiteral("Measuring latency...");
            case Phase::waiting_for_headers:
                return status == QStringLiteral("Connecting to server...") && server_->accepted_count() > 0;
            case Phase::download: return status.startsWith(QStringLiteral("Downloading: "));
        }
        return false;
    }

    EngineOptions options;
    QString url;

private:
    Phase phase_;
    test_support::AcceptOnlyListener probes_;
    std::unique_ptr<StalledPort> stalled_;
    std::unique_ptr<test_support::LoopbackServer> server_;
};

}  // namespace quorvane::fault_phases
