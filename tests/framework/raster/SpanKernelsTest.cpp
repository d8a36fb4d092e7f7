// The divisions of the vector span loops over their whole domains. The loops
// are compiled here for plain x86-64 (four lanes); the wider copies run the
// same single-precision steps lane by lane.

#include <gtest/gtest.h>

#if defined(__x86_64__)

#include <cstdint>

#define PAX_SPAN_SET kernel_test
#include "framework/raster/SpanKernels.h"

namespace {

using namespace Pax::SoftRaster::vec;

// Every dividend below 2^17 by every coverage 1..256, through the shared
// reciprocal: a whole quotient that the product leaves one short must be put
// right, and no other may move.
TEST(SpanKernels, ReciprocalDivisionIsExactBelowTwoToTheSeventeen)
{
    static_assert(kLanes == 4, "compiled for four lanes");
    for (uint32_t d = 1; d <= 256; ++d) {
        const Divider divide(Splat(d));
        for (uint32_t n = 0; n < (1u << 17); n += 4) {
            alignas(16) uint32_t q[4];
            Store(q, divide(_mm_setr_epi32(int32_t(n), int32_t(n + 1), int32_t(n + 2), int32_t(n + 3))));
            for (uint32_t i = 0; i < 4; ++i)
                if (q[i] != (n + i) / d)
                    FAIL() << (n + i) << " / " << d << " gave " << q[i];
        }
    }
}

// The single-precision division of the untextured composite, dividends below
// 2^24: every coverage with the dividends where a quotient turns whole and
// those just below, and a spread of others.
TEST(SpanKernels, FloatDivisionIsExactBelowTwoToTheTwentyFour)
{
    for (uint32_t d = 1; d <= 256; ++d) {
        auto check = [&](uint32_t n) {
            alignas(16) uint32_t q[4];
            Store(q, Divide(Splat(n), Splat(d)));
            ASSERT_EQ(q[0], n / d) << n << " / " << d;
        };
        for (uint32_t k = (1u << 24) / d; k > 0; k = k * 7 / 8) {
            check(k * d);
            check(k * d - 1);
            if (k * d + d - 1 < (1u << 24))
                check(k * d + d - 1);
        }
        check((1u << 24) - 1);
    }
}

} // namespace

#endif
