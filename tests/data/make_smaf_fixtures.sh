#!/usr/bin/env bash
# Makes the SMAF sounds that the tests pack and list, with ffmpeg's SMAF
# writer: short sine tones in Yamaha ADPCM at two sample rates. They are kept
# in the repository; run this only to make them anew.
set -euo pipefail
cd "$(dirname "$0")"
tone() {  # frequency, duration, sample rate, file
  ffmpeg -v error -y -f lavfi -i "sine=frequency=$1:duration=$2" -ar "$3" \
    -ac 1 -c:a adpcm_yamaha -fflags +bitexact -flags:a +bitexact "$4"
}
tone 880 0.25 8000 tone_880hz.mmf
tone 1760 0.05 22050 tone_1760hz.mmf
