// Exception classes of the core. Each carries only a message (UTF-8, Russian
// where the operator sees it); the classes exist so that callers can tell the
// kind of failure apart.
#pragma once

#include <stdexcept>
#include <string>

namespace silotherm {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    const std::string Message() const { return what(); }
};

#define SILOTHERM_EXCEPTION_CLASS(Name)                                      \
    class Name : public Exception {                                          \
    public:                                                                  \
        explicit Name(const std::string& message) : Exception(message) {}    \
    }

// Protocol failures (frames, exchange, controller state).
SILOTHERM_EXCEPTION_CLASS(EShareFT3Exception);
SILOTHERM_EXCEPTION_CLASS(ENoReply);
SILOTHERM_EXCEPTION_CLASS(EErrCRC);
SILOTHERM_EXCEPTION_CLASS(EDevState);
// Serial line failures.
SILOTHERM_EXCEPTION_CLASS(EPortException);
// A date or time that does not exist.
SILOTHERM_EXCEPTION_CLASS(EConvertError);
// File and I/O failures of the core (logs, data files).
SILOTHERM_EXCEPTION_CLASS(EFileError);

#undef SILOTHERM_EXCEPTION_CLASS

}  // namespace silotherm
