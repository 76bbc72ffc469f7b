// The trellis search for SMAF's ADPCM codes. At each sample every kept path
// is tried with each of the 16 codes. Of what they give, paths in states so
// near that their futures are alike (the same step, samples within a 64th
// of it) keep only the least error; then the best go on, and the best of
// each size of step. Every path's successors toward the target are formed
// first, in a loop without branches; only those below a bound that the
// paths' least errors give can be among the best, so only they are merged,
// and of the rest only those that a list of their size of step would take
// are looked at again. Each path's codes are kept for a frame of samples;
// at its end the best path's are written and the search goes on from it
// alone, which bounds the memory whatever the length and costs little.
#include "belldb/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
// The 16 codes as two of each size: the one toward the sample is never
// farther than the one away from it, which leaves the same step.
constexpr unsigned kSizes = 8;
// A candidate's error and place share one key of 64 bits, so that equal
// errors fall the same way under every library: a frame's error is below
// 2^44 (each miss below 2^16), which leaves 20 bits for the place among
// the successors, and so bounds the widths.
constexpr int kPlaceBits = 20;
constexpr std::size_t kMostBestPaths = 1 << 16;
constexpr std::size_t kMostPerStep = 1 << 10;
static_assert((kMostBestPaths + kStepSizes * kMostPerStep) * kSizes <=
              std::size_t{1} << kPlaceBits);

int StepSize(int step) {
  const auto value = static_cast<unsigned>(step);
  const int width = std::bit_width(value);
  return (width - 1) << kQuartersShift |
         static_cast<int>(value >> (width - 1 - kQuartersShift) &
                          ((1u << kQuartersShift) - 1));
}

// The sizes of code below 4 leave one step, and each above its own: five
// groups, whose sizes of step after each step are packed, 6 bits each.
unsigned Group(unsigned size) { return size < 4 ? 0 : size - 3; }

std::vector<std::uint32_t> GroupStepSizes() {
  std::vector<std::uint32_t> table(kAdpcmMaxStep + 1);
  for (int step = kAdpcmMinStep; step <= kAdpcmMaxStep; ++step) {
    for (unsigned size = 3; size < kSizes; ++size) {
      table[static_cast<std::size_t>(step)] |=
          static_cast<std::uint32_t>(StepSize(NextAdpcmStep(step, size)))
          << 6 * Group(size);
    }
  }
  return table;
}

// What states one state is merged with: the same step, and the sample's
// bits above the step's 2^kNearShift-th.
std::uint32_t StateKey(const AdpcmState& state) {
  const int width = std::max(
      0, static_cast<int>(std::bit_width(static_cast<unsigned>(state.step))) -
             1 - kNearShift);
  return static_cast<std::uint32_t>((state.sample + 32768) >> width) << 15 |
         static_cast<std::uint32_t>(state.step);
}

// Paths as columns: the state and the summed squared error of each, and
// how it came there (the path that it extends, and the code), room made
// once for the most.
struct Paths {
  explicit Paths(std::size_t most)
      : sample(most), step(most), error(most), from(most), code(most) {}

  void Push(const AdpcmState& state, std::int64_t path_error,
            std::uint32_t path_from, std::uint8_t path_code) {
    sample[size] = state.sample;
    step[size] = state.step;
    error[size] = path_error;
    from[size] = path_from;
    code[size] = path_code;
    ++size;
  }

  std::size_t size = 0;
  std::vector<int> sample;
  std::vector<int> step;
  std::vector<std::int64_t> error;
  std::vector<std::uint32_t> from;
  std::vector<std::uint8_t> code;
};

struct Entry {
  std::int64_t error;
  AdpcmState state;
  std::uint32_t from;
  std::uint8_t code;
};

// The best few of each size of step among the paths that do not go on
// by their error alone, each size's kept in order in a small list; a
// later path of an error equal to one in the list comes after it.
class SizeLists {
 public:
  explicit SizeLists(std::size_t per_size)
      : per_size_(per_size), lists_(kStepSizes * per_size) {
    Clear();
  }

  void Clear() {
    fill_.fill(0);
    // A list that takes nothing turns every path away.
    bar_.fill(per_size_ == 0 ? INT64_MIN : INT64_MAX);
  }

  // Whether a path of `error` would find a place in the list of `size`.
  bool Admits(int size, std::int64_t error) const { return error < Bar(size); }
  // The least error that the list of `size` turns away.
  std::int64_t Bar(int size) const {
    return bar_[static_cast<std::size_t>(size)];
  }

  void Offer(int size, const Entry& entry) {
    const auto at_size = static_cast<std::size_t>(size);
    Entry* list = &lists_[at_size * per_size_];
    std::size_t at = fill_[at_size];
    if (at == per_size_) {
      --at;
    } else {
      ++fill_[at_size];
    }
    for (; at > 0 && list[at - 1].error > entry.error; --at) {
      list[at] = list[at - 1];
    }
    list[at] = entry;
    if (fill_[at_size] == per_size_) bar_[at_size] = list[per_size_ - 1].error;
  }

  void AppendTo(Paths& paths) const {
    for (std::size_t size = 0; size < kStepSizes; ++size) {
      for (std::size_t i = 0; i < fill_[size]; ++i) {
        const Entry& entry = lists_[size * per_size_ + i];
        paths.Push(entry.state, entry.error, entry.from, entry.code);
      }
    }
  }

 private:
  std::size_t per_size_;
  std::vector<Entry> lists_;
  std::array<std::size_t, kStepSizes> fill_{};
  // The error that a list no longer takes: its last's, once it is full.
  std::array<std::int64_t, kStepSizes> bar_{};
};

// The states met at one sample, one candidate each: an open-addressed
// table of the key, the sample's generation and the candidate's place, so
// that a new sample empties it by counting on. It starts small, to stay in
// the nearest cache, grows when half full and shrinks again when far less
// is met, as after the first samples of a frame.
class StateTable {
 public:
  StateTable() : slots_(kLeast), shift_(64 - std::countr_zero(kLeast)) {}

  void Clear() {
    if (slots_.size() > kLeast && filled_ * 4 < slots_.size()) {
      slots_.assign(slots_.size() / 2, 0);
      ++shift_;
    }
    filled_ = 0;
    if (++generation_ == kGenerations) {
      std::fill(slots_.begin(), slots_.end(), 0);
      generation_ = 1;
    }
  }

  // The place of the candidate of `key`, or `place` given to it if none.
  std::uint32_t Find(std::uint32_t key, std::uint32_t place) {
    std::uint64_t& slot = Slot(key);
    if (Holds(slot)) return static_cast<std::uint32_t>(slot & kPlaceMask);
    slot = std::uint64_t{key} << 32 | std::uint64_t{generation_} << kPlaceBits |
           place;
    if (++filled_ * 2 > slots_.size()) Grow();
    return place;
  }

 private:
  static constexpr std::size_t kLeast = 4096;
  static constexpr std::uint32_t kGenerations = 1 << (32 - kPlaceBits);
  static constexpr std::uint64_t kPlaceMask = (1u << kPlaceBits) - 1;

  bool Holds(std::uint64_t slot) const {
    return (slot >> kPlaceBits & (kGenerations - 1)) == generation_;
  }

  // The slot of `key`, or the empty one where it would go.
  std::uint64_t& Slot(std::uint32_t key) {
    // The product's high bits, which all of the key's bits stir.
    for (std::uint64_t at = (key * 0x9e3779b97f4a7c15u) >> shift_;;
         at = (at + 1) & (slots_.size() - 1)) {
      std::uint64_t& slot = slots_[at];
      if (!Holds(slot) || slot >> 32 == key) return slot;
    }
  }

  void Grow() {
    std::vector<std::uint64_t> held;
    for (const std::uint64_t slot : slots_) {
      if (Holds(slot)) held.push_back(slot);
    }
    slots_.assign(slots_.size() * 2, 0);
    --shift_;
    for (const std::uint64_t slot : held) {
      Slot(static_cast<std::uint32_t>(slot >> 32)) = slot;
    }
  }

  std::vector<std::uint64_t> slots_;
  int shift_;
  std::size_t filled_ = 0;
  std::uint32_t generation_ = 1;
};

// The `rank`-th least (from 0) of `values`: they are counted into buckets
// of equal width over their range, and the one where it falls is looked
// into again, until few are left to choose among; a few passes over them,
// without the branches that a choice by comparisons mispredicts.
class Selection {
 public:
  explicit Selection(std::size_t most)
      : in_{std::vector<std::uint64_t>(most),
            std::vector<std::uint64_t>(most)} {}

  std::uint64_t NthLeast(std::span<const std::uint64_t> values,
                         std::size_t rank) {
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    for (const std::uint64_t value : values) {
      low = std::min(low, value);
      high = std::max(high, value);
    }
    std::span<const std::uint64_t> now = values;
    for (std::size_t turn = 0;; ++turn) {
      if (low == high) return low;
      std::uint64_t* out = in_[turn % 2].data();
      if (now.size() <= kFew) {
        std::copy(now.begin(), now.end(), out);
        std::nth_element(out, out + rank, out + now.size());
        return out[rank];
      }
      const int shift = std::max(
          0, static_cast<int>(std::bit_width(high - low)) - kBucketBits);
      counts_.fill(0);
      for (const std::uint64_t value : now) ++counts_[(value - low) >> shift];
      std::uint64_t bucket = 0;
      for (; rank >= counts_[bucket]; ++bucket) rank -= counts_[bucket];
      std::size_t kept = 0;
      for (const std::uint64_t value : now) {
        out[kept] = value;
        kept += (value - low) >> shift == bucket;
      }
      const std::uint64_t first = low + (bucket << shift);
      high = first + std::min((std::uint64_t{1} << shift) - 1, high - first);
      low = first;
      now = std::span<const std::uint64_t>(out, kept);
    }
  }

 private:
  static constexpr int kBucketBits = 10;
  static constexpr std::size_t kFew = 32;
  std::array<std::uint32_t, std::size_t{1} << kBucketBits> counts_{};
  std::array<std::vector<std::uint64_t>, 2> in_;
};

// One sample's step of the search: `kept`'s successors toward `target`
// chosen into `next`.
class Step {
 public:
  Step(std::size_t best, std::size_t per_size, std::size_t most_paths)
      : best_(best),
        lists_(per_size),
        selection_(kSizes * most_paths),
        candidates_(kSizes * most_paths),
        pending_(kSizes * most_paths),
        nearest_(most_paths),
        least_(most_paths),
        values_(kSizes * most_paths),
        errors_(kSizes * most_paths),
        keys_(kSizes * most_paths),
        group_step_sizes_(GroupStepSizes()) {}

  void Choose(const Paths& kept, int target, Paths& next) {
    const std::int64_t bound = Bound(kept, target);
    candidates_.size = 0;
    pending_.size = 0;
    lists_.Clear();
    for (std::size_t from = 0; from < kept.size; ++from) {
      Extend(kept, static_cast<std::uint32_t>(from), target, bound);
    }
    for (std::size_t i = 0; i < pending_.size; ++i) {
      Merge(pending_.sample[i], pending_.step[i], pending_.error[i],
            pending_.from[i], pending_.code[i]);
    }
    table_.Clear();
    next.size = 0;
    const std::size_t count = candidates_.size;
    // The best by error, and among equal errors the first met.
    std::uint64_t last = UINT64_MAX;
    if (count > best_) {
      for (std::size_t i = 0; i < count; ++i) {
        keys_[i] = Key(candidates_.error[i], i);
      }
      last = selection_.NthLeast(std::span(keys_.data(), count), best_ - 1);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Entry entry{candidates_.error[i],
                        {candidates_.sample[i], candidates_.step[i]},
                        candidates_.from[i],
                        candidates_.code[i]};
      if (Key(entry.error, i) <= last) {
        next.Push(entry.state, entry.error, entry.from, entry.code);
      } else {
        const int step_size = StepSize(entry.state.step);
        if (lists_.Admits(step_size, entry.error)) {
          lists_.Offer(step_size, entry);
        }
      }
    }
    lists_.AppendTo(next);
  }

 private:
  static std::uint64_t Key(std::int64_t error, std::size_t place) {
    return static_cast<std::uint64_t>(error) << kPlaceBits | place;
  }

  // Each path's least error is one successor's, so those above the
  // best-th of them can hardly be among the best: they compete only for
  // the places of their size of step, unmerged, which spares the table
  // most of them. Every successor toward the target is formed here, in a
  // loop without branches, with the nearest and the least error of each
  // path: the successors' samples move monotonically with the size, so
  // the misses fall to the first that reaches the target and grow after
  // it, and the first least is the nearest.
  std::int64_t Bound(const Paths& kept, int target) {
    for (std::size_t from = 0; from < kept.size; ++from) {
      const int sample = kept.sample[from];
      const int step = kept.step[from];
      const std::int64_t path_error = kept.error[from];
      const int sign = target < sample ? -1 : 1;
      int* values = &values_[from * kSizes];
      std::int64_t* errors = &errors_[from * kSizes];
      for (unsigned size = 0; size < kSizes; ++size) {
        // As NextAdpcmValue: the step is positive, so the division is a
        // shift.
        const int move = step * static_cast<int>(2 * size + 1) >> 3;
        const int value = std::clamp(sample + sign * move, -32768, 32767);
        const std::int64_t miss = value - target;
        values[size] = value;
        errors[size] = path_error + miss * miss;
      }
      unsigned nearest = 0;
      std::int64_t least = errors[0];
      for (unsigned size = 1; size < kSizes; ++size) {
        const bool nearer = errors[size] < least;
        nearest = nearer ? size : nearest;
        least = nearer ? errors[size] : least;
      }
      nearest_[from] = static_cast<std::uint8_t>(nearest);
      least_[from] = static_cast<std::uint64_t>(least);
    }
    if (kept.size <= best_) return INT64_MAX;
    return static_cast<std::int64_t>(
        selection_.NthLeast(std::span(least_.data(), kept.size), best_ - 1));
  }

  // The successors of path `from`, from its nearest size outward, down
  // and then up. Those within the bound are merged; the others are offered
  // to the list of their size of step, if it would take them, and the
  // lists' bars only fall, so a successor that the bars before the path
  // turn away is not looked at.
  void Extend(const Paths& kept, std::uint32_t from, int target,
              std::int64_t bound) {
    const int step = kept.step[from];
    const std::uint32_t step_sizes =
        group_step_sizes_[static_cast<std::size_t>(step)];
    std::array<std::int64_t, 5> bars;
    for (unsigned group = 0; group < bars.size(); ++group) {
      bars[group] = lists_.Bar(static_cast<int>(step_sizes >> 6 * group & 63));
    }
    const std::int64_t* errors = &errors_[from * kSizes];
    unsigned wanted = 0;
    for (unsigned size = 0; size < kSizes; ++size) {
      const std::int64_t error = errors[size];
      wanted |=
          static_cast<unsigned>(error <= bound || error < bars[Group(size)])
          << size;
    }
    if (wanted == 0) return;
    const unsigned nearest = nearest_[from];
    const unsigned toward = target < kept.sample[from] ? 8 : 0;
    const unsigned below = (2u << nearest) - 1;
    for (unsigned down = wanted & below; down != 0;) {
      const auto size = static_cast<unsigned>(std::bit_width(down) - 1);
      down ^= 1u << size;
      Successor(from, step, size, toward, step_sizes, bound);
    }
    for (unsigned up = wanted & ~below; up != 0; up &= up - 1) {
      Successor(from, step, static_cast<unsigned>(std::countr_zero(up)), toward,
                step_sizes, bound);
    }
  }

  void Successor(std::uint32_t from, int step, unsigned size, unsigned toward,
                 std::uint32_t step_sizes, std::int64_t bound) {
    const std::size_t at = from * kSizes + size;
    const std::int64_t error = errors_[at];
    const int sample = values_[at];
    const unsigned code = size | toward;
    if (error <= bound) {
      pending_.Push({sample, NextAdpcmStep(step, size)}, error, from,
                    static_cast<std::uint8_t>(code));
      return;
    }
    const auto step_size = static_cast<int>(step_sizes >> 6 * Group(size) & 63);
    if (lists_.Admits(step_size, error)) {
      lists_.Offer(step_size, {error,
                               {sample, NextAdpcmStep(step, size)},
                               from,
                               static_cast<std::uint8_t>(code)});
    }
  }

  void Merge(int sample, int step, std::int64_t error, std::uint32_t from,
             unsigned code) {
    const auto place = static_cast<std::uint32_t>(candidates_.size);
    const std::uint32_t found = table_.Find(StateKey({sample, step}), place);
    if (found == place) {
      candidates_.Push({sample, step}, error, from,
                       static_cast<std::uint8_t>(code));
    } else if (error < candidates_.error[found]) {
      candidates_.sample[found] = sample;
      candidates_.step[found] = step;
      candidates_.error[found] = error;
      candidates_.from[found] = from;
      candidates_.code[found] = static_cast<std::uint8_t>(code);
    }
  }

  std::size_t best_;
  SizeLists lists_;
  StateTable table_;
  Selection selection_;
  Paths candidates_;
  // The successors within the bound, in the order met, merged after the
  // walk in a loop of their own, where the table's look-ups overlap.
  Paths pending_;
  std::vector<std::uint8_t> nearest_;
  std::vector<std::uint64_t> least_;
  // Each path's successors toward the target, by size: their samples and
  // summed errors.
  std::vector<int> values_;
  std::vector<std::int64_t> errors_;
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> group_step_sizes_;
};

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
  const std::size_t best =
      std::clamp<std::size_t>(search.best_paths, 1, kMostBestPaths);
  const std::size_t per_size = std::min(search.paths_per_step, kMostPerStep);
  const std::size_t most_paths = best + kStepSizes * per_size;
  const std::size_t count = samples.size() + samples.size() % 2;
  std::vector<std::uint8_t> codes(count / 2);
  if (count == 0) return codes;
  // The code of each kept path at each sample of the frame, and the path
  // that it extended.
  std::vector<std::uint8_t> frame_codes(kFrame * most_paths);
  std::vector<std::uint32_t> frame_from(kFrame * most_paths);
  Paths kept(most_paths);
  Paths next(most_paths);
  kept.Push(AdpcmState{}, 0, 0, 0);
  Step step(best, per_size, most_paths);

  for (std::size_t frame_start = 0; frame_start < count;
       frame_start += kFrame) {
    const std::size_t frame_size = std::min(kFrame, count - frame_start);
    for (std::size_t t = 0; t < frame_size; ++t) {
      // An odd count's last code aims at the sample before it.
      const int target = samples[std::min(frame_start + t, samples.size() - 1)];
      step.Choose(kept, target, next);
      std::swap(kept, next);
      const auto at = static_cast<std::ptrdiff_t>(t * most_paths);
      const auto size = static_cast<std::ptrdiff_t>(kept.size);
      std::copy(kept.code.begin(), kept.code.begin() + size,
                frame_codes.begin() + at);
      std::copy(kept.from.begin(), kept.from.begin() + size,
                frame_from.begin() + at);
    }
    // The best path's codes, followed back through the frame; the first
    // of equal errors.
    const auto best_path = static_cast<std::uint32_t>(
        std::min_element(
            kept.error.begin(),
            kept.error.begin() + static_cast<std::ptrdiff_t>(kept.size)) -
        kept.error.begin());
    std::uint32_t k = best_path;
    for (std::size_t t = frame_size; t-- > 0;) {
      const std::size_t i = frame_start + t;
      const std::uint8_t code = frame_codes[t * most_paths + k];
      codes[i / 2] |= static_cast<std::uint8_t>(i % 2 ? code << 4 : code);
      k = frame_from[t * most_paths + k];
    }
    // It goes on alone, its error counted from naught again, which keeps
    // every error of the next frame within its key.
    const AdpcmState state{kept.sample[best_path], kept.step[best_path]};
    kept.size = 0;
    kept.Push(state, 0, 0, 0);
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
