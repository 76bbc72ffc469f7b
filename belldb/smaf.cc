// SMAF, as far as the listing looks. A file chunk, "MMMD" and the 32-bit
// big-endian size of what follows, holds a run of chunks, each a four-byte
// id, a 32-bit big-endian size and its data, and may end in a two-byte CRC.
// The contents info chunk CNTI comes first. A score track (MTR n) and an
// audio track (ATR n) each begin with a head of their own and hold chunks of
// the same form: the sequence that plays the track, setup data, and for an
// audio track its waves (Awa n).
#include "belldb/smaf.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "belldb/bytes.h"
#include "belldb/text.h"

namespace belldb {
namespace {

constexpr std::string_view kFileChunkId = "MMMD";
constexpr std::size_t kChunkHeadSize = 8;
constexpr std::size_t kCrcSize = 2;
constexpr std::size_t kShownChunks = 16;
// A writer that cannot go back to fill its sizes in leaves them so.
constexpr std::uint32_t kUnwrittenSizes[] = {0, 0xffffffff};

// Contents info, optional data and the master track go by their ids; score,
// audio and graphics tracks by three letters and a track number byte.
constexpr std::string_view kContentsInfoId = "CNTI";
constexpr std::string_view kNamedChunkIds[] = {kContentsInfoId, "OPDA", "MSTR"};
constexpr std::string_view kScoreTrackId = "MTR";
constexpr std::string_view kAudioTrackId = "ATR";
constexpr std::string_view kTrackIds[] = {kScoreTrackId, kAudioTrackId, "GTR"};

// An audio track's head: format type, sequence type, the wave's type (bit 7
// stereo, bits 4-6 its coding, bits 0-3 its rate), its sample width code,
// and the time bases of durations and gate times.
constexpr std::size_t kAudioHeadSize = 6;
constexpr std::uint32_t kSampleRates[] = {4000, 8000, 11025, 22050, 44100};
constexpr std::string_view kWaveCodings[] = {"PCM", "ADPCM", "TwinVQ", "MP3"};
constexpr std::uint32_t kSampleBits[] = {4, 8, 12, 16};
// Only the sizes of PCM and ADPCM tell the sound's length.
constexpr std::size_t kUncompressedCodings = 2;

// A score track's head: format type, sequence type, the two time bases,
// then the channels' status, whose size the format type gives.
struct ScoreFormat {
  std::string_view name;
  std::size_t head_size;
};
constexpr ScoreFormat kScoreFormats[] = {
    {"Handy Phone Standard", 4 + 2},
    {"compressed Mobile Standard", 4 + 16},
    {"Mobile Standard", 4 + 16},
};

// The chunks that a track may hold, the one that plays it first: its
// sequence, setup data, and waves (numbered like tracks) or a stream of them.
constexpr std::string_view kAudioTrackChunkIds[] = {"Atsq", "AspI", "Atsu"};
constexpr std::string_view kWaveId = "Awa";
constexpr std::string_view kWaveStreamId = "Mtsp";
constexpr std::string_view kScoreTrackChunkIds[] = {"Mtsq", "MspI", "Mtsu",
                                                    kWaveStreamId};

using ChunkId = std::array<std::uint8_t, 4>;

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool StartsWith(const ChunkId& id, std::string_view prefix) {
  return AsText(id).starts_with(prefix);
}

bool IsOneOf(const ChunkId& id, std::span<const std::string_view> ids) {
  return std::ranges::find(ids, AsText(id)) != ids.end();
}

bool IsTrack(const ChunkId& id) {
  return std::ranges::any_of(kTrackIds, [&id](std::string_view track) {
    return StartsWith(id, track);
  });
}

// The chunks that hold others or a wave: those whose sizes a writer fills
// in last.
bool IsContainer(const ChunkId& id) {
  return IsTrack(id) || StartsWith(id, kWaveId) || AsText(id) == kWaveStreamId;
}

// "CNTI", "ATR 0", "Awa 1", or an id that SMAF does not define in quotes.
std::string ChunkName(const ChunkId& id) {
  const auto numbered = [&id](std::string_view prefix) {
    return std::string(prefix) + " " + std::to_string(id[3]);
  };
  for (const std::string_view track : kTrackIds) {
    if (StartsWith(id, track)) return numbered(track);
  }
  if (StartsWith(id, kWaveId)) return numbered(kWaveId);
  return IsOneOf(id, kNamedChunkIds) || IsOneOf(id, kAudioTrackChunkIds) ||
                 IsOneOf(id, kScoreTrackChunkIds)
             ? std::string(AsText(id))
             : QuoteText(AsText(id));
}

bool IsPrintable(const ChunkId& id) {
  return std::ranges::all_of(
      id, [](std::uint8_t c) { return c >= 0x20 && c < 0x7f; });
}

// "a, b, c", or with `last` before the last item: "a, b and c".
std::string Joined(const std::vector<std::string>& items,
                   std::string_view last = ", ") {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last : ", ";
    text += items[i];
  }
  return text;
}

// "1 byte at the end of ATR 0 is", "3 bytes ... are".
std::string BytesAtTheEnd(std::uint64_t count, const std::string& of) {
  return Counted(count, "byte") + " at the end of " + of +
         (count == 1 ? " is" : " are") + " no chunk";
}

// "1.024 s", rounded to the millisecond.
std::string Seconds(std::uint64_t samples, std::uint32_t rate) {
  const std::uint64_t ms = (samples * 1000 + rate / 2) / rate;
  const std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
  return std::to_string(ms / 1000) + "." + fraction + " s";
}

// A chunk within the stretch that holds it: where its body begins, where
// its size says it ends, and where it ends within the data.
struct Chunk {
  ChunkId id;
  std::string name;
  std::uint64_t body_at;
  std::uint64_t declared_end;
  std::uint64_t end;

  std::uint64_t DeclaredSize() const { return declared_end - body_at; }
  std::uint64_t Size() const { return end - body_at; }
  bool IsCut() const { return end < declared_end; }
};

// The look so far: the first fault in words, and how many there are.
struct Look {
  const ByteSource& data;
  bool unwritten = false;  // the sizes were never filled in
  bool unreadable = false;
  std::string first_fault = {};
  std::size_t faults = 0;

  void Fault(std::string fault) {
    if (faults++ == 0) first_fault = std::move(fault);
  }

  bool Read(std::uint64_t at, std::span<std::uint8_t> into) {
    unreadable = unreadable || !data.read(at, into);
    return !unreadable;
  }

  // The chunk whose head is at `at`, inside a stretch that ends at
  // `declared_end` by its size and at `data_end` in the data.
  std::optional<Chunk> Head(std::uint64_t at, std::uint64_t declared_end,
                            std::uint64_t data_end) {
    std::array<std::uint8_t, kChunkHeadSize> head;
    if (!Read(at, head)) return std::nullopt;
    Chunk chunk;
    std::copy_n(head.begin(), chunk.id.size(), chunk.id.begin());
    chunk.name = ChunkName(chunk.id);
    chunk.body_at = at + kChunkHeadSize;
    const std::uint32_t size = GetBigEndian32(std::span(head).subspan(4));
    // A container whose size was never written runs to the end of its own.
    chunk.declared_end = unwritten && IsContainer(chunk.id) &&
                                 std::ranges::count(kUnwrittenSizes, size) > 0
                             ? declared_end
                             : chunk.body_at + size;
    chunk.end = std::min(chunk.declared_end, data_end);
    return chunk;
  }
};

// The chunks that a kind of track may hold, and the one that plays it.
struct TrackKind {
  std::span<const std::string_view> chunk_ids;
  std::string_view sequence_id;
  bool has_waves;
};
constexpr TrackKind kAudioTrack{kAudioTrackChunkIds, kAudioTrackChunkIds[0],
                                true};
constexpr TrackKind kScoreTrack{kScoreTrackChunkIds, kScoreTrackChunkIds[0],
                                false};

struct TrackContents {
  std::size_t waves = 0;
  std::uint64_t wave_bytes = 0;
};

// Walks the chunks of `track` from `at`, after its head. Data cut short
// inside the track have been told of already.
TrackContents LookIntoTrack(Look& look, const Chunk& track, std::uint64_t at,
                            const TrackKind& kind) {
  TrackContents contents;
  bool has_sequence = false;
  while (at < track.end && !look.unreadable) {
    if (track.end - at < kChunkHeadSize) {
      if (!track.IsCut()) look.Fault(BytesAtTheEnd(track.end - at, track.name));
      break;
    }
    const std::optional<Chunk> chunk =
        look.Head(at, track.declared_end, track.end);
    if (!chunk) break;
    const bool wave = kind.has_waves && StartsWith(chunk->id, kWaveId);
    if (!wave && !IsOneOf(chunk->id, kind.chunk_ids)) {
      look.Fault(track.name + " holds " + chunk->name +
                 ", which is no chunk of its kind");
    }
    if (chunk->declared_end > track.declared_end) {
      look.Fault(chunk->name + " declares " +
                 Counted(chunk->DeclaredSize(), "byte") + " and " +
                 CountedVerb(track.declared_end - chunk->body_at, "remain") +
                 " in " + track.name);
    }
    has_sequence |= AsText(chunk->id) == kind.sequence_id;
    if (wave) {
      ++contents.waves;
      contents.wave_bytes += chunk->Size();
      if (chunk->DeclaredSize() == 0) {
        look.Fault(chunk->name + " of " + track.name + " is empty");
      }
    }
    at = chunk->end;
  }
  if (!has_sequence && !track.IsCut()) {
    look.Fault(track.name + " has no sequence (" +
               std::string(kind.sequence_id) + ")");
  }
  if (kind.has_waves && contents.waves == 0 && !track.IsCut()) {
    look.Fault(track.name + " has no wave data (" + std::string(kWaveId) + ")");
  }
  return contents;
}

// False, with the fault told, when `track` holds fewer than `size` bytes
// for its head.
bool HasHead(Look& look, const Chunk& track, std::size_t size) {
  if (track.Size() >= size) return true;
  if (!track.IsCut()) {
    look.Fault(track.name + " is too short for its head: it holds " +
               std::to_string(track.Size()) + " of its " +
               Counted(size, "byte"));
  }
  return false;
}

// Of an audio track, its sound: "8000 Hz, mono, 4-bit ADPCM, 1.024 s".
std::string LookIntoAudioTrack(Look& look, const Chunk& track) {
  std::array<std::uint8_t, kAudioHeadSize> head;
  if (!HasHead(look, track, head.size()) || !look.Read(track.body_at, head)) {
    return "";
  }
  const std::uint8_t wave_type = head[2];
  const std::uint32_t channels = wave_type >> 7 ? 2 : 1;
  const std::size_t coding = wave_type >> 4 & 7;
  const std::size_t rate_code = wave_type & 0x0f;
  const std::size_t bits_code = head[3];
  const bool known_rate = rate_code < std::size(kSampleRates);
  const bool known_bits = bits_code < std::size(kSampleBits);
  const bool known_coding = coding < std::size(kWaveCodings);
  const auto undefined = [&look, &track](std::string_view what,
                                         std::size_t code) {
    look.Fault(track.name + "'s " + std::string(what) + " is " +
               std::to_string(code) + ", which SMAF does not define");
  };
  if (!known_rate) undefined("sample rate code", rate_code);
  if (!known_bits) undefined("sample width code", bits_code);
  if (!known_coding) undefined("wave coding", coding);

  const TrackContents contents =
      LookIntoTrack(look, track, track.body_at + head.size(), kAudioTrack);
  std::vector<std::string> form;
  if (known_rate) {
    form.push_back(std::to_string(kSampleRates[rate_code]) + " Hz");
  }
  form.push_back(channels == 2 ? "stereo" : "mono");
  const bool uncompressed = known_coding && coding < kUncompressedCodings;
  if (known_coding) {
    form.push_back((uncompressed && known_bits
                        ? std::to_string(kSampleBits[bits_code]) + "-bit "
                        : "") +
                   std::string(kWaveCodings[coding]));
  }
  if (known_rate && known_bits && uncompressed && contents.waves > 0) {
    const std::uint64_t samples =
        contents.wave_bytes * 8 / (kSampleBits[bits_code] * channels);
    form.push_back(Seconds(samples, kSampleRates[rate_code]));
  }
  return Joined(form);
}

// Of a score track, its form: "score in Mobile Standard".
std::string LookIntoScoreTrack(Look& look, const Chunk& track) {
  std::array<std::uint8_t, 1> format_type;
  if (!HasHead(look, track, format_type.size()) ||
      !look.Read(track.body_at, format_type)) {
    return "score";
  }
  if (format_type[0] >= std::size(kScoreFormats)) {
    look.Fault(track.name + "'s format type is " +
               std::to_string(format_type[0]) + ", which SMAF does not define");
    return "score";
  }
  const ScoreFormat& format = kScoreFormats[format_type[0]];
  if (HasHead(look, track, format.head_size)) {
    LookIntoTrack(look, track, track.body_at + format.head_size, kScoreTrack);
  }
  return "score in " + std::string(format.name);
}

// A chunk of the file chunk: its name for the list, with the form of a
// track, and its faults told.
std::string LookAtChunk(Look& look, const Chunk& chunk, std::size_t number,
                        std::uint64_t file_end) {
  const bool named = IsOneOf(chunk.id, kNamedChunkIds);
  if (number == 1 && AsText(chunk.id) != kContentsInfoId) {
    look.Fault("its first chunk is " + chunk.name + ", not CNTI");
  } else if (number > 1 && AsText(chunk.id) == kContentsInfoId) {
    look.Fault("CNTI comes again as chunk " + std::to_string(number));
  } else if (!named && !IsTrack(chunk.id)) {
    look.Fault(chunk.name + " is no chunk of SMAF");
  }
  // Data that end inside a chunk that the file chunk holds are cut short;
  // a chunk may also declare more than the file chunk holds.
  if (chunk.IsCut() && file_end >= chunk.declared_end) {
    look.Fault("it is cut short: " + chunk.name + " has " +
               std::to_string(chunk.Size()) + " of its " +
               Counted(chunk.DeclaredSize(), "byte"));
  } else if (chunk.IsCut()) {
    look.Fault(chunk.name + " declares " +
               Counted(chunk.DeclaredSize(), "byte") + " and " +
               CountedVerb(chunk.Size(), "follow"));
  }
  std::string form;
  if (StartsWith(chunk.id, kScoreTrackId)) {
    form = LookIntoScoreTrack(look, chunk);
  } else if (StartsWith(chunk.id, kAudioTrackId)) {
    form = LookIntoAudioTrack(look, chunk);
  }
  return form.empty() ? chunk.name : chunk.name + " (" + form + ")";
}

}  // namespace

std::string DescribeSmaf(const ByteSource& data) {
  if (data.size < kChunkHeadSize) {
    return "not SMAF: too short (" + Counted(data.size, "byte") + ")";
  }
  std::array<std::uint8_t, kChunkHeadSize> head;
  if (!data.read(0, head)) return "";
  const std::string_view magic = AsText(std::span(head).first(4));
  if (magic != kFileChunkId) return "not SMAF: it begins " + QuoteText(magic);
  const std::uint32_t declared = GetBigEndian32(std::span(head).subspan(4));
  const std::uint64_t follow = data.size - kChunkHeadSize;

  Look look{.data = data};
  look.unwritten =
      std::ranges::count(kUnwrittenSizes, declared) > 0 && follow > 0;
  // Where the file chunk ends by its size, and where its bytes stop.
  const std::uint64_t file_end =
      look.unwritten ? data.size : kChunkHeadSize + std::uint64_t{declared};
  const std::uint64_t end = std::min(file_end, data.size);
  std::vector<std::string> items;
  std::size_t count = 0;
  std::size_t tracks = 0;
  bool cut = false;
  bool crc = false;
  for (std::uint64_t at = kChunkHeadSize; at < end && !look.unreadable;) {
    if (file_end - at == kCrcSize && end - at == kCrcSize) {
      crc = true;
      break;
    }
    if (end - at < kChunkHeadSize) {
      cut = file_end > data.size;
      look.Fault(cut ? "it is cut short: the head of chunk " +
                           std::to_string(count + 1) + " has " +
                           std::to_string(end - at) + " of its " +
                           Counted(kChunkHeadSize, "byte")
                     : BytesAtTheEnd(end - at, "the file chunk"));
      break;
    }
    const std::optional<Chunk> chunk = look.Head(at, file_end, data.size);
    if (!chunk) break;
    if (++count == 1 && !IsOneOf(chunk->id, kNamedChunkIds) &&
        !IsTrack(chunk->id) && !IsPrintable(chunk->id)) {
      return "not SMAF: its first chunk's id, " + QuoteText(AsText(chunk->id)) +
             ", is none of SMAF's";
    }
    cut = cut || (chunk->IsCut() && file_end >= chunk->declared_end);
    if (StartsWith(chunk->id, kScoreTrackId) ||
        StartsWith(chunk->id, kAudioTrackId)) {
      ++tracks;
    }
    // Only the chunks shown are kept: data may hold millions.
    std::string item = LookAtChunk(look, *chunk, count, file_end);
    if (count <= kShownChunks) items.push_back(std::move(item));
    at = chunk->end;
  }
  if (look.unreadable) return "";
  if (count > kShownChunks) {
    items.push_back(Counted(count - kShownChunks, "more chunk"));
  }
  if (crc) items.push_back("a CRC");
  if (tracks == 0 && !cut) {
    look.Fault("it holds no score or audio track");
  }
  // The file chunk's size is the first thing read, so it is told first.
  if (look.unwritten) {
    look.first_fault = "its sizes were never written";
    ++look.faults;
  } else if (!cut && declared != follow) {
    look.first_fault = "it declares " + Counted(declared, "byte") + " and " +
                       CountedVerb(follow, "follow");
    ++look.faults;
  }
  std::string text = items.empty() ? "SMAF with no chunks"
                                   : "SMAF with " + Joined(items, " and ");
  if (look.faults == 0) return text;
  text += ", but " + look.first_fault;
  if (look.faults > 1) {
    text += ", and " + Counted(look.faults - 1, "more fault");
  }
  return text;
}

}  // namespace belldb
