#!/usr/bin/env bash
# Fuzzes the CVD reader for a while, seeded with files that tunepak writes,
# and fails on any finding: a crash, a sanitizer report, a leak, a hang or
# an allocation beyond libFuzzer's limit. The input that found it is printed
# in hexadecimal, to become a case of the reader's damaged-file tests.
# Usage: tests/fuzz_reader.sh BUILD-DIR SECONDS   (after the fuzz workflow)
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/findings"

# Seeds: a bell with and without a memo, an empty name and sound, text with
# line ends and zero bytes, a sound of more than 16 bytes, and SMAF sounds.
seed() {  # name, MMF bytes, memo bytes or "none"
  local folder
  folder=$(mktemp -d -p "$work")
  printf "$2" >"$folder/song.mmf"
  [ "$3" = none ] || printf "$3" >"$folder/memo.txt"
  (cd "$folder" && "$build/tunepak" "$1" song.mmf >/dev/null) ||
    { echo "fuzz_reader: tunepak failed on the seed $1" >&2; exit 1; }
  cp "$folder/song.cvd" "$work/corpus/$(basename "$folder").cvd"
}
seed Bell 'MMMD\0\1' none
seed Song 'MMMD\0\0\0\0\0\0' hello
seed '' '' ''
seed Tune 'MMMD\r\n\32\0' 'one\r\ntwo\0three\n'
seed "$(printf "N%038d" 0)" "$(printf 'MMMD%064d' 0)" x
# Real SMAF sounds, their bytes as printf escapes, for the listing's look at
# them: one whole, one whose sizes were never written.
for sound in tone_880hz tone_880hz_piped; do
  seed Tone "$(od -An -v -tx1 "$(dirname "$0")/data/$sound.mmf" |
    tr -d ' \n' | sed 's/../\\x&/g')" none
done
# SMAF with chunks in its tracks: a score track (its sequence, and a stream
# of waves), and a stereo audio track with two waves, then a CRC.
seed Nested 'MMMD\0\0\0\x7bCNTI\0\0\0\5\0\1\1\0\0'\
'MTR\1\0\0\0\x31\2\0\2\2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0'\
'Mtsq\0\0\0\4abcdMtsp\0\0\0\x09Mwa\1\0\0\0\1x'\
'ATR\0\0\0\0\x2b\0\0\x91\0\2\2AspI\0\0\0\0Atsq\0\0\0\2\0\0'\
'Awa\1\0\0\0\2\10\10Awa\2\0\0\0\1\10\x12\x34' none

if ! "$build/reader_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" 2>"$work/log"; then
  tail -n 40 "$work/log"
  for finding in "$work/findings"/*; do
    echo "finding $(basename "$finding"):"
    od -An -tx1 -v "$finding"
  done
  exit 1
fi
grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/log"
echo "fuzz_reader: no findings in $seconds s"
