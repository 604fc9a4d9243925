// Timing records for the benchmarks that run the client as a process. With
// MJ_TRACE naming a file, Span appends one line "<what> <start> <end>" to it,
// in microseconds of CLOCK_MONOTONIC; without it nothing is written and On()
// is one test of a flag.
#pragma once

#include <cstdint>

namespace platform::trace {

bool On();
uint64_t NowUs();
// `what` is one word.
void Span(const char* what, uint64_t startUs, uint64_t endUs);

// Reads MJ_TRACE again: for tests, while no other thread traces (the first
// use reads it otherwise).
void Reopen();

}  // namespace platform::trace
