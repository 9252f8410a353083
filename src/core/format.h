#pragma once

#include <string>

namespace quorvane {

// Fixed-point text with exactly `decimals` digits after the point, correctly
// rounded from the double's exact binary value (exact ties go to the even
// digit): format_fixed(12.25, 1) == "12.2", format_fixed(0.05, 1) == "0.1".
std::string format_fixed(double value, int decimals);

// Appends the same text to `out`; the allocation-free form for hot paths.
void append_fixed(std::string& out, double value, int decimals);

}  // namespace quorvane
