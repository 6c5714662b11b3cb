/*
 * Wraps a poll's exchanges so that a failure is classed by asking the port afterwards. On a
 * healthy line the exchange's own error passes through. A lost line closes the port and turns this
 * and every later exchange into ELineGone. The replay mode sends nothing on the port.
 */
#include "polling/pollline.h"

#include <cerrno>
#include <exception>
#include <stdexcept>

#include <poll.h>

#include "protocol/ft3codes.h"
#include "protocol/ft3exchange.h"

namespace silotherm {

bool PortLineGone(const TCommPort& port) {
    const int fd = port.Handle();
    if (fd < 0) return true;
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        // A zero timeout only samples the device's state; EINTR is retried so that a signal is not
        // taken for a lost line.
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

TPollLine::TPollLine(TCommPort* port, bool noCom, std::string replayPath)
    : port_(port), noCom_(noCom), replay_(std::move(replayPath)) {
    if (noCom_) {
        // The archive read-out of the replay mode runs its sample on this never-opened port object
        // instead of the absent port.
        unopened_ = std::make_unique<TCommPort>();
    } else if (!port_) {
        throw std::invalid_argument("TPollLine: a port is needed outside the replay mode");
    }
}

std::string TPollLine::DeviceName() const { return port_ ? port_->DeviceName() : std::string(); }

bool TPollLine::Open(std::string& why) {
    // Nothing is done in the replay mode or when the port is already open.
    if (noCom_ || port_->Enable()) return true;
    port_->SetEnable(true);
    if (port_->Enable()) return true;
    why = "Порт " + port_->DeviceName() + " не открыт: " + port_->Status();
    return false;
}

void TPollLine::ThrowGone() const { throw ELineGone(goneMessage_); }

template <class F>
void TPollLine::Guarded(F&& exchange) {
    // Once the line is lost, no further exchange is attempted in this poll.
    if (gone_) ThrowGone();
    try {
        exchange();
    } catch (const std::exception& e) {
        // A failure on a line that is still there is rethrown unchanged, so callers may retry it.
        if (!PortLineGone(*port_)) throw;
        std::string reason = e.what();
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
        gone_ = true;
        goneMessage_ = "Связь по порту " + port_->DeviceName() + " потеряна, порт закрыт: " + reason;
        // Closed here so that the next poll's Open opens the port again.
        port_->SetEnable(false);
        ThrowGone();
    }
}

void TPollLine::Exchange(ByteBuffer& buffer, uint16_t waitMs) {
    Guarded([&] { ExchangeFT3Wait(*port_, buffer, waitMs); });
}

void TPollLine::ReadArchive(uint16_t first, uint8_t address, std::vector<TArchRecord>& records,
                            uint8_t perRequest) {
    if (noCom_) {
        ReadControllerArchive(*unopened_, first, address, records, perRequest, true);
        return;
    }
    Guarded([&] { ReadControllerArchive(*port_, first, address, records, perRequest); });
}

void TPollLine::Replay(uint16_t channel, ByteBuffer& buffer) {
    // Worded like a missing reply on a live line, naming the local unit address in both places.
    if (!replay_.Find(channel, buffer))
        throw ENoReply("Нет ответа от контроллера с адресом " + std::to_string(kLocalUnitAddress) +
                       " для контроллера с адресом " + std::to_string(kLocalUnitAddress) + "\r");
}

}  // namespace silotherm
