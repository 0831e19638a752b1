#pragma once
// Number formatting by digit mask.

#include <string_view>

#include "framework/text.h"

namespace fw {

// Formats `value` by a digit mask: "#" and "0" are digit places, "," in the
// whole part groups thousands with ",", "." starts the decimals (each "0"
// after it a fixed digit, each "#" an optional one). The whole part shows at
// least as many digits as it has "0" places, and at least one digit ("#" of
// 0 is "0"). Rounding is half away from zero; a negative value gets a leading
// "-" unless it rounds to zero. Whole numbers up to 2^53 are exact and no
// exponent is ever written. Text before the first and after the last
// placeholder is copied. NaN and infinities give "0".
Text Format(double value, std::string_view mask);

}  // namespace fw
