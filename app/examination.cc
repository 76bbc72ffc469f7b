// One CVD file, checked and listed.
#include "app/examination.h"

#include <optional>
#include <variant>

#include "belldb/belldb.h"

namespace cvdinfo {
namespace {

// The listing for people of the file checked as `database`. True when the
// file was read whole.
bool ListForPeople(const Examination& examination, const FileName& name,
                   const Readable& file, const belldb::Database& database) {
  if (examination.headed) examination.out(name.shown + ":\n");
  const belldb::ByteSource& source = file.source;
  const belldb::Listing listing = belldb::ListFront(
      source, database, *examination.encoding, examination.out);
  const auto again =
      belldb::ReadDatabase(source, [&listing](const belldb::Record& record) {
        belldb::ListRecord(listing, record);
      });
  // Unless it changed meanwhile.
  if (std::holds_alternative<belldb::Database>(again) && file.whole()) {
    return true;
  }
  examination.fail(FailureLine(file.failure(), name));
  return false;
}

// The same as JSON. A file that cannot be read again as it was checked
// ends its object as unreadable, after the records listed before.
bool ListAsJson(const Examination& examination, const FileName& name,
                const Readable& file, const belldb::Database& database) {
  const belldb::ByteSource& source = file.source;
  belldb::JsonListing listing = belldb::JsonFront(
      name.name, source, database, *examination.encoding, examination.out);
  bool values_read = true;
  const auto again = belldb::ReadDatabase(
      source, [&listing, &values_read](const belldb::Record& record) {
        if (values_read) values_read = belldb::JsonRecord(listing, record);
      });
  const bool whole = values_read &&
                     std::holds_alternative<belldb::Database>(again) &&
                     file.whole();
  belldb::JsonEnd(listing, whole ? "" : FailureWords(Failure::kCannotRead));
  return whole;
}

// Says that the file `name` could not be read.
bool Unread(const Examination& examination, const FileName& name,
            const Failed& failure) {
  if (examination.json) {
    examination.out(
        belldb::JsonUnreadable(name.name, FailureWords(failure.failure)));
  } else {
    examination.fail(FailureLine(failure, name));
  }
  return false;
}

}  // namespace

bool ExamineFile(const Examination& examination, const FileName& name) {
  std::optional<OpenFile> file;
  if (const std::optional<Failed> failure = Open(name, file)) {
    return Unread(examination, name, *failure);
  }
  return ExamineReadable(examination, name, ReadableOf(file->reader));
}

bool ExamineReadable(const Examination& examination, const FileName& name,
                     const Readable& file) {
  const Checked checked = Check(file);
  if (const auto* failure = std::get_if<Failed>(&checked)) {
    return Unread(examination, name, *failure);
  }
  if (const auto* damage = std::get_if<belldb::Damage>(&checked)) {
    if (examination.json) {
      examination.out(belldb::JsonDamaged(name.name, *damage));
    } else {
      examination.fail(DamageLine(name, *damage));
    }
    return false;
  }
  if (examination.check_only) return true;
  // Checked whole, the file is read again to be listed, so that a damaged
  // one gets only its line.
  const auto& database = std::get<belldb::Database>(checked);
  return examination.json ? ListAsJson(examination, name, file, database)
                          : ListForPeople(examination, name, file, database);
}

}  // namespace cvdinfo
