// Opening and checking a CVD file, and the lines that say what failed.
#include "app/cvd_file.h"

#include "belldb/console.h"

namespace cvdinfo {

std::string FailureLine(Failure failure, const FileName& name) {
  switch (failure) {
    case Failure::kIsStream:
      return "cvdinfo: " + name.shown +
             " is standard output or standard error; it is left as it was\n";
    case Failure::kCannotOpen:
      return "cvdinfo: cannot open " + name.shown + "\n";
    case Failure::kCannotRead:
      return "cvdinfo: cannot read " + name.shown + "\n";
  }
  return "";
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

std::optional<Failure> Open(const FileName& name,
                            std::optional<OpenFile>& file) {
  // Asked by name before the run, so that not even "cannot open" goes into
  // a file that the shell could open and this program cannot; and again
  // once open.
  if (name.is_stream_target) return Failure::kIsStream;
  const std::optional<belldb::InputFile> input =
      belldb::OpenInputFile(name.path.c_str());
  if (!input) return Failure::kCannotOpen;
  file.emplace(*input);
  if (belldb::KeepMessagesOutOf(file->reader.file)) {
    file.reset();
    return Failure::kIsStream;
  }
  return std::nullopt;
}

Checked Check(belldb::FileReader& reader, const belldb::RecordVisitor& visit) {
  auto read = belldb::ReadDatabase(belldb::SourceOf(reader), visit);
  if (!belldb::EndsWhereMeasured(reader) ||
      std::holds_alternative<belldb::Unreadable>(read)) {
    return Failure::kCannotRead;
  }
  if (auto* damage = std::get_if<belldb::Damage>(&read)) {
    return std::move(*damage);
  }
  return std::move(std::get<belldb::Database>(read));
}

}  // namespace cvdinfo
