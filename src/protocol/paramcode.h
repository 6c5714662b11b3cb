// The equipment dialog's "current parameter": one code for each field group
// that carries a controller parameter - 300, 301, 302, 303, 304, 332, and
// 3051..3056 for the six temperature-correction channels (305 with the
// channel as sub-index) - or kNoParamCode. The read and write actions follow
// the code of the field that last took the focus.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/rcontrol.h"

namespace silotherm {

inline constexpr int kNoParamCode = -1;

// The codes in the order "Считать все параметры" reads them (and "Записать
// все параметры" writes them).
inline constexpr std::array<int, 12> kAllParamCodes = {332, 300, 301, 302, 303, 304,
                                                       3051, 3052, 3053, 3054, 3055, 3056};

bool IsParamCode(int code);

// The parameter number and sub-index a code reads and writes: 305 with the
// channel for 3051..3056, 332 with `port332` (the port number field), the
// code itself with 0 for the others. Only for IsParamCode codes.
TParamRef ParamRefOfCode(int code, uint8_t port332);

// The name the action captions put after "Cчитать параметр" and "Записать
// параметр", quoted and with the dialog's line breaks ("\n"); empty for
// kNoParamCode and every other code.
std::string ParamCodeName(int code);

}  // namespace silotherm
