// Wall-clock bounds in tests only catch hangs and run-away work; speed itself is measured in
// bench/. A sanitizer build runs several times slower than a release build, and the test runner
// runs many tests at once, so a bound is widened there rather than left to fail on a busy machine.
#pragma once

#include <chrono>

// gcc names a sanitizer build by a macro; clang (before 16) only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORLIN_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORLIN_TESTS_SANITIZED 1
#endif
#endif

inline std::chrono::duration<double> TimeAllowance(double seconds) {
#ifdef QUORLIN_TESTS_SANITIZED
  constexpr double kScale = 5;
#else
  constexpr double kScale = 1;
#endif
  return std::chrono::duration<double>(seconds * kScale);
}

// A sanitizer build's shadow memory and redzones take about three times a release build's peak:
// a memory bound is multiplied by this.
#ifdef QUORLIN_TESTS_SANITIZED
inline constexpr long kSanitizedMemoryScale = 3;
#else
inline constexpr long kSanitizedMemoryScale = 1;
#endif
