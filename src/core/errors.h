#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// A test that ended in failure; what() is the whole message for the user,
// normally beginning "Test failed: ".
class TestFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The URL's authority could not be split off (an unbalanced square bracket).
// Raised before any network traffic; its message carries no "Test failed: ".
class UrlSplitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The caller asked the test to stop (the window is closing).
class TestCancelled : public std::runtime_error {
public:
    TestCancelled() : std::runtime_error("Test cancelled") {}
};

}  // namespace quorvane
