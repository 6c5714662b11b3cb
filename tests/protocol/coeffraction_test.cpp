// The fraction a / b behind a typed coefficient K: the quick search must give
// exactly the pair of the pair-by-pair walk.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "protocol/coeffraction.h"

using namespace silotherm;

namespace silotherm {
std::ostream& operator<<(std::ostream& os, const CoefFraction& f) {
    return os << f.numerator << '/' << f.denominator;
}
}  // namespace silotherm

namespace {

TEST(CoefFraction, OperatorExamples) {
    const struct {
        double k;
        CoefFraction expected;
    } cases[] = {
        {0.5, {1, 2}},
        {2.5, {5, 2}},
        {0.123456, {10, 81}},
        {4.4084, {313, 71}},  // the simulator's 44084 / 10000, to within the tolerance
        {1.0, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(FindCoefFraction(c.k), c.expected);
        // The walk stops early on these: it can run at full size here.
        EXPECT_EQ(NaiveCoefFraction(c.k), c.expected);
    }
}

// A zero denominator shows K = 2147483647; leaving the field with it takes the
// largest fraction there is instead of walking 4·10⁹ pairs.
TEST(CoefFraction, ZeroDenominatorAndUnreachableValues) {
    EXPECT_EQ(CoefFromFraction(5, 0), 2147483647.0);
    EXPECT_EQ(CoefFromFraction(1, 4), 0.25);
    EXPECT_EQ(FindCoefFraction(CoefFromFraction(5, 0)), (CoefFraction{65534, 1}));
    EXPECT_EQ(FindCoefFraction(70000.0), (CoefFraction{65534, 1}));
    // Below zero: the smallest fraction.
    EXPECT_EQ(FindCoefFraction(-3.0), (CoefFraction{1, 65534}));
    // 0 lies within the tolerance of 1/65534 ... 1/11112: the first of them.
    EXPECT_EQ(FindCoefFraction(0.0), (CoefFraction{1, 11112}));
}

// Values the walk meets in every way: within the tolerance of a fraction,
// exactly at its edges, between fractions too far apart, below the smallest,
// above the largest, negative, huge, infinite and not a number. Small maxima
// leave gaps wider than the tolerance, so the closest-pair branch runs too.
TEST(CoefFraction, AgreesWithTheWalkOnRandomValues) {
    std::mt19937_64 rng(20240917);
    const double inf = std::numeric_limits<double>::infinity();
    for (const uint32_t max : {1u, 2u, 7u, 40u, 300u}) {
        std::uniform_int_distribution<uint32_t> part(1, max);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<double> ks = {0.0, -0.0, 1e-300, -1e-300, 1e300, -1e300, inf, -inf,
                                  static_cast<double>(max), max + kCoefTolerance, max + 2 * kCoefTolerance};
        for (int i = 0; i < 600; ++i) {
            const double fraction = static_cast<double>(part(rng)) / part(rng);
            switch (i % 6) {
                case 0: ks.push_back(unit(rng) * 5); break;
                case 1: ks.push_back(fraction + (unit(rng) - 0.5) * 4 * kCoefTolerance); break;
                case 2: ks.push_back(fraction + (i % 12 < 6 ? kCoefTolerance : -kCoefTolerance)); break;
                case 3: ks.push_back(unit(rng) / max); break;
                case 4: ks.push_back(max * (1 + unit(rng) * 3)); break;
                case 5: ks.push_back(-unit(rng) * 3); break;
            }
        }
        for (const double k : ks) {
            SCOPED_TRACE(testing::Message() << "max " << max << " K " << k);
            ASSERT_EQ(FindCoefFraction(k, max), NaiveCoefFraction(k, max));
        }
    }
    EXPECT_EQ(FindCoefFraction(std::nan(""), 40), NaiveCoefFraction(std::nan(""), 40));
}

}  // namespace
