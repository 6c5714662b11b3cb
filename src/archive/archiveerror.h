// Failures of the archive database exchange: a connection that cannot be
// made, a table name refused, a statement the server rejected. The message is
// the operator's (Russian) text.
#pragma once

#include "common/errors.h"

namespace silotherm {

class EArchiveError : public Exception {
public:
    explicit EArchiveError(const std::string& message) : Exception(message) {}
};

}  // namespace silotherm
