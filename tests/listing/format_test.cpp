// The listing's two float forms: exact-value rounding, half away from zero, Inf and NaN.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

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

// The exact decimal value of a finite float's magnitude, found without printf: its integer
// significand doubled or halved digit by digit. Integer digits (at least "0") and fraction digits.
struct ExactDecimal {
    std::string integer, fraction;
};

ExactDecimal exactDecimal(float value) {
    int exponent = 0;
    float significand = std::frexp(std::fabs(value), &exponent);
    std::string digits = std::to_string(static_cast<uint32_t>(std::ldexp(significand, 24)));
    size_t intLength = digits.size(); // digits = integer part followed by fraction digits
    for (exponent -= 24; exponent > 0; --exponent) {
        int carry = 0;
        for (size_t i = digits.size(); i-- > 0;) {
            int d = (digits[i] - '0') * 2 + carry;
            digits[i] = char('0' + d % 10);
            carry = d / 10;
        }
        if (carry) digits.insert(digits.begin(), '1'), ++intLength;
    }
    for (; exponent < 0; ++exponent) {
        int remainder = 0;
        for (char& c : digits) {
            int d = remainder * 10 + (c - '0');
            c = char('0' + d / 2);
            remainder = d % 2;
        }
        if (remainder) digits += '5';
    }
    ExactDecimal exact{digits.substr(0, intLength), digits.substr(intLength)};
    exact.integer.erase(0, std::min(exact.integer.find_first_not_of('0'), exact.integer.size()));
    if (exact.integer.empty()) exact.integer = "0";
    return exact;
}

// Keeps digits[0 .. kept) rounded half away from zero by the digit after them; true on a carry out.
bool roundDigits(std::string& digits, size_t kept) {
    bool up = kept < digits.size() && digits[kept] >= '5';
    digits.resize(kept, '0');
    for (size_t i = kept; up && i-- > 0;) {
        if (digits[i] == '9')
            digits[i] = '0';
        else
            digits[i]++, up = false;
    }
    return up;
}

std::string referenceFixed(float value) {
    ExactDecimal exact = exactDecimal(value);
    std::string digits = exact.integer + exact.fraction + std::string(12, '0');
    size_t intLength = exact.integer.size();
    size_t kept = exact.integer == "0" ? 11 : 10;
    if (roundDigits(digits, kept)) digits.insert(digits.begin(), '1'), ++intLength;
    digits.resize(intLength + 10, '0');
    return (std::signbit(value) ? "-" : "") + digits.substr(0, intLength) + "." + digits.substr(intLength);
}

std::string referenceScientific(float value) {
    ExactDecimal exact = exactDecimal(value);
    std::string all = exact.integer + exact.fraction;
    size_t first = all.find_first_not_of('0');
    int exponent = 0;
    std::string digits = "0";
    if (first != std::string::npos) {
        exponent = static_cast<int>(exact.integer.size()) - 1 - static_cast<int>(first);
        digits = all.substr(first);
    }
    digits += std::string(12, '0');
    if (roundDigits(digits, 10)) digits = "1000000000", ++exponent;
    char text[32];
    std::snprintf(text, sizeof text, "%c%c.%sE%c%02d", std::signbit(value) ? '-' : ' ', digits[0],
                  digits.substr(1).c_str(), exponent < 0 ? '-' : '+', std::abs(exponent));
    return text;
}

// Floats spread over the whole finite range, both signs, against the reference above.
TEST(ListingFormat, BothFormsMatchAnExactReferenceOverTheFloatRange) {
    for (uint64_t bits = 0; bits < 0x7F800000u; bits += 524287) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            uint32_t pattern = static_cast<uint32_t>(bits) | sign;
            float value;
            std::memcpy(&value, &pattern, sizeof value);
            ASSERT_EQ(formatFixed(value), referenceFixed(value)) << std::hex << pattern;
            ASSERT_EQ(formatScientific(value), referenceScientific(value)) << std::hex << pattern;
        }
    }
}

} // namespace
