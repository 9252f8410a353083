#pragma once

// How many times slower the sanitized builds (unoptimised, and instrumented)
// run the same work, roughly: near thirty for a large parse. A guard against
// a hang widens by it so a sanitized run on a busy machine does not look like
// the hang it guards; CTest's own time-out still bounds the test.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr int SANITIZER_SLOWDOWN = 10;
#else
inline constexpr int SANITIZER_SLOWDOWN = 1;
#endif
