/*
 * Mixes tones and noise as floating-point samples and turns the result into a WAV image in memory.
 * AddTone and AddNoise grow the shared buffer with silence when needed, then add to what is there,
 * so sounds may overlap. WavBytes comes last: the sum is clipped only there.
 */
#include "tools/asset_builder/wav.h"

#include <algorithm>
#include <cmath>

namespace assets {
namespace {

void Grow(Samples& s, size_t n) {
  if (s.size() < n) s.resize(n, 0.0);
}

// Rises over 4 ms and falls over the last 6 ms, so a sound starts from zero without a click; at t
// = 0.002 the attack factor is 0.5.
double Envelope(double t, double seconds, double decay) {
  const double attack = std::min(1.0, t / 0.004);
  const double release = std::min(1.0, (seconds - t) / 0.006);
  return attack * release * std::exp(-decay * t);
}

void Put(std::vector<uint8_t>& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void AddTone(Samples& s, double start, double seconds, double f0, double f1, double level, double decay) {
  const size_t first = static_cast<size_t>(start * kRate), n = static_cast<size_t>(seconds * kRate);
  Grow(s, first + n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = f0 + (f1 - f0) * t / seconds;
    // Summing the phase step by step keeps the wave continuous while f changes.
    phase += 2 * M_PI * f / kRate;
    s[first + i] += level * Envelope(t, seconds, decay) * (std::sin(phase) + 0.25 * std::sin(2 * phase));
  }
}

void AddNoise(Samples& s, double start, double seconds, double level, double decay, uint32_t seed) {
  const size_t first = static_cast<size_t>(start * kRate), n = static_cast<size_t>(seconds * kRate);
  Grow(s, first + n);
  uint32_t x = seed * 2654435761u + 1;
  double low = 0;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // The top 24 bits map to -1 up to just below 1.
    const double white = static_cast<double>(x >> 8) / (1u << 23) - 1.0;
    low += 0.35 * (white - low);
    s[first + i] += level * Envelope(static_cast<double>(i) / kRate, seconds, decay) * low;
  }
}

std::vector<uint8_t> WavBytes(const Samples& s) {
  const uint32_t data = static_cast<uint32_t>(s.size() * 2);
  std::vector<uint8_t> b;
  for (char c : {'R', 'I', 'F', 'F'}) b.push_back(static_cast<uint8_t>(c));
  // 36 = 4 (WAVE) + 24 (format chunk) + 8 (data chunk header).
  Put(b, 36 + data, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) b.push_back(static_cast<uint8_t>(c));
  Put(b, 16, 4);
  Put(b, 1, 2);  // PCM
  Put(b, 1, 2);  // mono
  Put(b, kRate, 4);
  Put(b, kRate * 2, 4);
  Put(b, 2, 2);
  Put(b, 16, 2);
  for (char c : {'d', 'a', 't', 'a'}) b.push_back(static_cast<uint8_t>(c));
  Put(b, data, 4);
  for (double v : s) {
    // Full scale is 32767 both ways, so -32768 is not produced.
    const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767);
    Put(b, static_cast<uint32_t>(static_cast<int16_t>(q)) & 0xFFFF, 2);
  }
  return b;
}

}  // namespace assets
