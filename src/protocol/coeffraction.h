// The conversion coefficient K of parameter 304 is held by the controller as
// a fraction a / b of two 16-bit numbers. When the operator types K, the
// equipment dialog looks for the fraction that stands for it.
//
// The fraction is defined by a walk: numerators n = 1, 2, ... max, and for
// each the denominators d = 1, 2, ... max; the first pair whose difference
// |K - n / d| (computed in double) is at most kCoefTolerance is taken; when
// no pair comes that close, the first pair with the smallest difference.
// Walked pair by pair that is up to 4·10⁹ divisions for max = 65534: seconds
// on the window's thread. FindCoefFraction gives exactly the pair of that
// walk without walking it (see the .cpp); NaiveCoefFraction is the walk
// itself, for tests and the benchmark.
#pragma once

#include <cstdint>

namespace silotherm {

inline constexpr double kCoefTolerance = 0.00009;
inline constexpr uint32_t kCoefFractionMax = 65534;

struct CoefFraction {
    uint32_t numerator = 1;
    uint32_t denominator = 1;
    bool operator==(const CoefFraction&) const = default;
};

// K as the dialog shows it: a / b, or 2147483647 when b is 0.
double CoefFromFraction(uint32_t a, uint32_t b);

// The pair of the walk over 1..max (max >= 1). Not-a-number K (no difference
// is ever smaller than another) gives 1 / 1, as the walk does.
CoefFraction FindCoefFraction(double k, uint32_t max = kCoefFractionMax);

// The walk, pair by pair: max² steps at most.
CoefFraction NaiveCoefFraction(double k, uint32_t max = kCoefFractionMax);

}  // namespace silotherm
