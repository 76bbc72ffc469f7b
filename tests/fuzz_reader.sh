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
# line ends and zero bytes, a sound of more than 16 bytes, and a SMAF sound.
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
# A real SMAF sound, its bytes as printf escapes, for the listing's look at it.
seed Tone "$(od -An -v -tx1 "$(dirname "$0")/data/tone_880hz.mmf" |
  tr -d ' \n' | sed 's/../\\x&/g')" none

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
