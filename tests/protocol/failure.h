// The kind and message of the failure an action raises, as one string, so
// that tables of cases can compare both at once.
#pragma once

#include <functional>
#include <string>

#include "common/errors.h"

namespace ft3test {

inline std::string Failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const silotherm::ENoReply& e) {
        return std::string("ENoReply: ") + e.what();
    } catch (const silotherm::EErrCRC& e) {
        return std::string("EErrCRC: ") + e.what();
    } catch (const silotherm::EDevState& e) {
        return std::string("EDevState: ") + e.what();
    } catch (const silotherm::EPortException& e) {
        return std::string("EPortException: ") + e.what();
    } catch (const silotherm::EShareFT3Exception& e) {
        return std::string("EShareFT3Exception: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

}  // namespace ft3test
