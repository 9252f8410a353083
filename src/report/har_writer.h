#pragma once

// A test as an HTTP Archive (HAR 1.2) log: the document and every resource
// its page loaded, as Chrome's DevTools and HAR viewers open it.

#include <string>

#include "core/records.h"

namespace quorvane {

// The HAR text of a result. A result without a page gives a log of its
// document alone.
std::string har_json(const TestResult& result);

}  // namespace quorvane
