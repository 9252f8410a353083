#pragma once

// What the benchmarks print their figures with: medians, fixed decimals, the
// machine and the date, and each one's block in bench/RESULTS.md.

#include <string>
#include <vector>

namespace quorvane::bench {

// NaN values (a figure a client could not give) are left out; NaN when none is left.
double median(std::vector<double> values);
std::string fixed(double value, int decimals);
std::string verdict(bool met);

// "8 cores (model), 23.5 GiB memory, Linux release"
std::string machine_text();
// Now, in UTC, to the minute.
std::string date_text();

// Puts `block`, which starts with `begin_marker` and ends with `end_marker`,
// in place of the file's block between the same markers, or at its end under
// `heading` when it has none yet. The rest of the file is kept as it is.
bool write_marked_block(const std::string& path, const std::string& begin_marker, const std::string& end_marker,
                        const std::string& heading, const std::string& block);

}  // namespace quorvane::bench
