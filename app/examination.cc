// One CVD file, checked and then walked again for its form.
#include "app/examination.h"

#include <algorithm>
#include <optional>
#include <span>
#include <variant>
#include <vector>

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
  const FormTold told[] = {{&form, &output}};
  return ExamineInForms(told, name, file);
}

bool ExamineInForms(std::span<const FormTold> forms, const FileName& name,
                    const Readable& file) {
  const Checked checked = Check(file);
  if (const auto* failure = std::get_if<Failed>(&checked)) {
    for (const FormTold& told : forms) {
      told.form->unreadable(*told.output, name, *failure);
    }
    return false;
  }
  if (const auto* damage = std::get_if<belldb::Damage>(&checked)) {
    for (const FormTold& told : forms) {
      told.form->damaged(*told.output, name, *damage);
    }
    return false;
  }
  // Checked whole, the file is read again to be listed, so that a damaged
  // one gets only its line.
  const auto& database = std::get<belldb::Database>(checked);
  struct Going {
    std::optional<FileListing> listing;
    bool going = true;
  };
  std::vector<Going> listings;
  for (const FormTold& told : forms) {
    listings.push_back(
        {told.form->begin(*told.output, name, file.source, database)});
  }
  const bool any = std::any_of(listings.begin(), listings.end(),
                               [](const Going& each) { return each.listing; });
  if (!any) return true;  // the check is all that the forms tell
  const auto again =
      belldb::ReadDatabase(file.source, [&](const belldb::Record& record) {
        for (Going& each : listings) {
          if (each.listing && each.going) {
            each.going = each.listing->record(record);
          }
        }
      });
  // Whole, unless it changed meanwhile or the form could go no further.
  const bool read_whole =
      std::holds_alternative<belldb::Database>(again) && file.whole();
  bool all_whole = true;
  for (Going& each : listings) {
    if (!each.listing) continue;  // the check is all that the form tells
    const bool whole = each.going && read_whole;
    each.listing->end(whole ? std::nullopt : std::optional(file.failure()));
    all_whole = all_whole && whole;
  }
  return all_whole;
}

}  // namespace cvdinfo
