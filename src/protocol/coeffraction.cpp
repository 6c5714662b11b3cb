#include "protocol/coeffraction.h"

#include <cmath>

namespace silotherm {

// Why the walk can be skipped. For a fixed numerator n the signed difference
// s(d) = K - n / d, computed in double, never decreases as d grows: the real
// n / d falls with d, correctly rounded division keeps that order, and the
// rounded subtraction keeps it again. So the denominators of one numerator
// whose difference lies within [-tol, tol] form one run, and the run starts
// at the smallest d with s(d) >= -tol: a binary search over d (17 steps)
// finds it, the same rounded arithmetic deciding as in the walk. Taking the
// first numerator with such a d gives the walk's stopping pair.
//
// When no pair is close enough, the walk keeps the first pair with the
// smallest |s|. For one numerator the smallest |s| sits where s crosses
// zero: at the first d with s(d) >= 0, or just before it (or at the last d
// when s stays negative); a negative value may repeat over several d when K
// is so large that the subtraction rounds n / d away, so its first
// occurrence is searched for too. The first numerator whose best difference
// is strictly below all before it then gives the walk's pair.

namespace {

double Difference(double k, uint32_t n, uint32_t d) { return k - static_cast<double>(n) / static_cast<double>(d); }

// The smallest d in 1..max with s(d) >= v; max + 1 when none.
uint32_t FirstAtLeast(double k, uint32_t n, uint32_t max, double v) {
    uint32_t lo = 1;
    uint32_t hi = max + 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (Difference(k, n, mid) >= v)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

double CoefFromFraction(uint32_t a, uint32_t b) {
    return b == 0 ? 2147483647.0 : static_cast<double>(a) / static_cast<double>(b);
}

CoefFraction FindCoefFraction(double k, uint32_t max) {
    if (max == 0 || std::isnan(k)) return {};
    for (uint32_t n = 1; n <= max; ++n) {
        const uint32_t d = FirstAtLeast(k, n, max, -kCoefTolerance);
        if (d <= max && Difference(k, n, d) <= kCoefTolerance) return {n, d};
    }

    CoefFraction best;
    double bestDiff = 0;
    bool have = false;
    for (uint32_t n = 1; n <= max; ++n) {
        const uint32_t up = FirstAtLeast(k, n, max, 0.0);
        uint32_t d = 0;
        double diff = 0;
        if (up > 1) {
            // The last negative difference, at its first occurrence.
            const double v = Difference(k, n, up - 1);
            d = FirstAtLeast(k, n, max, v);
            diff = std::fabs(v);
        }
        if (up <= max) {
            const double upDiff = std::fabs(Difference(k, n, up));
            if (d == 0 || upDiff < diff) {
                d = up;
                diff = upDiff;
            }
        }
        if (!have || diff < bestDiff) {
            best = {n, d};
            bestDiff = diff;
            have = true;
        }
    }
    return best;
}

CoefFraction NaiveCoefFraction(double k, uint32_t max) {
    CoefFraction best;
    double bestDiff = 0;
    bool have = false;
    for (uint32_t n = 1; n <= max; ++n)
        for (uint32_t d = 1; d <= max; ++d) {
            const double diff = std::fabs(Difference(k, n, d));
            if (!have || diff < bestDiff) {
                best = {n, d};
                bestDiff = diff;
                have = true;
            }
            if (diff <= kCoefTolerance) return {n, d};
        }
    return best;
}

}  // namespace silotherm
