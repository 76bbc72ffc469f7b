// cvdinfo --extract and --extract-memo: the sound data or the memo of a CVD
// file's one record, written to a new file or to standard output.
#ifndef TUNEPAK_APP_EXTRACTION_H_
#define TUNEPAK_APP_EXTRACTION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/cvd_file.h"
#include "belldb/belldb.h"

namespace cvdinfo {

// The OUT that stands for standard output.
inline constexpr std::string_view kStandardOutput = "-";

// What an extraction takes out of the record: a field's bytes, a text
// without its terminating zero.
struct Extraction {
  const belldb::PropertyDef& field;
  std::string_view what;  // in messages
};
inline constexpr Extraction kSound{belldb::kAlmData, "sound"};
inline constexpr Extraction kMemo{belldb::kAlmMemo, "memo"};

// Writes the field of the file `name` to `out`, when the whole file is
// undamaged. A file that is there already is never touched, and none is
// left that was not written whole. Any failure ends the run.
void Extract(const Extraction& extraction, const FileName& name,
             const FileName& out);

// Where the field lies in the checked file `name`: its data, a text's
// without the zero byte; or the line that says why it cannot be taken out.
struct Located {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
std::variant<Located, std::string> Locate(const Extraction& extraction,
                                          const FileName& name,
                                          const Readable& file);

}  // namespace cvdinfo

#endif  // TUNEPAK_APP_EXTRACTION_H_
