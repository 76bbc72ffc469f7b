// The fades and the loudness of a ring, in doubles, rounded once at the end.
#include "belldb/ringtone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace belldb {
namespace {

// A fade's length in samples, within the sound.
std::size_t FadeLength(double seconds, std::uint32_t rate, std::size_t count) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  const double samples = std::round(seconds * rate);
  return samples >= static_cast<double>(count)
             ? count
             : static_cast<std::size_t>(samples);
}

}  // namespace

std::vector<std::int16_t> PrepareRingtone(std::span<const float> mono,
                                          std::uint32_t rate,
                                          double fade_in_seconds,
                                          double fade_out_seconds) {
  const std::size_t count = mono.size();
  const std::size_t fade_in = FadeLength(fade_in_seconds, rate, count);
  const std::size_t fade_out = FadeLength(fade_out_seconds, rate, count);
  // The fades rise from 0 at the first sample and fall to 0 at the last.
  const auto faded = [&](std::size_t i) {
    double value = std::isfinite(mono[i]) ? mono[i] : 0.0;
    if (i < fade_in) value *= static_cast<double>(i) / fade_in;
    if (count - 1 - i < fade_out) {
      value *= static_cast<double>(count - 1 - i) / fade_out;
    }
    return value;
  };
  double peak = 0;
  for (std::size_t i = 0; i < count; ++i) {
    peak = std::max(peak, std::abs(faded(i)));
  }
  std::vector<std::int16_t> samples(count);
  if (peak == 0) return samples;
  const double gain = kRingtonePeak / peak;
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(std::lround(faded(i) * gain));
  }
  return samples;
}

}  // namespace belldb
