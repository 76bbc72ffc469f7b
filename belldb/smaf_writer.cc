// The MMF file of a sound: the file chunk holds the contents info and one
// audio track, whose head, sequence and wave follow, and ends in its CRC.
#include "belldb/smaf_writer.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "belldb/smaf_format.h"

namespace belldb {
namespace {

constexpr std::uint64_t kFixedSize =
    kSmafChunkHeadSize +
    (kSmafChunkHeadSize + std::size(kSmafSoundContentsInfo)) +
    (kSmafChunkHeadSize + kSmafAudioHeadSize) +
    (kSmafChunkHeadSize + kSmafSequenceSize) + kSmafChunkHeadSize +
    kSmafCrcSize;

std::optional<std::uint8_t> RateCode(std::uint32_t rate) {
  const auto found =
      std::find(std::begin(kSmafSampleRates), std::end(kSmafSampleRates), rate);
  if (found == std::end(kSmafSampleRates)) return std::nullopt;
  return static_cast<std::uint8_t>(found - std::begin(kSmafSampleRates));
}

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void PutChunkHead(std::vector<std::uint8_t>& out, std::string_view id,
                  std::uint64_t size) {
  out.insert(out.end(), id.begin(), id.end());
  PutBigEndian32(out, size);
}

void PutTime(std::vector<std::uint8_t>& out, std::uint32_t time) {
  if (time >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(0x80 | ((time >> 7) - 1)));
  }
  out.push_back(static_cast<std::uint8_t>(time & 0x7f));
}

// The finest time base in which the sound's length fits a sequence's time,
// from 4 ms, which players commonly take; the length in it, rounded up that
// the gate holds the whole wave (a sound too long for any is cut there).
struct Timing {
  std::uint8_t time_base;
  std::uint32_t length;
};
Timing TimingOf(std::uint64_t samples, std::uint32_t rate) {
  Timing timing{};
  for (const SmafTimeBase& base : kSmafTimeBases) {
    if (base.milliseconds < 4) continue;
    const std::uint64_t per_unit = std::uint64_t{rate} * base.milliseconds;
    const std::uint64_t units = (samples * 1000 + per_unit - 1) / per_unit;
    timing = {base.code, static_cast<std::uint32_t>(
                             std::min<std::uint64_t>(units, kSmafLongestTime))};
    if (units <= kSmafLongestTime) break;
  }
  return timing;
}

std::uint16_t Crc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xffff;
  for (const std::uint8_t byte : bytes) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(
          crc & 0x8000 ? crc << 1 ^ kSmafCrcPolynomial : crc << 1);
    }
  }
  return static_cast<std::uint16_t>(~crc);
}

}  // namespace

std::uint64_t SmafFileSize(std::uint64_t sample_count, std::uint32_t rate) {
  // The file chunk's size takes 32 bits.
  const std::uint64_t most = std::uint64_t{0xffffffff} + kSmafChunkHeadSize;
  const std::uint64_t wave_size = sample_count / 2 + sample_count % 2;
  if (!RateCode(rate) || wave_size > most - kFixedSize) return 0;
  return kFixedSize + wave_size;
}

std::vector<std::uint8_t> MakeSmafFile(std::span<const std::int16_t> samples,
                                       std::uint32_t rate,
                                       const AdpcmSearch& search) {
  const std::optional<std::uint8_t> rate_code = RateCode(rate);
  const std::uint64_t file_size = SmafFileSize(samples.size(), rate);
  if (!rate_code || file_size == 0) return {};
  const std::uint64_t wave_size = file_size - kFixedSize;
  const Timing timing = TimingOf(samples.size(), rate);

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(file_size));
  PutChunkHead(out, kSmafFileChunkId, file_size - kSmafChunkHeadSize);
  PutChunkHead(out, kSmafContentsInfoId, std::size(kSmafSoundContentsInfo));
  out.insert(out.end(), std::begin(kSmafSoundContentsInfo),
             std::end(kSmafSoundContentsInfo));

  std::string track_id(kSmafAudioTrackId);
  track_id += '\0';
  PutChunkHead(out, track_id,
               kSmafAudioHeadSize + kSmafChunkHeadSize + kSmafSequenceSize +
                   kSmafChunkHeadSize + wave_size);
  // Handy Phone Standard, a stream sequence, mono ADPCM at the rate, 4 bits.
  const std::uint8_t head[kSmafAudioHeadSize] = {
      0x00,
      0x00,
      static_cast<std::uint8_t>(kSmafAdpcm << kSmafCodingShift | *rate_code),
      0x00,
      timing.time_base,
      timing.time_base};
  out.insert(out.end(), std::begin(head), std::end(head));

  PutChunkHead(out, kSmafSequenceId, kSmafSequenceSize);
  const std::size_t sequence_at = out.size();
  out.insert(out.end(), std::begin(kSmafPlayWave), std::end(kSmafPlayWave));
  PutTime(out, timing.length);  // the gate time
  PutTime(out, timing.length);  // the duration to the next event
  out.insert(out.end(), std::begin(kSmafNoOperation),
             std::end(kSmafNoOperation));
  out.resize(sequence_at + kSmafSequenceSize);  // the end of the sequence

  std::string wave_id(kSmafWaveId);
  wave_id += '\1';
  PutChunkHead(out, wave_id, wave_size);
  const std::vector<std::uint8_t> codes = EncodeAdpcm(samples, search);
  out.insert(out.end(), codes.begin(), codes.end());

  const std::uint16_t crc = Crc(out);
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.push_back(static_cast<std::uint8_t>(crc));
  return out;
}

}  // namespace belldb
