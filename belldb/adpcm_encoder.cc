// The trellis search for SMAF's ADPCM codes. At each sample every kept path
// is tried with each of the 16 codes; of what they give, the paths in the
// same decoder state keep only the least error, and the best few go on.
// Each path's codes are kept for a frame of samples; at its end the best
// path's are written and the search goes on from it alone, which bounds the
// memory whatever the length and costs little.
#include "belldb/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <bit>

#include "belldb/adpcm.h"

namespace belldb {
namespace {

constexpr std::size_t kFrame = 4096;

struct Path {
  AdpcmState state;
  std::int64_t error;
};

struct Candidate {
  AdpcmState state;
  std::int64_t error;
  std::uint32_t from;  // the path it extends
  std::uint8_t code;
};

// The decoder states met at one sample, for keeping one path per state: an
// open-addressed table, cleared by moving to the next generation.
class StateTable {
 public:
  explicit StateTable(std::size_t entries)
      : slots_(std::bit_ceil(entries * 2)) {}

  void Clear() { ++generation_; }

  // The place that `state` holds in the candidates, or where to put it.
  std::uint32_t* Find(const AdpcmState& state) {
    const std::uint32_t key = static_cast<std::uint32_t>(state.sample + 32768)
                                  << 15 |
                              static_cast<std::uint32_t>(state.step);
    std::size_t at = (key * 2654435761u) & (slots_.size() - 1);
    for (;; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.generation != generation_) {
        slot = {generation_, key, kNone};
        return &slot.index;
      }
      if (slot.key == key) return &slot.index;
    }
  }

  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

 private:
  struct Slot {
    std::uint32_t generation = 0;
    std::uint32_t key = 0;
    std::uint32_t index = kNone;
  };
  std::vector<Slot> slots_;
  std::uint32_t generation_ = 1;
};

}  // namespace

std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples,
                                      std::size_t paths) {
  paths = std::max<std::size_t>(paths, 1);
  const std::size_t count = samples.size() + samples.size() % 2;
  std::vector<std::uint8_t> codes(count / 2);
  // The codes of each kept path in the frame, and the path each extended.
  std::vector<std::uint8_t> frame_codes(kFrame * paths);
  std::vector<std::uint32_t> frame_from(kFrame * paths);
  std::vector<Path> kept{{AdpcmState{}, 0}};
  std::vector<Path> next;
  std::vector<Candidate> candidates;
  candidates.reserve(16 * paths);
  StateTable table(16 * paths);

  for (std::size_t frame_start = 0; frame_start < count;
       frame_start += kFrame) {
    const std::size_t frame_size = std::min(kFrame, count - frame_start);
    for (std::size_t t = 0; t < frame_size; ++t) {
      const std::size_t i = frame_start + t;
      // An odd count's last code aims at the sample before it.
      const int target = samples[std::min(i, samples.size() - 1)];
      candidates.clear();
      table.Clear();
      for (std::uint32_t from = 0; from < kept.size(); ++from) {
        const Path& path = kept[from];
        for (unsigned code = 0; code < 16; ++code) {
          AdpcmState state = path.state;
          const int sample = NextAdpcmSample(state, code);
          const std::int64_t miss = sample - target;
          const std::int64_t error = path.error + miss * miss;
          std::uint32_t* index = table.Find(state);
          if (*index == StateTable::kNone) {
            *index = static_cast<std::uint32_t>(candidates.size());
            candidates.push_back(
                {state, error, from, static_cast<std::uint8_t>(code)});
          } else if (error < candidates[*index].error) {
            candidates[*index] = {state, error, from,
                                  static_cast<std::uint8_t>(code)};
          }
        }
      }
      if (candidates.size() > paths) {
        std::nth_element(
            candidates.begin(), candidates.begin() + static_cast<long>(paths),
            candidates.end(), [](const Candidate& a, const Candidate& b) {
              return a.error < b.error;
            });
        candidates.resize(paths);
      }
      next.clear();
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        const Candidate& c = candidates[k];
        next.push_back({c.state, c.error});
        frame_codes[t * paths + k] = c.code;
        frame_from[t * paths + k] = c.from;
      }
      kept.swap(next);
    }
    // The best path's codes, followed back through the frame.
    const auto best = static_cast<std::uint32_t>(
        std::min_element(
            kept.begin(), kept.end(),
            [](const Path& a, const Path& b) { return a.error < b.error; }) -
        kept.begin());
    std::uint32_t k = best;
    for (std::size_t t = frame_size; t-- > 0;) {
      const std::size_t i = frame_start + t;
      const std::uint8_t code = frame_codes[t * paths + k];
      codes[i / 2] |= static_cast<std::uint8_t>(i % 2 ? code << 4 : code);
      k = frame_from[t * paths + k];
    }
    kept = {kept[best]};
  }
  return codes;
}

}  // namespace belldb
