// Unit tests of a ring's preparation: the fades' exact gains, the peak, and
// silence and samples that are no numbers.
#include "belldb/ringtone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace belldb {
namespace {

TEST(PrepareRingtoneTest, FadesLinearlyAndBringsThePeakUnderFullScale) {
  const std::vector<float> flat(10, 0.25f);
  // 4 samples of fade at 8000 Hz each way: 0, 1/4, 2/4, 3/4 of the peak.
  const std::vector<std::int16_t> ring =
      PrepareRingtone(flat, 8000, 4 / 8000.0, 4 / 8000.0);
  const std::int16_t peak = 32112;  // 32767 * 0.98, rounded
  const std::vector<std::int16_t> expected = {0,    8028,  16056, 24084, peak,
                                              peak, 24084, 16056, 8028,  0};
  EXPECT_EQ(ring, expected);
}

TEST(PrepareRingtoneTest, ScalesBothWaysAndKeepsTheSign) {
  EXPECT_EQ(PrepareRingtone(std::vector<float>{0.001f, -0.0005f}, 4000, 0, 0),
            (std::vector<std::int16_t>{32112, -16056}));
  EXPECT_EQ(PrepareRingtone(std::vector<float>{-3.0f, 1.5f}, 4000, 0, 0),
            (std::vector<std::int16_t>{-32112, 16056}));
}

TEST(PrepareRingtoneTest, LeavesSilenceAndTakesOddInputs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(PrepareRingtone(std::vector<float>(5, 0.0f), 8000, 1, 1),
            std::vector<std::int16_t>(5));
  EXPECT_TRUE(PrepareRingtone({}, 8000, 1, 1).empty());
  // What is no number counts as silence.
  EXPECT_EQ(
      PrepareRingtone(std::vector<float>{nan, 0.5f, inf, -inf}, 8000, 0, 0),
      (std::vector<std::int16_t>{0, 32112, 0, 0}));
  // A fade longer than the sound is the whole sound; negative or not finite
  // ones are none.
  EXPECT_EQ(PrepareRingtone(std::vector<float>(2, 1.0f), 8000, 60, 0),
            (std::vector<std::int16_t>{0, 32112}));
  for (const double fade : {-1.0, static_cast<double>(nan), 1e300 * 1e300}) {
    EXPECT_EQ(PrepareRingtone(std::vector<float>(2, 1.0f), 8000, fade, fade),
              (std::vector<std::int16_t>{32112, 32112}))
        << fade;
  }
}

}  // namespace
}  // namespace belldb
