// The trellis search for SMAF's ADPCM codes. At each sample every kept path
// is tried with each of the 16 codes. Of what they give, paths in states so
// near that their futures are alike (the same step, samples within a 64th
// of it) keep only the least error; then the best go on, and the best of
// each size of step. Only successors below a bound that the paths' least
// errors give can be among the best, so only they are merged. Each path's codes
// are kept for a frame of samples; at its end the best path's are written and
// the search goes on from it alone, which bounds the memory whatever the length
// and costs little.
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
constexpr int kNearShift = 6;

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

// The best few of each size of step among the paths that do not go on
// by their error alone, each size's kept in order in a small list.
class SizeLists {
 public:
  explicit SizeLists(std::size_t per_size)
      : per_size_(per_size), lists_(kStepSizes * per_size) {}

  void Clear() { fill_.fill(0); }

  void Offer(const Candidate& c) {
    if (per_size_ == 0) return;
    const std::size_t size = StepSize(c.state.step);
    Candidate* list = &lists_[size * per_size_];
    std::size_t at = fill_[size];
    if (at == per_size_) {
      if (list[at - 1].error <= c.error) return;
      --at;
    } else {
      ++fill_[size];
    }
    for (; at > 0 && list[at - 1].error > c.error; --at) {
      list[at] = list[at - 1];
    }
    list[at] = c;
  }

  void AppendTo(std::vector<Candidate>& chosen) const {
    for (std::size_t size = 0; size < kStepSizes; ++size) {
      chosen.insert(chosen.end(), lists_.begin() + size * per_size_,
                    lists_.begin() + size * per_size_ + fill_[size]);
    }
  }

 private:
  std::size_t per_size_;
  std::vector<Candidate> lists_;
  std::array<std::size_t, kStepSizes> fill_{};
};

// Of `candidates`, the `best` of least error, and the rest offered to
// `lists`, whose choice follows them into `chosen`.
void Choose(std::vector<Candidate>& candidates, std::size_t best,
            SizeLists& lists, std::vector<Candidate>& chosen) {
  chosen.clear();
  const std::size_t top = std::min(best, candidates.size());
  std::nth_element(candidates.begin(),
                   candidates.begin() + static_cast<std::ptrdiff_t>(top),
                   candidates.end(), LessError);
  chosen.assign(candidates.begin(),
                candidates.begin() + static_cast<std::ptrdiff_t>(top));
  for (std::size_t i = top; i < candidates.size(); ++i) {
    lists.Offer(candidates[i]);
  }
  lists.AppendTo(chosen);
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
  candidates.reserve(8 * most_paths);
  StateTable table(8 * most_paths);
  SizeLists lists(search.paths_per_step);
  std::vector<Path> steps;
  std::vector<std::int64_t> least;
  steps.reserve(8 * most_paths);
  least.reserve(most_paths);

  for (std::size_t frame_start = 0; frame_start < count;
       frame_start += kFrame) {
    const std::size_t frame_size = std::min(kFrame, count - frame_start);
    for (std::size_t t = 0; t < frame_size; ++t) {
      // An odd count's last code aims at the sample before it.
      const int target = samples[std::min(frame_start + t, samples.size() - 1)];
      candidates.clear();
      table.Clear();
      lists.Clear();
      // Each path's successors; of the two codes of a size, which leave the
      // same step, the one that moves away from the sample is never nearer.
      steps.clear();
      least.clear();
      for (const Path& path : kept) {
        const unsigned toward = target < path.state.sample ? 8 : 0;
        std::int64_t path_least = INT64_MAX;
        for (unsigned size = 0; size < 8; ++size) {
          AdpcmState state = path.state;
          const std::int64_t miss =
              NextAdpcmSample(state, size | toward) - target;
          const std::int64_t error = path.error + miss * miss;
          steps.push_back({state, error});
          path_least = std::min(path_least, error);
        }
        least.push_back(path_least);
      }
      // Each path's least error is one successor's, so those above the
      // best-th of them can hardly be among the best: they compete only
      // for the places of their size of step, unmerged, which spares the
      // table most of them.
      std::int64_t bound = INT64_MAX;
      if (least.size() > best) {
        std::nth_element(least.begin(),
                         least.begin() + static_cast<std::ptrdiff_t>(best - 1),
                         least.end());
        bound = least[best - 1];
      }
      for (std::uint32_t from = 0; from < kept.size(); ++from) {
        const unsigned toward = target < kept[from].state.sample ? 8 : 0;
        for (unsigned size = 0; size < 8; ++size) {
          const Path& next = steps[from * 8 + size];
          const Candidate candidate{next.state, next.error, from,
                                    static_cast<std::uint8_t>(size | toward)};
          if (candidate.error > bound) {
            lists.Offer(candidate);
            continue;
          }
          std::uint32_t* index = table.Find(next.state);
          if (*index == StateTable::kNone) {
            *index = static_cast<std::uint32_t>(candidates.size());
            candidates.push_back(candidate);
          } else if (candidate.error < candidates[*index].error) {
            candidates[*index] = candidate;
          }
        }
      }
      Choose(candidates, best, lists, chosen);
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
