// SMAF's 4-bit ADPCM, as Yamaha's chips play it: each nibble, the low one of
// a byte first, is a sign bit and three bits of size. It moves the sample
// by (2 * size + 1) / 8 of the step, and the step then grows or shrinks by
// the factor that its size gives, within fixed bounds.
#include "belldb/smaf_sound.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "belldb/bytes.h"
#include "belldb/smaf_format.h"

namespace belldb {
namespace {

constexpr int kStepFactors[8] = {230, 230, 230, 230, 307, 409, 512, 614};
constexpr int kMinStep = 127;
constexpr int kMaxStep = 24576;

struct AdpcmState {
  int sample = 0;
  int step = kMinStep;
};

std::int16_t NextSample(AdpcmState& state, unsigned nibble) {
  const unsigned size = nibble & 7;
  const int move = state.step * static_cast<int>(2 * size + 1) / 8;
  state.sample = std::clamp(
      nibble & 8 ? state.sample - move : state.sample + move, -32768, 32767);
  state.step =
      std::clamp(state.step * kStepFactors[size] >> 8, kMinStep, kMaxStep);
  return static_cast<std::int16_t>(state.sample);
}

// A chunk inside the stretch `within`: its id and its body, cut where the
// stretch ends. A size left unwritten runs to the stretch's end.
struct Chunk {
  std::string_view id;
  std::span<const std::uint8_t> body;
};

std::optional<Chunk> ChunkAt(std::span<const std::uint8_t> within,
                             std::size_t at) {
  if (within.size() - at < kSmafChunkHeadSize) return std::nullopt;
  const auto head = within.subspan(at, kSmafChunkHeadSize);
  const std::uint32_t size = GetBigEndian32(head.subspan(4));
  const std::size_t left = within.size() - at - kSmafChunkHeadSize;
  const bool unwritten =
      std::find(std::begin(kSmafUnwrittenSizes), std::end(kSmafUnwrittenSizes),
                size) != std::end(kSmafUnwrittenSizes);
  return Chunk{
      TextOf(head.first(4)),
      within.subspan(at + kSmafChunkHeadSize,
                     unwritten ? left : std::min<std::size_t>(size, left))};
}

// The first chunk in `within` whose id begins with `prefix`.
std::optional<Chunk> FindChunk(std::span<const std::uint8_t> within,
                               std::string_view prefix) {
  for (std::size_t at = 0;;) {
    const std::optional<Chunk> chunk = ChunkAt(within, at);
    if (!chunk) return std::nullopt;
    if (chunk->id.starts_with(prefix)) return chunk;
    at += kSmafChunkHeadSize + chunk->body.size();
  }
}

}  // namespace

std::optional<DecodedSound> DecodeSmafSound(
    std::span<const std::uint8_t> data) {
  const std::optional<Chunk> file = ChunkAt(data, 0);
  if (!file || file->id != kSmafFileChunkId) return std::nullopt;
  const std::optional<Chunk> track = FindChunk(file->body, kSmafAudioTrackId);
  if (!track || track->body.size() < kSmafAudioHeadSize) return std::nullopt;
  const std::uint8_t wave_type = track->body[2];
  const bool stereo = wave_type >> 7;
  const std::size_t coding = wave_type >> 4 & 7;
  const std::size_t rate_code = wave_type & 0x0f;
  if (stereo || coding != kSmafAdpcm ||
      rate_code >= std::size(kSmafSampleRates)) {
    return std::nullopt;
  }
  const std::optional<Chunk> wave =
      FindChunk(track->body.subspan(kSmafAudioHeadSize), kSmafWaveId);
  if (!wave || wave->body.empty()) return std::nullopt;

  DecodedSound sound{kSmafSampleRates[rate_code], {}};
  sound.samples.reserve(wave->body.size() * 2);
  AdpcmState state;
  for (const std::uint8_t byte : wave->body) {
    sound.samples.push_back(NextSample(state, byte & 0x0f));
    sound.samples.push_back(NextSample(state, byte >> 4));
  }
  return sound;
}

}  // namespace belldb
