#pragma once

#include <cstddef>

// The retrieval's working lists (the snapshot's codings, the segments and the
// result) keep their memory from one run to the next: a run over a million
// codings would otherwise fault in and zero some 100 MB of fresh pages before
// the user sees anything, and the next large run of the same project needs
// the same memory again. What a list holds is bounded by the project: the
// largest run takes every coding once. A list larger than the project at hand
// could need (one left from a larger project) is given back.
bool KeepListForNextRun(std::size_t capacity, std::size_t projectCodings);
