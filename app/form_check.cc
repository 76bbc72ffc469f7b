// cvdinfo --check: nothing said of an undamaged file, and of any other what
// the form it is given says.
#include <optional>

#include "app/listing_form.h"

namespace cvdinfo {
namespace {

std::optional<FileListing> ListNothing(const FormOutput&, const FileName&,
                                       const belldb::ByteSource&,
                                       const belldb::Database&) {
  return std::nullopt;
}

}  // namespace

ListingForm CheckOnly(const ListingForm& form) {
  ListingForm check = form;
  check.begin = ListNothing;
  check.heads_several_files = false;  // no listing to head
  return check;
}

}  // namespace cvdinfo
