// A small tool for the end-to-end suite and the bench: 16-bit samples on
// standard input written as an MMF file on standard output, or an MMF file
// decoded back to samples, a piece at a time, as the page plays it.
//   smaf_encode RATE [BEST PER-STEP] < samples.s16le > sound.mmf
// (the search's widths, adpcm_encoder.h: 1 0 is the greedy choice)
//   smaf_encode --decode < sound.mmf > samples.s16le   (the rate on stderr)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "belldb/belldb.h"

namespace {

std::vector<std::uint8_t> ReadAll() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin));) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

int Decode() {
  const std::vector<std::uint8_t> data = ReadAll();
  const belldb::ByteSource source = belldb::MemorySource(data);
  const auto wave = belldb::FindSmafWave(source);
  if (!wave) {
    std::fputs("no sound\n", stderr);
    return 1;
  }
  std::fprintf(stderr, "%u\n", wave->rate);
  belldb::AdpcmState state;
  std::vector<std::int16_t> samples;
  // Odd pieces, to show that the state carries across them.
  const bool read = belldb::ReadInPieces(
      belldb::Window(source, wave->offset, wave->length), 777,
      [&](std::span<const std::uint8_t> piece, bool) {
        samples.resize(piece.size() * 2);
        belldb::DecodeAdpcm(piece, state, samples);
        for (const std::int16_t sample : samples) {
          const auto value = static_cast<std::uint16_t>(sample);
          std::putchar(value & 0xff);
          std::putchar(value >> 8);
        }
        return true;
      });
  return read && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--decode") == 0) return Decode();
  if (argc != 2 && argc != 4) {
    std::fputs("usage: smaf_encode RATE [BEST PER-STEP] | --decode\n", stderr);
    return 2;
  }
  const auto rate =
      static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  belldb::AdpcmSearch search;
  if (argc == 4) {
    search = {std::strtoul(argv[2], nullptr, 10),
              std::strtoul(argv[3], nullptr, 10)};
  }
  const std::vector<std::uint8_t> bytes = ReadAll();
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  const std::vector<std::uint8_t> file =
      belldb::MakeSmafFile(samples, rate, search);
  if (file.empty()) {
    std::fputs("not a rate of SMAF\n", stderr);
    return 2;
  }
  return std::fwrite(file.data(), 1, file.size(), stdout) == file.size() &&
                 std::fflush(stdout) == 0
             ? 0
             : 1;
}
