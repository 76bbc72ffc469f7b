// cvdinfo --json: one object a file, on one line, whatever befalls it.
#include <memory>
#include <optional>

#include "app/cvd_file.h"
#include "app/listing_form.h"
#include "belldb/belldb.h"

namespace cvdinfo {
namespace {

// A file that cannot be read again as it was checked ends its object as
// unreadable, after the records listed before.
std::optional<FileListing> Begin(const FormOutput& output, const FileName& name,
                                 const belldb::ByteSource& file,
                                 const belldb::Database& database) {
  const auto listing = std::make_shared<belldb::JsonListing>(belldb::JsonFront(
      name.name, file, database, *output.encoding, output.out));
  return FileListing{
      .record =
          [listing](const belldb::Record& record) {
            return belldb::JsonRecord(*listing, record);
          },
      .end =
          [listing](const std::optional<Failed>& problem) {
            belldb::JsonEnd(*listing,
                            problem ? FailureWords(problem->failure) : "",
                            problem ? problem->reason : "");
          },
  };
}

void Damaged(const FormOutput& output, const FileName& name,
             const belldb::Damage& damage) {
  output.out(belldb::JsonDamaged(name.name, damage));
}

void Unreadable(const FormOutput& output, const FileName& name,
                const Failed& failure) {
  output.out(belldb::JsonUnreadable(name.name, FailureWords(failure.failure),
                                    failure.reason));
}

}  // namespace

const ListingForm kJsonForm{
    .begin = Begin,
    .damaged = Damaged,
    .unreadable = Unreadable,
    .failures_off_output = true,
    .utf8_as_it_is = true,
};

}  // namespace cvdinfo
