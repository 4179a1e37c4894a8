// The listing's two float forms: exact-value rounding, half away from zero, Inf and NaN.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/listing.h"

namespace {

struct FloatCase {
    float value;
    const char* expected;
};

const float INF = std::numeric_limits<float>::infinity();
const float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();

TEST(ListingFormat, FixedForm) {
    const FloatCase cases[] = {
        {1.5f, "1.5000000000"},
        {-0.5f, "-0.5000000000"},
        {0.1f, "0.1000000015"}, // 0.100000001490116...
        {0.0f, "0.0000000000"},
        {-0.0f, "-0.0000000000"},
        {0.3f, "0.3000000119"},
        {123.456f, "123.4560013000"}, // ten significant digits from the first integer digit
        {0.000123f, "0.0001230000"},  // below 1: ten decimal places, not ten significant digits
        {0.9999999f, "0.9999998808"}, // 0.99999988079...
        {2.5e-10f, "0.0000000002"},   // 2.4999999e-10: rounding a rounded 0.00000000025 would say 3
        {5e-11f, "0.0000000001"},     // 5.00000006e-11 rounds up
        {-5e-11f, "-0.0000000001"},   // away from zero
        {1e-11f, "0.0000000000"},
        {0.00048828125f, "0.0004882813"},         // exact tie at the eleventh decimal: away from zero
        {100000.03125f, "100000.0313000000"},     // exact tie at the tenth digit
        {-100000.03125f, "-100000.0313000000"},   // a tie rounds away from zero when negative too
        {9999998976.0f, "9999998976.0000000000"}, // ten integer digits
        {1e10f, "10000000000.0000000000"},
        {12345678901.0f, "12345678850.0000000000"}, // the float is 12345678848
        {std::numeric_limits<float>::max(), "340282346600000000000000000000000000000.0000000000"},
        {std::numeric_limits<float>::denorm_min(), "0.0000000000"},
        {INF, "Inf"},
        {-INF, "-Inf"},
        {NAN_VALUE, "NaN"},
    };
    for (const FloatCase& c : cases) EXPECT_EQ(formatFixed(c.value), c.expected) << "value " << c.value;
}

TEST(ListingFormat, ScientificForm) {
    const FloatCase cases[] = {
        {1.5f, " 1.500000000E+00"},
        {0.25f, " 2.500000000E-01"},
        {0.0f, " 0.000000000E+00"},
        {-2.0f, "-2.000000000E+00"},
        {0.1f, " 1.000000015E-01"},
        {2.5e-10f, " 2.499999929E-10"},
        {1.9736328125f, " 1.973632813E+00"}, // exact tie: away from zero
        {-1.9736328125f, "-1.973632813E+00"},
        {12345678901.0f, " 1.234567885E+10"},
        {std::numeric_limits<float>::max(), " 3.402823466E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298464E-45"},
        {INF, "             Inf"},
        {-INF, "            -Inf"},
        {NAN_VALUE, "             NaN"},
    };
    for (const FloatCase& c : cases) {
        EXPECT_EQ(formatScientific(c.value), c.expected) << "value " << c.value;
        EXPECT_EQ(formatScientific(c.value).size(), 16u);
    }
}

} // namespace
