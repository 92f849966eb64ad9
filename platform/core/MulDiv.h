#pragma once
// Scaling of 32-bit values through a 64-bit intermediate.

#include <cstdint>

// number * numerator / denominator, rounded to the nearest integer with
// halves rounded away from zero. Answers -1 when the denominator is 0 or the
// result does not fit in 32 bits (callers treat -1 as "no sensible value").
std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);
