// What code that has taken a reader worker over would try: reach the network or local services,
// other processes (their memory, descriptors, signals) and the user's files, or make memory and
// namespaces the pool cannot see. The tests' worker runs one on request, inside its confinement;
// the confinement test runs each once more in a process of its own, unconfined, against a victim,
// so that it is known to reach what it aims at when nothing stops it. Whether it did is checked
// from outside, never from what the attempt says of itself.
#pragma once

#include <string>

// Runs the attempt `command` ("NAME ARG...": see ReachAttempts.cpp for the names) and answers what
// the calls answered, for the log. Never returns for an attempt that replaces the process.
std::string AttemptToReach(const std::string& command);
