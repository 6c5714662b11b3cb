/*
 * Connects C callers to the serial port and the FT3 exchange code. An ft3_port owns one TCommPort;
 * ft3_port_open configures and enables it, the exchange functions use it with an ft3_buffer, and
 * ft3_port_close disables and deletes it. Parameters are range-checked on the C side, then turned
 * into the port's line and time-out structures by LineParams and TimeOuts. The input-code and
 * device-state texts are built into a local string and copied out only when building them
 * succeeded.
 */
#include <memory>

#include "ft3share_internal.h"
#include "protocol/ft3exchange.h"
#include "protocol/ft3status.h"
#include "serial/commport.h"

using namespace silotherm;
using namespace silotherm::ft3share;

struct ft3_port {
    TCommPort port;
};

namespace {

// Starting from the main-window defaults keeps any port field that ft3_port_params does not carry;
// only the four line fields are overwritten.
TPortParametrs LineParams(const ft3_port_params& p) {
    TPortParametrs line = TPortParametrs::MainWindowDefaults();
    line.BaudRate = p.baud_rate;
    line.ByteSize = p.byte_size;
    line.Parity = p.parity;
    line.StopBits = p.stop_bits;
    return line;
}

TPortTimeOut TimeOuts(const ft3_port_params& p) {
    // Aggregate initialisation fills the fields in declaration order, so this order must match
    // TPortTimeOut's: interval, read multiplier, read constant, write multiplier, write constant.
    return TPortTimeOut{p.read_interval_timeout, p.read_timeout_multiplier, p.read_timeout_constant,
                        p.write_timeout_multiplier, p.write_timeout_constant};
}

}  // namespace

extern "C" {

void ft3_port_params_default(ft3_port_params* params) {
    if (!params) return;
    const TPortParametrs line = TPortParametrs::MainWindowDefaults();
    const TPortTimeOut t = TPortTimeOut::MainWindowDefaults();
    *params = ft3_port_params{};
    params->baud_rate = line.BaudRate;
    params->byte_size = line.ByteSize;
    params->parity = line.Parity;
    params->stop_bits = line.StopBits;
    params->read_interval_timeout = t.ReadIntervalTimeOut;
    params->read_timeout_multiplier = t.ReadTimeoutMultiplier;
    params->read_timeout_constant = t.ReadTimeoutConstant;
    params->write_timeout_multiplier = t.WriteTimeoutMultiplier;
    params->write_timeout_constant = t.WriteTimeoutConstant;
    params->rs485 = 0;
    params->echo = 0;
    params->rsv_clear = 1;
}

int ft3_port_open(const char* path, const ft3_port_params* params, ft3_port** port) {
    if (!port) return BadArgument("port");
    *port = nullptr;
    if (!path || !*path) return BadArgument("path");
    ft3_port_params p;
    // The defaults are loaded first so a NULL params still gives a complete set; a non-NULL params
    // replaces them all.
    ft3_port_params_default(&p);
    if (params) p = *params;
    // These checks match the header's ranges (byte_size 5..8, parity 0..4, stop_bits 0..2); a bad
    // value fails before any port object exists.
    if (p.byte_size < 5 || p.byte_size > 8) return BadArgument("byte_size");
    if (p.parity > 4) return BadArgument("parity");
    if (p.stop_bits > 2) return BadArgument("stop_bits");
    // handle lives outside Guard so ownership passes to *port only on FT3_OK. On any failure the
    // partly set-up port is destroyed with handle, and *port stays NULL.
    std::unique_ptr<ft3_port> handle;
    const int status = Guard([&] {
        handle = std::make_unique<ft3_port>();
        TCommPort& c = handle->port;
        // The defaults are applied first so each following setter overrides them.
        c.ApplyMainWindowDefaults();
        c.SetParam(LineParams(p));
        c.SetTimeOut(TimeOuts(p));
        c.Setis485(p.rs485 != 0);
        c.SetEcho(p.echo != 0);
        c.SetRsvClear(p.rsv_clear != 0);
        c.SetDevicePath(path);
        // If the port is still not enabled after SetEnable(true), its status is thrown as
        // EPortException, which Guard maps to FT3_EPORT.
        c.SetEnable(true);
        if (!c.Enable()) throw EPortException(c.Status());
    });
    if (status == FT3_OK) *port = handle.release();
    return status;
}

void ft3_port_close(ft3_port* port) {
    if (!port) return;
    try {
        port->port.SetEnable(false);
    } catch (...) {
        // Closing is best effort; the descriptor goes with the handle anyway.
    }
    delete port;
}

int ExchangeFT3(ft3_port* port, ft3_buffer* buffer) {
    if (!port || !buffer) return BadArgument("port/buffer");
    return Guard([&] { silotherm::ExchangeFT3(port->port, buffer->bytes); });
}

int ExchangeFT3Ex(ft3_port* port, ft3_buffer* buffer, uint16_t wait, int64_t (*clock)(void),
                  int64_t* result) {
    if (!port || !buffer || !result) return BadArgument("port/buffer/result");
    return Guard([&] {
        *result = silotherm::ExchangeFT3Ex(port->port, buffer->bytes, wait, clock ? FT3Clock(clock) : FT3Clock());
    });
}

int FindMessageFT3(ft3_port* port, uint8_t address, ft3_buffer* buffer, uint8_t limit) {
    if (!port || !buffer) return BadArgument("port/buffer");
    return Guard([&] { silotherm::FindMessageFT3(port->port, address, buffer->bytes, limit); });
}

int ExtractPackageFT31(ft3_buffer* buffer) {
    if (!buffer) return BadArgument("buffer");
    // The size is checked before Guard, so a buffer past 16-bit positions is refused as FT3_EARG
    // rather than failing during the walk.
    if (Oversized(buffer)) return OversizedBuffer();
    return Guard([&] { silotherm::ExtractPackageFT31(buffer->bytes); });
}

int ExtractPackageFT3(ft3_buffer* buffer) {
    if (!buffer) return BadArgument("buffer");
    if (Oversized(buffer)) return OversizedBuffer();
    return Guard([&] { silotherm::ExtractPackageFT3(buffer->bytes); });
}

int TestInputCod(char* text, size_t capacity, uint8_t code) {
    std::string out;
    // out is filled inside Guard and copied only when no exception occurred; a NULL text is then
    // rejected by CopyText as FT3_EARG after the text has been built.
    const int status = Guard([&] { silotherm::TestInputCod(out, code); });
    return status != FT3_OK ? status : CopyText(out, text, capacity);
}

int TestStateDev(char* text, size_t capacity, uint8_t state) {
    std::string out;
    const int status = Guard([&] { silotherm::TestStateDev(out, state); });
    return status != FT3_OK ? status : CopyText(out, text, capacity);
}

int DecodeDevState(uint8_t state, char* text, size_t capacity) {
    std::string out;
    const int status = Guard([&] { silotherm::DecodeDevState(state, out); });
    return status != FT3_OK ? status : CopyText(out, text, capacity);
}

}
