// SMAF, as far as the listing looks (its layout is in smaf_format.h). The
// contents info chunk CNTI comes first, then optional data, the score
// tracks (MTR n), the audio tracks (ATR n), the graphics tracks and the
// master track. A score or audio track begins with a head of its own and
// holds chunks of the same form: the sequence that plays the track, setup
// data, and for an audio track its waves (Awa n).
#include "belldb/smaf.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "belldb/bytes.h"
#include "belldb/smaf_format.h"
#include "belldb/text.h"

namespace belldb {
namespace {

constexpr std::size_t kShownChunks = 16;
constexpr std::size_t kWordedFaults = 16;

// The chunks of the file chunk in the order that they come in. Contents
// info (class, type, code type, status, counts, then more), optional data
// and the master track go by their ids; score, audio and graphics tracks
// by three letters and a track number byte.
struct ChunkKind {
  std::string_view id;
  bool numbered;
};
constexpr ChunkKind kFileChunks[] = {
    {"CNTI", false},           {"OPDA", false}, {"MTR", true},
    {kSmafAudioTrackId, true}, {"GTR", true},   {"MSTR", false},
};
constexpr std::size_t kContentsInfo = 0;
constexpr std::size_t kScoreTrack = 2;
constexpr std::size_t kAudioTrack = 3;
constexpr std::size_t kContentsInfoSize = 5;

// The sample widths by an audio track's width code; ADPCM takes code 0.
constexpr std::uint32_t kSampleBits[] = {4, 8, 12, 16};
constexpr std::size_t kPcm = 0;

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

// The chunks that a track holds: its sequence first among them, then setup
// data, and the waves (numbered like tracks) or a stream of them. Before an
// audio track's first wave, a player takes only the sequence and the seek
// and phrase info.
constexpr std::string_view kAudioTrackChunkIds[] = {"Atsq", "AspI", "Atsu"};
constexpr std::size_t kChunksBeforeWaves = 2;
constexpr std::string_view kWaveStreamId = "Mtsp";
constexpr std::string_view kScoreTrackChunkIds[] = {"Mtsq", "MspI", "Mtsu",
                                                    kWaveStreamId};

using ChunkId = std::array<std::uint8_t, 4>;

bool StartsWith(const ChunkId& id, std::string_view prefix) {
  return TextOf(id).starts_with(prefix);
}

// The place of `id` among `ids`, or nothing.
std::optional<std::size_t> Find(const ChunkId& id,
                                std::span<const std::string_view> ids) {
  const auto found = std::find(ids.begin(), ids.end(), TextOf(id));
  if (found == ids.end()) return std::nullopt;
  return found - ids.begin();
}

// The kind of a chunk of the file chunk, as a place in kFileChunks.
std::optional<std::size_t> FileChunkKind(const ChunkId& id) {
  for (std::size_t kind = 0; kind < std::size(kFileChunks); ++kind) {
    const ChunkKind& chunk = kFileChunks[kind];
    if (chunk.numbered ? StartsWith(id, chunk.id) : TextOf(id) == chunk.id) {
      return kind;
    }
  }
  return std::nullopt;
}

bool IsWave(const ChunkId& id) { return StartsWith(id, kSmafWaveId); }

// The chunks that hold others or a wave: those whose sizes a writer fills
// in last.
bool IsContainer(const ChunkId& id) {
  const std::optional<std::size_t> kind = FileChunkKind(id);
  return (kind && kFileChunks[*kind].numbered) || IsWave(id) ||
         TextOf(id) == kWaveStreamId;
}

// "CNTI", "ATR 0", "Awa 1", or an id that SMAF does not define in quotes.
std::string ChunkName(const ChunkId& id) {
  const std::optional<std::size_t> kind = FileChunkKind(id);
  if ((kind && kFileChunks[*kind].numbered) || IsWave(id)) {
    return std::string(TextOf(id).substr(0, 3)) + " " + std::to_string(id[3]);
  }
  return kind || Find(id, kAudioTrackChunkIds) || Find(id, kScoreTrackChunkIds)
             ? std::string(TextOf(id))
             : QuoteText(TextOf(id));
}

bool IsPrintable(const ChunkId& id) {
  return std::all_of(id.begin(), id.end(),
                     [](std::uint8_t c) { return c >= 0x20 && c < 0x7f; });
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

// "1 byte at the end of ATR 0 is no chunk", "3 bytes ... are".
std::string BytesAtTheEnd(std::uint64_t count, const std::string& of) {
  return Counted(count, "byte") + " at the end of " + of +
         (count == 1 ? " is" : " are") + " no chunk";
}

// The length of `samples`, rounded to the millisecond.
std::uint64_t Milliseconds(std::uint64_t samples, std::uint32_t rate) {
  return (samples * 1000 + rate / 2) / rate;
}

// "1.024 s".
std::string Seconds(std::uint64_t ms) { return SecondsOf(ms) + " s"; }

// A chunk within the stretch that holds it: where its body begins, where
// its size says it ends, and where it ends within the data.
struct Chunk {
  ChunkId id;
  std::uint64_t head_at;
  std::uint64_t body_at;
  std::uint64_t declared_end;
  std::uint64_t end;

  std::string Name() const { return ChunkName(id); }
  std::uint64_t DeclaredSize() const { return declared_end - body_at; }
  std::uint64_t Size() const { return end - body_at; }
  bool IsCut() const { return end < declared_end; }
};

// The look so far: the first faults in words, and how many there are. Data
// may hold millions of faults, so only the first few are put in words:
//   if (look.NewFault("code", at)) look.Words() = ...;
struct Look {
  const ByteSource& data;
  bool unwritten = false;  // the sizes were never filled in
  bool cut = false;        // the data end inside a chunk, as told
  bool unreadable = false;
  std::optional<SoundForm> first_sound = {};  // of the first audio track
  std::vector<SmafFault> worded = {};
  std::uint64_t faults = 0;

  // True when the fault, of the class `code` at the byte `at`, is one of
  // those put in words: then Words() takes them.
  bool NewFault(std::string_view code, std::uint64_t at) {
    if (faults++ >= kWordedFaults) return false;
    worded.push_back({code, at, {}});
    return true;
  }
  std::string& Words() { return worded.back().words; }

  // A fault told before all others, though found last.
  void FirstFault(std::string_view code, std::uint64_t at, std::string words) {
    worded.insert(worded.begin(), {code, at, std::move(words)});
    if (worded.size() > kWordedFaults) worded.pop_back();
    ++faults;
  }

  bool Read(std::uint64_t at, std::span<std::uint8_t> into) {
    unreadable = unreadable || !data.read(at, into);
    return !unreadable;
  }

  // The chunk whose head is at `at`, inside a stretch that ends at
  // `declared_end` by its size and at `data_end` in the data.
  std::optional<Chunk> Head(std::uint64_t at, std::uint64_t declared_end,
                            std::uint64_t data_end) {
    std::array<std::uint8_t, kSmafChunkHeadSize> head;
    if (!Read(at, head)) return std::nullopt;
    Chunk chunk;
    std::copy_n(head.begin(), chunk.id.size(), chunk.id.begin());
    chunk.head_at = at;
    chunk.body_at = at + kSmafChunkHeadSize;
    const std::uint32_t size = GetBigEndian32(std::span(head).subspan(4));
    // A container whose size was never written runs to the end of its own.
    chunk.declared_end =
        unwritten && IsContainer(chunk.id) &&
                std::count(std::begin(kSmafUnwrittenSizes),
                           std::end(kSmafUnwrittenSizes), size) > 0
            ? declared_end
            : chunk.body_at + size;
    chunk.end = std::min(chunk.declared_end, data_end);
    return chunk;
  }
};

// What a track may hold.
struct TrackKind {
  std::span<const std::string_view> chunk_ids;  // its sequence's first
  bool has_waves;
};
constexpr TrackKind kAudioTrackKind{kAudioTrackChunkIds, true};
constexpr TrackKind kScoreTrackKind{kScoreTrackChunkIds, false};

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
  std::bitset<256> wave_numbers;
  while (at < track.end && !look.unreadable) {
    if (track.end - at < kSmafChunkHeadSize) {
      if (!track.IsCut() && look.NewFault("trailing_bytes", at)) {
        look.Words() = BytesAtTheEnd(track.end - at, track.Name());
      }
      break;
    }
    const std::optional<Chunk> chunk =
        look.Head(at, track.declared_end, track.end);
    if (!chunk) break;
    const bool wave = kind.has_waves && IsWave(chunk->id);
    const std::optional<std::size_t> known = Find(chunk->id, kind.chunk_ids);
    if (!wave && !known && look.NewFault("unknown_chunk", chunk->head_at)) {
      look.Words() = track.Name() + " holds " + chunk->Name() +
                     ", which is no chunk of its kind";
    }
    if (known && kind.has_waves && contents.waves == 0 &&
        *known >= kChunksBeforeWaves &&
        look.NewFault("chunk_out_of_order", chunk->head_at)) {
      look.Words() = chunk->Name() + " comes before the waves of " +
                     track.Name() + ", where a player may stop";
    }
    if (chunk->declared_end > track.declared_end &&
        look.NewFault("chunk_overruns", chunk->head_at)) {
      look.Words() =
          chunk->Name() + " declares " +
          Counted(chunk->DeclaredSize(), "byte") + " and " +
          CountedVerb(track.declared_end - chunk->body_at, "remain") + " in " +
          track.Name();
    }
    if (known == 0) {
      has_sequence = true;
      if (chunk->DeclaredSize() == 0 &&
          look.NewFault("empty_chunk", chunk->head_at)) {
        look.Words() = chunk->Name() + " of " + track.Name() + " is empty";
      }
    }
    if (wave) {
      ++contents.waves;
      // A player takes the wave as far as its size and the data go.
      contents.wave_bytes +=
          std::min(chunk->declared_end, look.data.size) - chunk->body_at;
      if (chunk->DeclaredSize() == 0 &&
          look.NewFault("empty_chunk", chunk->head_at)) {
        look.Words() = chunk->Name() + " of " + track.Name() + " is empty";
      }
      if (wave_numbers[chunk->id[3]] &&
          look.NewFault("repeated_chunk", chunk->head_at)) {
        look.Words() = chunk->Name() + " comes twice in " + track.Name();
      }
      wave_numbers.set(chunk->id[3]);
    }
    at = chunk->end;
  }
  if (!has_sequence && !track.IsCut() &&
      look.NewFault("no_sequence", track.head_at)) {
    look.Words() = track.Name() + " has no sequence (" +
                   std::string(kind.chunk_ids[0]) + ")";
  }
  if (kind.has_waves && contents.waves == 0 && !track.IsCut() &&
      look.NewFault("no_wave", track.head_at)) {
    look.Words() =
        track.Name() + " has no wave data (" + std::string(kSmafWaveId) + ")";
  }
  return contents;
}

// False, with the fault told, when `chunk` holds fewer than `size` bytes
// for its head.
bool HasHead(Look& look, const Chunk& chunk, std::size_t size) {
  if (chunk.Size() >= size) return true;
  if (!chunk.IsCut() && look.NewFault("short_head", chunk.head_at)) {
    look.Words() = chunk.Name() + " is too short for its head: it holds " +
                   std::to_string(chunk.Size()) + " of its " +
                   Counted(size, "byte");
  }
  return false;
}

// Of an audio track, its sound: "8000 Hz, mono, 4-bit ADPCM, 1.024 s".
std::string LookIntoAudioTrack(Look& look, const Chunk& track) {
  std::array<std::uint8_t, kSmafAudioHeadSize> head;
  if (!HasHead(look, track, head.size()) || !look.Read(track.body_at, head)) {
    return "";
  }
  const std::uint8_t wave_type = head[2];
  const std::uint32_t channels = wave_type >> 7 ? 2 : 1;
  const std::size_t coding = wave_type >> 4 & 7;
  const std::size_t rate_code = wave_type & 0x0f;
  const std::size_t bits_code = head[3];
  const bool known_rate = rate_code < std::size(kSmafSampleRates);
  const bool known_bits = bits_code < std::size(kSampleBits);
  const bool known_coding = coding < std::size(kSmafWaveCodings);
  const auto undefined = [&look, &track](
                             std::string_view fault, std::uint64_t at,
                             std::string_view what, std::size_t code) {
    if (look.NewFault(fault, at)) {
      look.Words() = track.Name() + "'s " + std::string(what) + " is " +
                     std::to_string(code) + ", which SMAF does not define";
    }
  };
  const std::uint64_t wave_type_at = track.body_at + kSmafWaveTypeAt;
  const std::uint64_t width_at = wave_type_at + 1;
  if (!known_rate) {
    undefined("undefined_rate", wave_type_at, "sample rate code", rate_code);
  }
  if (!known_bits) {
    undefined("undefined_width", width_at, "sample width code", bits_code);
  }
  if (!known_coding) {
    undefined("undefined_coding", wave_type_at, "wave coding", coding);
  }
  if (coding == kSmafAdpcm && bits_code != 0 &&
      look.NewFault("adpcm_width", width_at)) {
    look.Words() = track.Name() + "'s sample width code is " +
                   std::to_string(bits_code) +
                   ", where its ADPCM takes 0 (4 bits)";
  }

  const TrackContents contents =
      LookIntoTrack(look, track, track.body_at + head.size(), kAudioTrackKind);
  std::vector<std::string> form;
  SoundForm sound;
  if (known_rate) {
    sound.rate = kSmafSampleRates[rate_code];
    form.push_back(std::to_string(kSmafSampleRates[rate_code]) + " Hz");
  }
  sound.channels = channels;
  form.push_back(channels == 2 ? "stereo" : "mono");
  // Only the sizes of PCM and ADPCM tell the sound's length; 0 for others.
  const std::uint32_t bits = coding == kSmafAdpcm ? kSampleBits[0]
                             : coding == kPcm && known_bits
                                 ? kSampleBits[bits_code]
                                 : 0;
  if (known_coding) {
    sound.coding = kSmafWaveCodings[coding];
    if (bits > 0) sound.bits = bits;
    form.push_back((bits > 0 ? std::to_string(bits) + "-bit " : "") +
                   std::string(kSmafWaveCodings[coding]));
  }
  if (known_rate && bits > 0 && contents.waves > 0) {
    const std::uint64_t samples = contents.wave_bytes * 8 / (bits * channels);
    sound.milliseconds = Milliseconds(samples, *sound.rate);
    form.push_back(Seconds(*sound.milliseconds) +
                   (contents.waves > 1
                        ? " in " + std::to_string(contents.waves) + " waves"
                        : ""));
  }
  if (!look.first_sound) look.first_sound = sound;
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
    if (look.NewFault("undefined_format", track.body_at)) {
      look.Words() = track.Name() + "'s format type is " +
                     std::to_string(format_type[0]) +
                     ", which SMAF does not define";
    }
    return "score";
  }
  const ScoreFormat& format = kScoreFormats[format_type[0]];
  if (HasHead(look, track, format.head_size)) {
    LookIntoTrack(look, track, track.body_at + format.head_size,
                  kScoreTrackKind);
  }
  return "score in " + std::string(format.name);
}

// The chunks of the file chunk seen so far, for the order they come in.
struct FileChunks {
  std::size_t count = 0;
  std::size_t tracks = 0;  // score and audio tracks
  std::optional<std::size_t> last_kind;
  std::string last_name;
  std::array<std::bitset<256>, std::size(kFileChunks)> seen;
};

// A chunk of the file chunk, its faults told. Returns the name for the
// list, with the form of a track.
std::string LookAtChunk(Look& look, const Chunk& chunk, FileChunks& chunks,
                        std::uint64_t file_end) {
  const std::optional<std::size_t> kind = FileChunkKind(chunk.id);
  const std::size_t number = ++chunks.count;
  if (!kind) {
    if (look.NewFault(number == 1 ? "cnti_not_first" : "unknown_chunk",
                      chunk.head_at)) {
      look.Words() = number == 1
                         ? "its first chunk is " + chunk.Name() + ", not CNTI"
                         : chunk.Name() + " is no chunk of SMAF";
    }
  } else {
    // A chunk is told by its id and, for a track, its number.
    const std::size_t instance = kFileChunks[*kind].numbered ? chunk.id[3] : 0;
    if (number == 1 && *kind != kContentsInfo) {
      if (look.NewFault("cnti_not_first", chunk.head_at)) {
        look.Words() = "its first chunk is " + chunk.Name() + ", not CNTI";
      }
    } else if (chunks.seen[*kind][instance]) {
      if (look.NewFault("repeated_chunk", chunk.head_at)) {
        look.Words() =
            chunk.Name() + " comes again as chunk " + std::to_string(number);
      }
    } else if (chunks.last_kind && *kind < *chunks.last_kind &&
               look.NewFault("chunk_out_of_order", chunk.head_at)) {
      look.Words() = chunks.last_name + " comes before " + chunk.Name() +
                     ", where a player may stop";
    }
    chunks.seen[*kind].set(instance);
    if (!chunks.last_kind || *kind > *chunks.last_kind) {
      chunks.last_kind = kind;
      chunks.last_name = chunk.Name();
    }
    if (*kind == kContentsInfo) HasHead(look, chunk, kContentsInfoSize);
  }
  // Data that end inside a chunk that the file chunk holds are cut short;
  // a chunk may also declare more than the file chunk holds.
  if (chunk.IsCut()) {
    const bool cut = file_end >= chunk.declared_end;
    look.cut = look.cut || cut;
    if (look.NewFault(cut ? "cut_short" : "chunk_overruns", chunk.head_at)) {
      look.Words() = cut ? "it is cut short: " + chunk.Name() + " has " +
                               std::to_string(chunk.Size()) + " of its " +
                               Counted(chunk.DeclaredSize(), "byte")
                         : chunk.Name() + " declares " +
                               Counted(chunk.DeclaredSize(), "byte") + " and " +
                               CountedVerb(chunk.Size(), "follow");
    }
  }
  std::string form;
  if (kind == kScoreTrack) {
    ++chunks.tracks;
    form = LookIntoScoreTrack(look, chunk);
  } else if (kind == kAudioTrack) {
    ++chunks.tracks;
    form = LookIntoAudioTrack(look, chunk);
  }
  // Only the chunks shown are named: data may hold millions.
  if (number > kShownChunks) return "";
  return form.empty() ? chunk.Name() : chunk.Name() + " (" + form + ")";
}

}  // namespace

std::string DescribeSmaf(const ByteSource& data, SoundForm* sound) {
  if (sound != nullptr) *sound = SoundForm{};
  if (data.size < kSmafChunkHeadSize) {
    return "not SMAF: too short (" + Counted(data.size, "byte") + ")";
  }
  std::array<std::uint8_t, kSmafChunkHeadSize> head;
  if (!data.read(0, head)) return "";
  const std::string_view magic = TextOf(std::span(head).first(4));
  if (magic != kSmafFileChunkId)
    return "not SMAF: it begins " + QuoteText(magic);
  const std::uint32_t declared = GetBigEndian32(std::span(head).subspan(4));
  const std::uint64_t follow = data.size - kSmafChunkHeadSize;

  Look look{.data = data};
  look.unwritten = std::count(std::begin(kSmafUnwrittenSizes),
                              std::end(kSmafUnwrittenSizes), declared) > 0 &&
                   follow > 0;
  // Where the file chunk ends by its size. Its chunks are read as far as
  // the data go, as a player reads them, whatever the size says; but bytes
  // after a chunk that ends where the file chunk does are no chunks of it.
  const std::uint64_t file_end =
      look.unwritten ? data.size : kSmafChunkHeadSize + std::uint64_t{declared};
  const bool declares_more = file_end > data.size;
  std::vector<std::string> items;
  FileChunks chunks;
  bool crc = false;
  for (std::uint64_t at = kSmafChunkHeadSize;
       at < data.size && at != file_end && !look.unreadable;) {
    const std::uint64_t left = data.size - at;
    if (left == kSmafCrcSize && !declares_more) {
      crc = true;
      break;
    }
    if (left < kSmafChunkHeadSize) {
      look.cut = declares_more;
      if (look.NewFault(look.cut ? "cut_short" : "trailing_bytes", at)) {
        look.Words() = look.cut
                           ? "it is cut short: the head of chunk " +
                                 std::to_string(chunks.count + 1) + " has " +
                                 std::to_string(left) + " of its " +
                                 Counted(kSmafChunkHeadSize, "byte")
                           : BytesAtTheEnd(left, "the file chunk");
      }
      break;
    }
    const std::optional<Chunk> chunk = look.Head(at, file_end, data.size);
    if (!chunk) break;
    if (chunks.count == 0 && !FileChunkKind(chunk->id) &&
        !IsPrintable(chunk->id)) {
      return "not SMAF: its first chunk's id, " + QuoteText(TextOf(chunk->id)) +
             ", is none of SMAF's";
    }
    std::string item = LookAtChunk(look, *chunk, chunks, file_end);
    if (!item.empty()) items.push_back(std::move(item));
    at = chunk->end;
  }
  if (look.unreadable) return "";
  if (chunks.count > kShownChunks) {
    items.push_back(Counted(chunks.count - kShownChunks, "more chunk"));
  }
  if (crc) items.push_back("a CRC");
  if (chunks.tracks == 0 && !look.cut && look.NewFault("no_track", 0)) {
    look.Words() = "it holds no score or audio track";
  }
  // The file chunk's size is the first thing read, so it is told first;
  // for data cut short, the cut says it.
  constexpr std::uint64_t kFileSizeAt = 4;
  if (look.unwritten) {
    look.FirstFault("sizes_unwritten", kFileSizeAt,
                    "its sizes were never written");
  } else if (!look.cut && declared != follow) {
    // Fewer bytes than declared are data cut short between two chunks.
    look.FirstFault(declared > follow ? "cut_short" : "size_mismatch",
                    kFileSizeAt,
                    "it declares " + Counted(declared, "byte") + " and " +
                        CountedVerb(follow, "follow"));
  }
  if (sound != nullptr) {
    *sound = look.first_sound.value_or(SoundForm{});
    sound->smaf = true;
    sound->tracks = chunks.tracks;
    sound->faults = look.worded;
    sound->fault_count = look.faults;
  }
  std::string text = items.empty() ? "SMAF with no chunks"
                                   : "SMAF with " + Joined(items, " and ");
  if (look.faults == 0) return text;
  text += ", but " + look.worded.front().words;
  if (look.faults > 1) {
    text += ", and " + Counted(look.faults - 1, "more fault");
  }
  return text;
}

}  // namespace belldb
