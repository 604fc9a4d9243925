// 16-bit mono PCM: synthesis helpers and the RIFF WAV image.
#pragma once

#include <cstdint>
#include <vector>

namespace assets {

constexpr int kRate = 22050;

using Samples = std::vector<double>;  // -1 .. 1

// Adds a tone from `start` seconds: frequency sweeping from f0 to f1, with a
// short attack and an exponential decay.
void AddTone(Samples& s, double start, double seconds, double f0, double f1, double level, double decay);
// Adds noise (a fixed sequence), shaped the same way.
void AddNoise(Samples& s, double start, double seconds, double level, double decay, uint32_t seed);
std::vector<uint8_t> WavBytes(const Samples& s);

}  // namespace assets
