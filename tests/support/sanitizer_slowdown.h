#pragma once

// How many times slower a sanitized build runs the same work, roughly; a
// guard against a hang widens by it so a slow sanitized run on a busy
// machine does not look like the hang it guards.
#if defined(__SANITIZE_THREAD__)
inline constexpr int SANITIZER_SLOWDOWN = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int SANITIZER_SLOWDOWN = 3;
#else
inline constexpr int SANITIZER_SLOWDOWN = 1;
#endif
