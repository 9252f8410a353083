#pragma once

// The --json output: one object per tested URL, each on a line of its own.

#include <string>

#include <nlohmann/json.hpp>

#include "cli/outcome.h"
#include "core/records.h"

namespace quorvane::cli {

// Members keep the order they are written in.
using Json = nlohmann::ordered_json;

Json result_json(const TestResult& result);
Json failure_json(const TestFailure& failure);
// A single run gives the result (or failure) object itself; repeated runs the
// object with "runs", "median", "min", "max" and "samples".
Json outcome_json(const UrlOutcome& outcome);

// The object as one line of UTF-8 ending in "\n". Bytes that are not UTF-8
// (a server header can hold anything) become U+FFFD.
std::string json_line(const Json& object);

}  // namespace quorvane::cli
