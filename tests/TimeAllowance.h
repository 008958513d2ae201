// Wall-clock bounds in tests only catch hangs and run-away work; speed itself is measured in
// bench/. A sanitizer build runs several times slower than a release build, and the test runner
// runs many tests at once, so a bound is widened there rather than left to fail on a busy machine.
#pragma once

#include <chrono>

inline std::chrono::duration<double> TimeAllowance(double seconds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr double kScale = 5;
#else
  constexpr double kScale = 1;
#endif
  return std::chrono::duration<double>(seconds * kScale);
}
