#!/usr/bin/env bash
# Makes the SMAF sounds that the tests pack and list, with ffmpeg's SMAF
# writer: short sine tones in Yamaha ADPCM at two sample rates, one of them
# also as written into a pipe. They are kept in the repository; run this only
# to make them anew.
set -euo pipefail
cd "$(dirname "$0")"
tone() {  # frequency, duration, sample rate, file
  ffmpeg -v error -y -f lavfi -i "sine=frequency=$1:duration=$2" -ar "$3" \
    -ac 1 -c:a adpcm_yamaha -fflags +bitexact -flags:a +bitexact "$4"
}
tone 880 0.25 8000 tone_880hz.mmf
tone 1760 0.05 22050 tone_1760hz.mmf
# As ffmpeg writes into a pipe, where it cannot go back to fill in sizes.
ffmpeg -v error -f lavfi -i "sine=frequency=880:duration=0.25" -ar 8000 \
  -ac 1 -c:a adpcm_yamaha -fflags +bitexact -flags:a +bitexact -f mmf - \
  >tone_880hz_piped.mmf
# The example's ring: a ding-dong of a second, made as the README's "Making a
# ringtone" makes one from a song.
ffmpeg -v error -y -f lavfi -i "aevalsrc=exprs='0.6*sin(2*PI*if(lt(t\,0.5)\,\
659.26\,523.25)*t)*exp(-5*mod(t\,0.5))':d=1:s=44100" -ac 1 -ar 8000 \
  -fflags +bitexact -flags:a +bitexact ../../examples/song.mmf
