// Sanitizer builds (gcc names them by a macro, clang by a feature) run several times slower, and
// test runners run them side by side: the bounds of processor time are widened there by
// kSlowBuild, so that they stop the same readings as in a release build.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORLIN_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORLIN_SLOW_BUILD 1
#endif
#endif

#ifdef QUORLIN_SLOW_BUILD
inline constexpr double kSlowBuild = 2.0;
#else
inline constexpr double kSlowBuild = 1.0;
#endif
