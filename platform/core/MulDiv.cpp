/*
 * The product is computed in 64 bits and divided with truncation toward zero. The quotient then
 * moves one step away from zero when the dropped remainder is at least half the divisor.
 */
#include "platform/core/MulDiv.h"

#include <limits>

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator)
{
    if (denominator == 0)
        return -1;
    // |number * numerator| <= 2^62 and |remainder| < 2^31, so neither the
    // product nor twice the remainder can overflow 64 bits.
    std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t quotient = product / denominator;
    std::int64_t remainder = product % denominator;
    std::int64_t magnitude = remainder < 0 ? -remainder : remainder;
    std::int64_t divisor = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
    // For 5 * 1 / 2: quotient 2, remainder 1, and 2 * 1 >= 2 gives 3. For -5 * 1 / 2: -2 becomes
    // -3.
    if (2 * magnitude >= divisor)
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    // A result outside 32 bits answers -1, as a zero denominator does.
    if (quotient < std::numeric_limits<std::int32_t>::min() || quotient > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(quotient);
}
