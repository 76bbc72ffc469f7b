// What the browser page asks of the code beside running the programs: a
// name in the encoding it is to be stored in, the CVD file's name that
// tunepak forms, and a SMAF sound decoded for listening. Each answer is
// left in one buffer that the page then reads.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "belldb/cvd_name.h"
#include "belldb/decoding.h"
#include "belldb/smaf_sound.h"

namespace {

std::string answer;

// Leaves `value` as the answer; false, with no answer, for nothing.
bool Answer(std::optional<std::string> value) {
  answer = value.value_or("");
  return value.has_value();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* AnswerData() { return answer.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t AnswerSize() { return answer.size(); }

// The UTF-8 `text` in `encoding`. Each input comes as a pointer and a size,
// and ends in a zero byte too.
EMSCRIPTEN_KEEPALIVE bool EncodeText(const char* encoding, std::size_t,
                                     const char* text, std::size_t size) {
  return Answer(belldb::EncodedText(encoding, std::string_view(text, size)));
}

// The CVD file's name that tunepak forms from `name`, an MMF file's name or
// the one the user gives.
EMSCRIPTEN_KEEPALIVE bool FormCvdName(const char* name, std::size_t size) {
  return Answer(belldb::FormCvdName(std::string_view(name, size)));
}

// The sound of SMAF `data`: its rate is returned, 0 for none, and its
// 16-bit samples are the answer.
EMSCRIPTEN_KEEPALIVE std::uint32_t DecodeSound(const std::uint8_t* data,
                                               std::size_t size) {
  const std::optional<belldb::DecodedSound> sound =
      belldb::DecodeSmafSound(std::span(data, size));
  if (!sound) {
    Answer(std::nullopt);
    return 0;
  }
  const auto* bytes = reinterpret_cast<const char*>(sound->samples.data());
  Answer(std::string(bytes, bytes + sound->samples.size() * 2));
  return sound->rate;
}

}  // extern "C"
