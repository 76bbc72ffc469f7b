// SMAF, as far as the listing looks: a file chunk, "MMMD" and the 32-bit
// big-endian size of what follows, whose body is a run of chunks, each a
// four-byte id, a 32-bit big-endian size and its data, that may end in a
// two-byte CRC.
#include "belldb/smaf.h"

#include <cstddef>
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

// Contents info, optional data and the master track go by their ids; score,
// PCM audio and graphics tracks by three letters and a track number byte.
constexpr std::string_view kNamedChunkIds[] = {"CNTI", "OPDA", "MSTR"};
constexpr std::string_view kTrackChunkIds[] = {"MTR", "ATR", "GTR"};

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// "CNTI", "ATR 0", or an id that SMAF does not define in quotes.
std::string ChunkName(std::span<const std::uint8_t> id) {
  const std::string_view text = AsText(id);
  for (const std::string_view named : kNamedChunkIds) {
    if (text == named) return std::string(named);
  }
  for (const std::string_view track : kTrackChunkIds) {
    if (text.starts_with(track)) {
      return std::string(track) + " " + std::to_string(id[3]);
    }
  }
  return QuoteText(text);
}

// "a", "a and b", "a, b and c".
std::string Enumerated(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

std::string DescribeSmaf(std::span<const std::uint8_t> data) {
  if (data.size() < kChunkHeadSize) {
    return "not SMAF: too short (" + Counted(data.size(), "byte") + ")";
  }
  if (AsText(data.first(4)) != kFileChunkId) {
    return "not SMAF: it begins " + QuoteText(AsText(data.first(4)));
  }
  const std::uint32_t declared = GetBigEndian32(data.subspan(4));
  const std::size_t follow = data.size() - kChunkHeadSize;
  std::span<const std::uint8_t> body =
      data.subspan(kChunkHeadSize, std::min<std::size_t>(declared, follow));

  // A file chunk that declares less than the data hold ends before them.
  const std::string end =
      declared < follow ? "the end of the file chunk" : "the end of the data";
  std::vector<std::string> items;
  std::size_t count = 0;
  // What is left at the end is a CRC when it is two bytes; anything else
  // short of a chunk's head is a chunk cut short.
  while (body.size() >= kChunkHeadSize ||
         (!body.empty() && body.size() != kCrcSize)) {
    ++count;
    if (body.size() < kChunkHeadSize) {
      return "not SMAF: the head of chunk " + std::to_string(count) +
             " runs past " + end + ": it takes " +
             std::to_string(kChunkHeadSize) + " bytes, and " +
             CountedVerb(body.size(), "remain");
    }
    const std::uint32_t size = GetBigEndian32(body.subspan(4));
    if (size > body.size() - kChunkHeadSize) {
      return "not SMAF: chunk " + std::to_string(count) + " (" +
             ChunkName(body.first(4)) + ") runs past " + end +
             ": it declares " + Counted(size, "byte") + ", and " +
             CountedVerb(body.size() - kChunkHeadSize, "remain");
    }
    // Names are made only for the chunks shown: data may hold millions.
    if (count <= kShownChunks) items.push_back(ChunkName(body.first(4)));
    body = body.subspan(kChunkHeadSize + size);
  }
  if (count > kShownChunks) {
    items.push_back(Counted(count - kShownChunks, "more chunk"));
  }
  if (body.size() == kCrcSize) items.push_back("a CRC");
  const std::string holds =
      items.empty() ? "SMAF with no chunks" : "SMAF with " + Enumerated(items);
  if (declared == follow) return holds + ", of the size it declares";
  return holds + ", but it declares " + Counted(declared, "byte") + " and " +
         CountedVerb(follow, "follow");
}

}  // namespace belldb
