// Opening and checking a CVD file, and the lines that say what failed.
#include "app/cvd_file.h"

#include "app/console.h"
#include "platform/reasons.h"

namespace cvdinfo {

// Only the two "cannot" lines carry the reason; for a standard stream's file, `failed.reason` is
// ignored. `name.shown` goes in as it is, since FileName has already passed it through ShownName.
std::string FailureLine(const Failed& failed, const FileName& name) {
  switch (failed.failure) {
    case Failure::kIsStream:
      return "cvdinfo: " + name.shown +
             " is standard output or standard error; it is left as it was\n";
    case Failure::kCannotOpen:
      return "cvdinfo: cannot open " + name.shown + ReasonPart(failed.reason) +
             "\n";
    case Failure::kCannotRead:
      return "cvdinfo: cannot read " + name.shown + ReasonPart(failed.reason) +
             "\n";
  }
  return "";
}

// An empty reason adds no colon either, so the line then ends right after the file's name.
std::string ReasonPart(std::string_view reason) {
  return reason.empty() ? "" : ": " + belldb::ShownName(reason);
}

std::string_view FailureWords(Failure failure) {
  switch (failure) {
    case Failure::kIsStream:
      return "it is standard output or standard error; it is left as it was";
    case Failure::kCannotOpen:
      return "cannot open";
    case Failure::kCannotRead:
      return "cannot read";
  }
  return "";
}

std::string DamageLine(const FileName& name, const belldb::Damage& damage) {
  return name.shown + ": byte " + std::to_string(damage.offset) + ": " +
         damage.problem + "\n";
}

// Returns nothing on success, with `file` filled. The first two refusals return before `file` is
// touched, so a caller that passes one already filled gets it back unchanged.
std::optional<Failed> Open(const FileName& name,
                           std::optional<OpenFile>& file) {
  // Asked by name before the run, so that not even "cannot open" goes into
  // a file that the shell could open and this program cannot; and again
  // once open.
  if (name.is_stream_target) return Failed{Failure::kIsStream, ""};
  std::optional<platform::InputFile> input =
      platform::OpenInputFile(name.path.c_str());
  if (!input) return Failed{Failure::kCannotOpen, platform::FailureReason()};
  file.emplace(std::move(*input));
  // The call also bars the stream for the rest of the run, and the reset closes the file unread.
  if (app::KeepMessagesOutOf(file->reader.file)) {
    file.reset();
    return Failed{Failure::kIsStream, ""};
  }
  return std::nullopt;
}

Failed ReadFailure(const platform::FileReader& reader) {
  return {Failure::kCannotRead, reader.failure_reason};
}

// The lambdas hold `reader` by reference, so it must outlive the Readable and stay where it is.
Readable ReadableOf(platform::FileReader& reader) {
  return {platform::SourceOf(reader),
          [&reader] { return platform::EndsWhereMeasured(reader); },
          [&reader] { return ReadFailure(reader); }};
}

// `whole` always holds here, so `failure` is asked only if ReadDatabase itself returns Unreadable;
// it then gives kCannotRead without a reason.
Readable ReadableOf(std::span<const std::uint8_t> bytes) {
  return {belldb::MemorySource(bytes), [] { return true; },
          [] { return Failed{}; }};
}

Checked Check(const Readable& file, const belldb::RecordVisitor& visit) {
  auto read = belldb::ReadDatabase(file.source, visit);
  // A failed read outranks damage: bytes cut short or changed meanwhile could pass for a damaged
  // file. `visit` may have been handed records by then, so they count only once the result is
  // known.
  if (!file.whole() || std::holds_alternative<belldb::Unreadable>(read)) {
    return file.failure();
  }
  if (auto* damage = std::get_if<belldb::Damage>(&read)) {
    return std::move(*damage);
  }
  return std::move(std::get<belldb::Database>(read));
}

}  // namespace cvdinfo
