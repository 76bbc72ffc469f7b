// One CVD file, checked and then walked again for its form.
#include "app/examination.h"

#include <optional>
#include <variant>

#include "belldb/belldb.h"

namespace cvdinfo {

bool ExamineFile(const ListingForm& form, const FormOutput& output,
                 const FileName& name) {
  std::optional<OpenFile> file;
  if (const std::optional<Failed> failure = Open(name, file)) {
    form.unreadable(output, name, *failure);
    return false;
  }
  return ExamineReadable(form, output, name, ReadableOf(file->reader));
}

bool ExamineReadable(const ListingForm& form, const FormOutput& output,
                     const FileName& name, const Readable& file) {
  const Checked checked = Check(file);
  if (const auto* failure = std::get_if<Failed>(&checked)) {
    form.unreadable(output, name, *failure);
    return false;
  }
  if (const auto* damage = std::get_if<belldb::Damage>(&checked)) {
    form.damaged(output, name, *damage);
    return false;
  }
  // Checked whole, the file is read again to be listed, so that a damaged
  // one gets only its line.
  const auto& database = std::get<belldb::Database>(checked);
  std::optional<FileListing> listing =
      form.begin(output, name, file.source, database);
  if (!listing) return true;  // the check is all that the form tells
  bool going = true;
  const auto again =
      belldb::ReadDatabase(file.source, [&](const belldb::Record& record) {
        if (going) going = listing->record(record);
      });
  // Whole, unless it changed meanwhile or the form could go no further.
  const bool whole =
      going && std::holds_alternative<belldb::Database>(again) && file.whole();
  listing->end(whole ? std::nullopt : std::optional(file.failure()));
  return whole;
}

}  // namespace cvdinfo
