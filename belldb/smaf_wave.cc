// The first audio track's first wave of SMAF data, found by reading the
// chunks' heads: the file chunk, the tracks in it, the chunks in the track.
#include "belldb/smaf_wave.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "belldb/bytes.h"
#include "belldb/smaf_format.h"

namespace belldb {
namespace {

// A chunk's id and where its body lies, cut where the stretch that holds it
// ends. A size left unwritten runs to the stretch's end.
struct Chunk {
  std::array<std::uint8_t, 4> id;
  std::uint64_t body_at;
  std::uint64_t body_size;
};

std::optional<Chunk> ChunkAt(const ByteSource& data, std::uint64_t at,
                             std::uint64_t end) {
  if (end - at < kSmafChunkHeadSize) return std::nullopt;
  std::array<std::uint8_t, kSmafChunkHeadSize> head;
  if (!data.read(at, head)) return std::nullopt;
  const std::uint32_t size = GetBigEndian32(std::span(head).subspan(4));
  const std::uint64_t left = end - at - kSmafChunkHeadSize;
  const bool unwritten =
      std::find(std::begin(kSmafUnwrittenSizes), std::end(kSmafUnwrittenSizes),
                size) != std::end(kSmafUnwrittenSizes);
  Chunk chunk{{},
              at + kSmafChunkHeadSize,
              unwritten ? left : std::min<std::uint64_t>(size, left)};
  std::copy_n(head.begin(), 4, chunk.id.begin());
  return chunk;
}

// The first chunk from `at` to `end` whose id begins with `prefix`.
std::optional<Chunk> FindChunk(const ByteSource& data, std::uint64_t at,
                               std::uint64_t end, std::string_view prefix) {
  for (;;) {
    const std::optional<Chunk> chunk = ChunkAt(data, at, end);
    if (!chunk) return std::nullopt;
    if (TextOf(chunk->id).starts_with(prefix)) return chunk;
    at = chunk->body_at + chunk->body_size;
  }
}

}  // namespace

std::optional<SmafWave> FindSmafWave(const ByteSource& data) {
  const std::optional<Chunk> file = ChunkAt(data, 0, data.size);
  if (!file || TextOf(file->id) != kSmafFileChunkId) return std::nullopt;
  const std::uint64_t file_end = file->body_at + file->body_size;
  const std::optional<Chunk> track =
      FindChunk(data, file->body_at, file_end, kSmafAudioTrackId);
  if (!track || track->body_size < kSmafAudioHeadSize) return std::nullopt;
  std::array<std::uint8_t, kSmafAudioHeadSize> head;
  if (!data.read(track->body_at, head)) return std::nullopt;
  const std::uint8_t wave_type = head[kSmafWaveTypeAt];
  const bool stereo = wave_type >> 7;
  const std::size_t coding = wave_type >> 4 & 7;
  const std::size_t rate_code = wave_type & 0x0f;
  if (stereo || coding != kSmafAdpcm ||
      rate_code >= std::size(kSmafSampleRates)) {
    return std::nullopt;
  }
  const std::optional<Chunk> wave =
      FindChunk(data, track->body_at + kSmafAudioHeadSize,
                track->body_at + track->body_size, kSmafWaveId);
  if (!wave || wave->body_size == 0) return std::nullopt;
  return SmafWave{kSmafSampleRates[rate_code], wave->body_at, wave->body_size};
}

}  // namespace belldb
