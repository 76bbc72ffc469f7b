// The trellis search for SMAF's ADPCM codes. At each sample every kept path
// is tried with each of the 16 codes. Of what they give, paths in states so
// near that their futures are alike (the same step, samples within a 16th
// of it) keep only the least error; then the best go on, and the best of
// each size of step. Each path's codes are kept for a frame of samples; at
// its end the best path's are written and the search goes on from it
// alone, which bounds the memory whatever the length and costs little.
#include "belldb/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "belldb/adpcm.h"

namespace belldb {
namespace {

constexpr std::size_t kFrame = 4096;
// Steps run from 2^6 to below 2^15: nine octaves of four sizes each.
constexpr int kQuartersShift = 2;
constexpr std::size_t kStepSizes = 16 << kQuartersShift;
// Samples closer than the step over 2^kNearShift are one state.
constexpr int kNearShift = 4;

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

bool LessError(const Candidate& a, const Candidate& b) {
  return a.error < b.error;
}

std::size_t StepSize(int step) {
  const auto value = static_cast<unsigned>(step);
  const int width = std::bit_width(value);
  return static_cast<std::size_t>(
      (width - 1) << kQuartersShift |
      (value >> (width - 1 - kQuartersShift) & ((1u << kQuartersShift) - 1)));
}

// The states met at one sample, one path each: an open-addressed table,
// cleared by moving to the next generation.
class StateTable {
 public:
  explicit StateTable(std::size_t entries)
      : slots_(std::bit_ceil(entries * 2)),
        shift_(32 - std::countr_zero(slots_.size())) {}

  void Clear() { ++generation_; }

  // The place that `state` holds among the candidates, or kNone to fill.
  std::uint32_t* Find(const AdpcmState& state) {
    const int width = std::max(
        0, static_cast<int>(std::bit_width(static_cast<unsigned>(state.step))) -
               1 - kNearShift);
    const std::uint32_t key =
        static_cast<std::uint32_t>((state.sample + 32768) >> width) << 15 |
        static_cast<std::uint32_t>(state.step);
    // The product's high bits, which all of the key's bits stir.
    for (std::size_t at = key * 2654435761u >> shift_;;
         at = (at + 1) & (slots_.size() - 1)) {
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
  int shift_;
  std::uint32_t generation_ = 1;
};

// Of `candidates`, the `best` of least error and the `per_size` best of each
// size of step, into `chosen`.
void Choose(std::vector<Candidate>& candidates, std::size_t best,
            std::size_t per_size, std::vector<Candidate>& chosen) {
  chosen.clear();
  if (candidates.size() <= best) {
    chosen.swap(candidates);
    return;
  }
  std::nth_element(candidates.begin(),
                   candidates.begin() + static_cast<std::ptrdiff_t>(best),
                   candidates.end(), LessError);
  chosen.assign(candidates.begin(),
                candidates.begin() + static_cast<std::ptrdiff_t>(best));
  if (per_size == 0) return;
  // Each size's best among the rest, kept in order in a small list.
  std::array<std::size_t, kStepSizes> fill{};
  std::vector<const Candidate*> lists(kStepSizes * per_size);
  for (auto c = candidates.begin() + static_cast<std::ptrdiff_t>(best);
       c != candidates.end(); ++c) {
    const std::size_t size = StepSize(c->state.step);
    const Candidate** list = &lists[size * per_size];
    std::size_t at = fill[size];
    if (at == per_size) {
      if (list[at - 1]->error <= c->error) continue;
      --at;
    } else {
      ++fill[size];
    }
    for (; at > 0 && list[at - 1]->error > c->error; --at) {
      list[at] = list[at - 1];
    }
    list[at] = &*c;
  }
  for (std::size_t size = 0; size < kStepSizes; ++size) {
    for (std::size_t j = 0; j < fill[size]; ++j) {
      chosen.push_back(*lists[size * per_size + j]);
    }
  }
}

// The summed squared error of what the decoder makes of `codes`.
std::int64_t Error(std::span<const std::int16_t> samples,
                   std::span<const std::uint8_t> codes) {
  AdpcmState state;
  std::int64_t error = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int64_t miss =
        NextAdpcmSample(state, codes[i / 2] >> (i % 2 * 4) & 0x0f) - samples[i];
    error += miss * miss;
  }
  return error;
}

std::vector<std::uint8_t> Search(std::span<const std::int16_t> samples,
                                 const AdpcmSearch& search) {
  const std::size_t best = std::max<std::size_t>(search.best_paths, 1);
  const std::size_t most_paths = best + kStepSizes * search.paths_per_step;
  const std::size_t count = samples.size() + samples.size() % 2;
  std::vector<std::uint8_t> codes(count / 2);
  // The code of each kept path at each sample of the frame, and the path
  // that it extended.
  std::vector<std::uint8_t> frame_codes(kFrame * most_paths);
  std::vector<std::uint32_t> frame_from(kFrame * most_paths);
  std::vector<Path> kept{{AdpcmState{}, 0}};
  std::vector<Candidate> candidates;
  std::vector<Candidate> chosen;
  candidates.reserve(16 * most_paths);
  StateTable table(16 * most_paths);

  for (std::size_t frame_start = 0; frame_start < count;
       frame_start += kFrame) {
    const std::size_t frame_size = std::min(kFrame, count - frame_start);
    for (std::size_t t = 0; t < frame_size; ++t) {
      // An odd count's last code aims at the sample before it.
      const int target = samples[std::min(frame_start + t, samples.size() - 1)];
      candidates.clear();
      table.Clear();
      for (std::uint32_t from = 0; from < kept.size(); ++from) {
        const Path& path = kept[from];
        // Of the two codes of a size, which leave the same step, the one
        // that moves away from the sample is never nearer.
        const unsigned toward = target < path.state.sample ? 8 : 0;
        for (unsigned size = 0; size < 8; ++size) {
          const unsigned code = size | toward;
          AdpcmState state = path.state;
          const std::int64_t miss = NextAdpcmSample(state, code) - target;
          const Candidate candidate{state, path.error + miss * miss, from,
                                    static_cast<std::uint8_t>(code)};
          std::uint32_t* index = table.Find(state);
          if (*index == StateTable::kNone) {
            *index = static_cast<std::uint32_t>(candidates.size());
            candidates.push_back(candidate);
          } else if (candidate.error < candidates[*index].error) {
            candidates[*index] = candidate;
          }
        }
      }
      Choose(candidates, best, search.paths_per_step, chosen);
      kept.clear();
      for (std::size_t k = 0; k < chosen.size(); ++k) {
        kept.push_back({chosen[k].state, chosen[k].error});
        frame_codes[t * most_paths + k] = chosen[k].code;
        frame_from[t * most_paths + k] = chosen[k].from;
      }
    }
    // The best path's codes, followed back through the frame.
    const auto best_path = static_cast<std::uint32_t>(
        std::min_element(
            kept.begin(), kept.end(),
            [](const Path& a, const Path& b) { return a.error < b.error; }) -
        kept.begin());
    std::uint32_t k = best_path;
    for (std::size_t t = frame_size; t-- > 0;) {
      const std::size_t i = frame_start + t;
      const std::uint8_t code = frame_codes[t * most_paths + k];
      codes[i / 2] |= static_cast<std::uint8_t>(i % 2 ? code << 4 : code);
      k = frame_from[t * most_paths + k];
    }
    kept = {kept[best_path]};
  }
  return codes;
}

}  // namespace

std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples,
                                      const AdpcmSearch& search) {
  std::vector<std::uint8_t> codes = Search(samples, search);
  if (search.best_paths <= 1 && search.paths_per_step == 0) return codes;
  // A narrow search can lose the greedy path, as on a square wave that the
  // decoder clamps; the greedy codes cost little, and the nearer are given.
  std::vector<std::uint8_t> greedy = Search(samples, {1, 0});
  return Error(samples, greedy) < Error(samples, codes) ? greedy : codes;
}

}  // namespace belldb
