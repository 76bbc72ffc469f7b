// cvdinfo's listing for people: the front and each record, and a line for
// each failure.
#include <optional>

#include "app/cvd_file.h"
#include "app/listing_form.h"
#include "belldb/belldb.h"

namespace cvdinfo {
namespace {

std::optional<FileListing> Begin(const FormOutput& output, const FileName& name,
                                 const belldb::ByteSource& file,
                                 const belldb::Database& database) {
  if (output.headed) output.out(name.shown + ":\n");
  const belldb::Listing listing =
      belldb::ListFront(file, database, *output.encoding, output.out);
  return FileListing{
      // A value that cannot be read ends only its record's listing.
      .record =
          [listing](const belldb::Record& record) {
            belldb::ListRecord(listing, record);
            return true;
          },
      .end =
          [fail = output.fail, name](const std::optional<Failed>& problem) {
            if (problem) fail(FailureLine(*problem, name));
          },
  };
}

void Damaged(const FormOutput& output, const FileName& name,
             const belldb::Damage& damage) {
  output.fail(DamageLine(name, damage));
}

void Unreadable(const FormOutput& output, const FileName& name,
                const Failed& failure) {
  output.fail(FailureLine(failure, name));
}

}  // namespace

const ListingForm kTextForm{
    .begin = Begin,
    .damaged = Damaged,
    .unreadable = Unreadable,
    .heads_several_files = true,
};

}  // namespace cvdinfo
