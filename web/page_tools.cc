// What the page's worker calls in its one module: tunepak's packing and
// cvdinfo's listing and taking out, run on the chosen files read a piece at
// a time through the same code as the programs' and printing what they
// print; and the facts the page shows (the encodings, the fields it looks
// for), a name encoded, the CVD file's name formed, a sound decoded. Each
// answer is left in a slot that the worker then reads.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/console.h"
#include "app/cvd_file.h"
#include "app/data_note.h"
#include "app/examination.h"
#include "app/extraction.h"
#include "app/listing_form.h"
#include "app/messages.h"
#include "belldb/belldb.h"
#include "platform/names.h"
#include "platform/text_conversion.h"

namespace {

// The slots: the bytes made (a name, samples), what a run printed on
// standard output and on standard error, the page's plain words on why a
// packing failed or what a file is not, and a listing's JSON; and what a
// packing prints, and the page says, should the MMF file's bytes not be
// read after it.
enum Slot {
  kBytes,
  kOutput,
  kError,
  kPlainWords,
  kJson,
  kUnreadOutput,
  kUnreadError,
  kUnreadPlainWords,
  kSlotCount
};
std::array<std::string, kSlotCount> answers;

// Leaves `value` as the answer; false, with no answer, for nothing.
bool Answer(std::optional<std::string> value) {
  answers[kBytes] = value.value_or("");
  return value.has_value();
}

std::string_view View(const char* text, std::size_t size) {
  return {text, size};
}

// ---- The chosen files, which stay in the browser: the worker reads each
// piece asked for (a slice of the file), so that no file is held whole.

// Fills `size` bytes at `into` with those of the file `handle` at `offset`;
// false when the browser cannot read them (the file changed or went). The
// preprocessor splits "!==", so the body compares with "!=".
EM_JS(bool, ReadPageFile,
      (int handle, double offset, uint8_t* into, size_t size), {
        const piece = Module["readPiece"](handle, offset, size);
        if (!piece || piece.length != size) return false;
        HEAPU8.set(piece, into);
        return true;
      });

// The bytes of a file made here go into one buffer of the worker's, of
// their whole length: false when the browser has no memory for it.
EM_JS(bool, StartOutput, (double length),
      { return Module["startOutput"](length); });

// Copies the next piece of the file made here into that buffer; false when
// it would go beyond the length given.
EM_JS(bool, HandPiece, (const uint8_t* bytes, size_t size),
      { return Module["takePiece"](HEAPU8.subarray(bytes, bytes + size)); });

constexpr std::string_view kUnreadableReason =
    "the browser cannot read it any more (was it changed or moved since "
    "it was chosen?)";

belldb::ByteSource PageFileSource(int handle, std::uint64_t size) {
  return {size, [handle](std::uint64_t offset, std::span<std::uint8_t> into) {
            return ReadPageFile(handle, static_cast<double>(offset),
                                into.data(), into.size());
          }};
}

// A file of at most this many bytes is read whole at its first read, and
// its many small reads served from that copy, in one buffer kept for all:
// each read from the browser costs a trip out of the module.
constexpr std::uint64_t kWholeAtMost = 64 << 10;

// A chosen file as cvdinfo reads one: a failed read is the browser's.
cvdinfo::Readable PageReadable(int handle, std::uint64_t size) {
  static std::vector<std::uint8_t> whole;
  auto failed = std::make_shared<bool>(false);
  belldb::ByteSource source = PageFileSource(handle, size);
  if (size <= kWholeAtMost) {
    whole.resize(static_cast<std::size_t>(size));
    *failed = !ReadPageFile(handle, 0, whole.data(), whole.size());
    source.read = [](std::uint64_t offset, std::span<std::uint8_t> into) {
      if (offset > whole.size() || into.size() > whole.size() - offset) {
        return false;
      }
      std::copy_n(whole.begin() + static_cast<std::ptrdiff_t>(offset),
                  into.size(), into.begin());
      return true;
    };
  }
  source.read = [failed, read = source.read](std::uint64_t offset,
                                             std::span<std::uint8_t> into) {
    *failed = *failed || !read(offset, into);
    return !*failed;
  };
  return {std::move(source), [failed] { return !*failed; },
          [] {
            return cvdinfo::Failed{cvdinfo::Failure::kCannotRead,
                                   std::string(kUnreadableReason)};
          }};
}

// The MMF file as the writer takes it here: measured, and never read into
// the module, whose memory would keep its size for the page's life. Its
// field is the record's last, so the writer writes all before its bytes,
// and the worker puts them after, read a piece at a time from the file.
class PlacedInput final : public belldb::RecordInput {
 public:
  explicit PlacedInput(std::uint64_t length) : length_(length) {}

  std::uint64_t length() const override { return length_; }
  std::optional<belldb::InputFailure> Read(bool) override {
    return std::nullopt;
  }
  std::span<const std::uint8_t> bytes() const override { return {}; }

 private:
  std::uint64_t length_;
};

// A chosen file as a record's input, read whole into memory of its own in
// pieces, as the writer takes it.
class PageFileInput final : public belldb::RecordInput {
 public:
  PageFileInput(int handle, std::uint64_t length)
      : handle_(handle), length_(length) {}

  std::uint64_t length() const override { return length_; }
  std::optional<belldb::InputFailure> Read(bool terminated) override {
    using Kind = belldb::InputFailure::Kind;
    const std::size_t size = static_cast<std::size_t>(length_);
    copy_.reset(new (std::nothrow) std::uint8_t[size + 1]);
    if (!copy_) return belldb::InputFailure{Kind::kMemory, ""};
    // Large slices: each costs the browser a wait of its own.
    constexpr std::size_t kPiece = 32 << 20;
    for (std::size_t at = 0; at < size; at += kPiece) {
      const std::size_t piece = std::min(kPiece, size - at);
      if (!ReadPageFile(handle_, static_cast<double>(at), copy_.get() + at,
                        piece)) {
        copy_.reset();
        return belldb::InputFailure{Kind::kRead,
                                    std::string(kUnreadableReason)};
      }
    }
    copy_[size] = 0;
    size_ = size + (terminated ? 1 : 0);
    return std::nullopt;
  }
  std::span<const std::uint8_t> bytes() const override {
    return {copy_.get(), size_};
  }

 private:
  int handle_;
  std::uint64_t length_;
  std::unique_ptr<std::uint8_t[]> copy_;
  std::size_t size_ = 0;
};

// What the page says of a file that is no CVD file at all, beside
// cvdinfo's line on where it is damaged; nothing for one that begins as a
// CVD file does.
std::string NotCvdWords(const belldb::ByteSource& file) {
  const std::string_view name = belldb::kDatabaseName;
  if (file.size == 0) return "This file is empty: it is no CVD file.";
  std::vector<std::uint8_t> head(
      std::min<std::uint64_t>(name.size(), file.size));
  if (!file.read(0, head)) return "";
  if (std::string_view(reinterpret_cast<const char*>(head.data()),
                       head.size()) == name) {
    return "";
  }
  return "This is no CVD file: a CVD file begins with \"" + std::string(name) +
         "\", and this one does not. It may be another kind of file with "
         "the extension .cvd.";
}

// How a packing ended, for the page's plain words.
enum class Packed {
  kPacked,
  kNameNotStored,
  kNameTooLong,
  kFileNameTooLong,
  kNoDestinationName,
  kIsInput,
  kOpenError,
  kTooLarge,
  kMemoTooLarge,
  kMemory,
  kUnreadable,
};

// What the page says of each failure beside tunepak's message.
std::string_view PlainWords(Packed packed) {
  switch (packed) {
    case Packed::kPacked:
      return "";
    case Packed::kNameNotStored:
      return "The program refused the files; its message says why.";
    case Packed::kNameTooLong:
      return "The name takes more bytes than a bell's name holds. Shorten it; "
             "in UTF-8 most characters beyond English take two or three "
             "bytes, in the phones' code pages two.";
    case Packed::kFileNameTooLong:
      return "The CVD file's name is longer than the program takes: give a "
             "shorter one.";
    case Packed::kNoDestinationName:
      return "No CVD file's name can be made of that name: give one with "
             "letters before its extension.";
    case Packed::kIsInput:
      return "The CVD file would overwrite the MMF file or the memo: give it "
             "another name.";
    case Packed::kOpenError:
      return "The CVD file cannot be made under that name (a folder in it, "
             "say): give a plain file name.";
    case Packed::kTooLarge:
      return "The MMF file is larger than a CVD file can hold.";
    case Packed::kMemoTooLarge:
      return "The memo is larger than a CVD file can hold.";
    case Packed::kUnreadable:
      return "The browser could not read the MMF file or the memo any more: "
             "was it changed or moved since it was chosen? Choose it again.";
    case Packed::kMemory:
      break;
  }
  return "The browser gave the program too little memory for these files.";
}

// The page keeps its files in one folder, the root: the MMF file and the
// memo. Why the destination `path` cannot be opened, as the system would
// say it, or none; `*is` gets the file it names when it names one.
std::optional<std::string> DestinationFault(
    std::string_view path, std::span<const std::string_view> files,
    std::optional<std::string_view>* is) {
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = path.find('/', at);
    const std::string_view part = path.substr(at, slash - at);
    if (slash == std::string_view::npos) {
      for (const std::string_view file : files) {
        if (part == file) *is = file;
      }
      return std::nullopt;
    }
    at = slash + 1;
    if (part.empty() || part == "." || part == "..") continue;
    const bool is_file =
        std::find(files.begin(), files.end(), part) != files.end();
    return is_file ? "Not a directory" : "No such file or directory";
  }
}

// tunepak's run on `args` as the page gives them, the memo read from the
// page's file: what it prints goes into the slots, the CVD file's bytes
// before the MMF file's to the worker a piece at a time, and what it
// would print should the worker fail to read the MMF file after them.
Packed Pack(const std::string& name, const std::string& mmf_name,
            int mmf_handle, PlacedInput& mmf, PageFileInput* memo,
            const std::optional<std::string>& cvd_name) {
  using tunepak::kUsage;
  std::string& out = answers[kOutput];
  std::string& error = answers[kError];
  const std::optional<std::string> destination = belldb::FormCvdName(
      cvd_name ? *cvd_name : mmf_name, platform::kPathStyle);
  const std::optional<std::string> stored = platform::StoredName(name);
  if (const auto refused =
          tunepak::RefuseArguments(stored, mmf_name, destination)) {
    out = std::string(kUsage) + refused->message;
    switch (refused->refusal) {
      case tunepak::Refusal::kNameNotStored:
        return Packed::kNameNotStored;
      case tunepak::Refusal::kNameTooLong:
        return Packed::kNameTooLong;
      case tunepak::Refusal::kFileNameTooLong:
        return Packed::kFileNameTooLong;
      case tunepak::Refusal::kNoDestinationName:
        break;
    }
    return Packed::kNoDestinationName;
  }
  if (mmf.length() > belldb::kMaxDataLength) {
    out = tunepak::FileTooLarge();
    return Packed::kTooLarge;
  }
  if (memo && memo->length() > belldb::kMaxMemoLength) {
    out = tunepak::MemoTooLarge();
    return Packed::kMemoTooLarge;
  }
  const std::string_view memo_name = tunepak::kMemoFileName;
  std::vector<std::string_view> files = {mmf_name};
  if (memo) files.push_back(memo_name);
  std::optional<std::string_view> is;
  if (const auto fault = DestinationFault(*destination, files, &is)) {
    out = std::string(kUsage) + std::string(tunepak::kOpenError);
    error = app::ReasonLine(*destination, *fault);
    return Packed::kOpenError;
  }
  if (is) {
    out = std::string(kUsage) + std::string(tunepak::kIsInput);
    error = app::ReasonLine(*destination,
                            *is == memo_name ? tunepak::IsTheMemo(memo_name)
                                             : tunepak::IsTheMmfFile(mmf_name));
    return Packed::kIsInput;
  }

  belldb::BellRecord record;
  std::copy(stored->begin(), stored->end(), record.AlmName);
  record.AlmDataLen = static_cast<std::uint32_t>(mmf.length());
  // Nothing is written in place here: each input is read as the writer
  // comes to it.
  belldb::RecordInputs inputs{&mmf, memo};
  const tunepak::FileNames names{memo_name, *destination, mmf_name};
  // Handed on as it is written: the worker holds the CVD file.
  if (!StartOutput(static_cast<double>(belldb::DatabaseLength(record, inputs) -
                                       mmf.length()))) {
    out += tunepak::kMemoryError;
    return Packed::kMemory;
  }
  const belldb::ByteSink sink{
      [](std::span<const std::uint8_t> bytes, std::string* reason) {
        if (HandPiece(bytes.data(), bytes.size())) return true;
        *reason = "the file grew beyond its length";
        return false;
      }};
  // Where the MMF file's bytes are read, as far as tunepak has printed.
  std::size_t printed_before_data = 0;
  const auto failure =
      belldb::WriteDatabase(record, sink, inputs, [&](belldb::WriteStep step) {
        if (step == belldb::WriteStep::kWriteData) {
          printed_before_data = out.size();
        }
        out += tunepak::ProgressLine(step, names);
      });
  if (failure) {
    if (failure->kind == belldb::WriteFailure::Kind::kMemory) {
      out += tunepak::kMemoryError;
      return Packed::kMemory;
    }
    // The worker's sink takes every piece: an input could not be read.
    const tunepak::FailureMessage said = tunepak::MessageOf(*failure, names);
    out += said.message;
    error = app::ReasonLine(said.file_name, failure->reason);
    return Packed::kUnreadable;
  }
  const belldb::WriteFailure unread{belldb::WriteFailure::Kind::kReadData,
                                    std::string(kUnreadableReason)};
  const tunepak::FailureMessage said = tunepak::MessageOf(unread, names);
  answers[kUnreadOutput] =
      out.substr(0, printed_before_data) + std::string(said.message);
  answers[kUnreadError] = app::ReasonLine(said.file_name, unread.reason);
  answers[kUnreadPlainWords] = PlainWords(Packed::kUnreadable);
  // The note on data that are no sound reads their first bytes alone.
  std::vector<std::uint8_t> head(
      std::min<std::uint64_t>(tunepak::kNoteHeadSize, mmf.length()));
  if (!ReadPageFile(mmf_handle, 0, head.data(), head.size())) {
    out = answers[kUnreadOutput];
    error = answers[kUnreadError];
    return Packed::kUnreadable;
  }
  out += tunepak::kDone;
  error = tunepak::DataNote(mmf_name, mmf.length(), head);
  return Packed::kPacked;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* AnswerData(int slot) {
  return answers[slot].data();
}
EMSCRIPTEN_KEEPALIVE std::size_t AnswerSize(int slot) {
  return answers[slot].size();
}

// Each input comes as a pointer and a size, and ends in a zero byte too.

// The encodings offered, a line each: the name, a tab, and the words shown.
EMSCRIPTEN_KEEPALIVE void OfferedEncodings() {
  std::string lines;
  for (const belldb::OfferedEncoding& encoding : belldb::kOfferedEncodings) {
    lines += std::string(encoding.name) + "\t" +
             std::string(encoding.description) + "\n";
  }
  Answer(lines);
}

// The ids of the fields that the page offers to take out.
EMSCRIPTEN_KEEPALIVE int SoundFieldId() { return belldb::kAlmData.id; }
EMSCRIPTEN_KEEPALIVE int MemoFieldId() { return belldb::kAlmMemo.id; }

// The UTF-8 `text` in `encoding`.
EMSCRIPTEN_KEEPALIVE bool EncodeText(const char* encoding, std::size_t,
                                     const char* text, std::size_t size) {
  // The tables of the encodings that the browser does not encode into,
  // made once for each.
  static belldb::LookupTables tables;
  return Answer(belldb::EncodedText(encoding, View(text, size),
                                    platform::kTextConversion, tables));
}

// The CVD file's name that tunepak forms from `name`, an MMF file's name or
// the one the user gives.
EMSCRIPTEN_KEEPALIVE bool FormCvdName(const char* name, std::size_t size) {
  return Answer(belldb::FormCvdName(View(name, size), platform::kPathStyle));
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

// Each chosen file comes as the worker's handle for it and its size.

// "tunepak NAME MMF-FILE [CVD-NAME]" on the MMF file and, with `has_memo`,
// a memo.txt; `has_cvd_name` tells whether CVD-NAME is given. Returns 0
// when it packed, the CVD file's bytes before the MMF file's handed to the
// worker; else the page's plain words on why are left too.
EMSCRIPTEN_KEEPALIVE int PackFiles(const char* name, std::size_t name_size,
                                   const char* mmf_name,
                                   std::size_t mmf_name_size, int mmf,
                                   double mmf_size, bool has_memo, int memo,
                                   double memo_size, bool has_cvd_name,
                                   const char* cvd_name,
                                   std::size_t cvd_name_size) {
  for (std::string& answer : answers) answer.clear();
  PlacedInput mmf_input(static_cast<std::uint64_t>(mmf_size));
  std::optional<PageFileInput> memo_input;
  if (has_memo) memo_input.emplace(memo, static_cast<std::uint64_t>(memo_size));
  std::optional<std::string> given;
  if (has_cvd_name) given = std::string(cvd_name, cvd_name_size);
  Packed packed = Packed::kMemory;
  try {
    packed =
        Pack(std::string(name, name_size), std::string(mmf_name, mmf_name_size),
             mmf, mmf_input, memo_input ? &*memo_input : nullptr, given);
  } catch (const std::bad_alloc&) {
    answers[kOutput] += tunepak::kMemoryError;
  }
  answers[kPlainWords] = PlainWords(packed);
  return static_cast<int>(packed);
}

// "cvdinfo [--encoding ENCODING] NAME" and "cvdinfo --json ..." on the
// CVD file, from one walk, ENCODING none when empty: the listing is the
// output's answer, the JSON its own, and the plain words say what a file
// that is no CVD file is. Returns the listing's exit status.
EMSCRIPTEN_KEEPALIVE int ListFile(const char* name, std::size_t name_size,
                                  int file, double size, const char* encoding,
                                  std::size_t encoding_size) {
  for (std::string& answer : answers) answer.clear();
  std::optional<belldb::TextEncoding> found = belldb::TextEncoding{};
  if (encoding_size > 0) {
    bool unknown = false;
    found = belldb::FindEncoding(std::string(encoding, encoding_size),
                                 platform::kTextConversion, &unknown);
  }
  if (!found) return 2;
  const auto to = [](Slot slot) {
    return [slot](std::string_view text) { answers[slot] += text; };
  };
  const cvdinfo::FormOutput text{
      .encoding = &*found, .out = to(kOutput), .fail = to(kOutput)};
  const cvdinfo::FormOutput json{
      .encoding = &*found, .out = to(kJson), .fail = to(kJson)};
  const cvdinfo::FormTold forms[] = {{&cvdinfo::kTextForm, &text},
                                     {&cvdinfo::kJsonForm, &json}};
  try {
    const cvdinfo::FileName file_name{std::string(name, name_size)};
    const cvdinfo::Readable readable =
        PageReadable(file, static_cast<std::uint64_t>(size));
    const bool whole = cvdinfo::ExamineInForms(forms, file_name, readable);
    if (!whole) answers[kPlainWords] = NotCvdWords(readable.source);
    return whole ? 0 : 1;
  } catch (const std::bad_alloc&) {
    for (std::string& answer : answers) answer.clear();
    answers[kError] = "cvdinfo: not enough memory\n";
    return 1;
  }
}

// Where "cvdinfo --extract OUT NAME" (or --extract-memo, with `memo`)
// finds the field in the CVD file: true with its offset and length as the
// answer, a line "OFFSET LENGTH", for the worker to read out; or false with
// what cvdinfo prints.
EMSCRIPTEN_KEEPALIVE bool TakeOut(const char* name, std::size_t name_size,
                                  int file, double size, bool memo) {
  for (std::string& answer : answers) answer.clear();
  const cvdinfo::FileName file_name{std::string(name, name_size)};
  const auto located =
      cvdinfo::Locate(memo ? cvdinfo::kMemo : cvdinfo::kSound, file_name,
                      PageReadable(file, static_cast<std::uint64_t>(size)));
  if (const auto* line = std::get_if<std::string>(&located)) {
    answers[kOutput] = *line;
    return false;
  }
  const cvdinfo::Located& data = std::get<cvdinfo::Located>(located);
  answers[kBytes] =
      std::to_string(data.offset) + " " + std::to_string(data.length);
  return true;
}

}  // extern "C"

// Making a ring, and playing a sound of any size a piece at a time.
namespace {

// The wave that FindSoundWave found, and the decoder's state between the
// pieces of DecodeSoundPiece: one sound at a time.
belldb::SmafWave found_wave{};
std::uint64_t bytes_needed = 0;
belldb::AdpcmState decoding;

// The largest count that a double of the page holds exactly.
constexpr double kLargestWhole = 9007199254740992.0;

}  // namespace

extern "C" {

// `count` samples of a mono sound at `rate` (full scale ±1) faded in and
// out over the seconds given, brought to just under full scale and written
// as an MMF file, which is the answer; false for a rate that SMAF has not,
// or when memory runs out.
EMSCRIPTEN_KEEPALIVE bool MakeRingtone(const float* samples, std::size_t count,
                                       std::uint32_t rate, double fade_in,
                                       double fade_out) {
  try {
    const std::vector<std::int16_t> ring = belldb::PrepareRingtone(
        std::span(samples, count), rate, fade_in, fade_out);
    const std::vector<std::uint8_t> mmf = belldb::MakeSmafFile(ring, rate);
    if (mmf.empty()) return Answer(std::nullopt);
    return Answer(std::string(mmf.begin(), mmf.end()));
  } catch (const std::bad_alloc&) {
    return Answer(std::nullopt);
  }
}

// The size of the file that MakeRingtone makes of `count` samples at
// `rate`; 0 for a rate that SMAF has not.
EMSCRIPTEN_KEEPALIVE double RingtoneSize(double count, std::uint32_t rate) {
  if (!(count >= 0 && count <= kLargestWhole)) return 0;
  return static_cast<double>(
      belldb::SmafFileSize(static_cast<std::uint64_t>(count), rate));
}

// Where the sound of an MMF file of `file_size` bytes lies, given its first
// `size` bytes (a few thousand hold the heads of most). Returns 1 when
// found (SoundWaveAt tells where), 0 when the file has no sound to play,
// and -1 when the heads run beyond the bytes given: SoundWaveAt(3) then
// tells how many of the first bytes to give.
EMSCRIPTEN_KEEPALIVE int FindSoundWave(const std::uint8_t* data,
                                       std::size_t size, double file_size) {
  bytes_needed = 0;
  const std::span given(data, size);
  if (!(file_size >= 0 && file_size <= kLargestWhole)) file_size = 0;
  belldb::ByteSource source{
      static_cast<std::uint64_t>(file_size),
      [given](std::uint64_t offset, std::span<std::uint8_t> into) {
        if (offset + into.size() > given.size()) {
          bytes_needed = std::max(bytes_needed, offset + into.size());
          return false;
        }
        std::copy_n(given.begin() + static_cast<std::ptrdiff_t>(offset),
                    into.size(), into.begin());
        return true;
      }};
  source.size = std::max<std::uint64_t>(source.size, size);
  const std::optional<belldb::SmafWave> wave = belldb::FindSmafWave(source);
  if (wave) {
    found_wave = *wave;
    return 1;
  }
  return bytes_needed > 0 ? -1 : 0;
}

// Of the wave found: 0 its rate, 1 its first byte's offset in the file, 2
// its length in bytes (two samples each), 3 the bytes that FindSoundWave
// asks for.
EMSCRIPTEN_KEEPALIVE double SoundWaveAt(int what) {
  switch (what) {
    case 0:
      return found_wave.rate;
    case 1:
      return static_cast<double>(found_wave.offset);
    case 2:
      return static_cast<double>(found_wave.length);
    default:
      return static_cast<double>(bytes_needed);
  }
}

// Begins decoding a wave: its pieces then go to DecodeSoundPiece in order.
EMSCRIPTEN_KEEPALIVE void StartSoundDecoding() { decoding = {}; }

// The next `size` bytes of the wave decoded: their 16-bit samples, two for
// each byte, are the answer.
EMSCRIPTEN_KEEPALIVE bool DecodeSoundPiece(const std::uint8_t* codes,
                                           std::size_t size) {
  if (size > std::string().max_size() / 4) return Answer(std::nullopt);
  try {
    std::string& samples = answers[kBytes];
    samples.resize(size * 4);
    belldb::DecodeAdpcm(
        std::span(codes, size), decoding,
        std::span(reinterpret_cast<std::int16_t*>(samples.data()), size * 2));
    return true;
  } catch (const std::bad_alloc&) {
    return Answer(std::nullopt);
  }
}

}  // extern "C"
