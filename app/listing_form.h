// cvdinfo's forms of output (the listing for people, JSON, --check): what
// each says of a file as the examination walks it, and what it asks of the
// run. Each form is a file of its own, form_NAME.cc.
#ifndef TUNEPAK_APP_LISTING_FORM_H_
#define TUNEPAK_APP_LISTING_FORM_H_

#include <functional>
#include <optional>
#include <string>

#include "app/cvd_file.h"
#include "belldb/belldb.h"

namespace cvdinfo {

// Where a form's words go, as the run sets them up.
struct FormOutput {
  const belldb::TextEncoding* encoding = nullptr;  // of the stored texts
  belldb::TextOut out = nullptr;  // the listing, a piece at a time
  // A failure's line for people, which is to be said at once.
  std::function<void(const std::string& line)> fail = nullptr;
  bool headed = false;  // each listing under its file's name
};

// The listing of one undamaged file, once begun: each record as it is read
// again, false when the listing can go no further (no more records are
// given), and then its end, whole or cut short by the `problem` that ended
// the read. The two are closures over the listing's own state.
struct FileListing {
  std::function<bool(const belldb::Record& record)> record;
  std::function<void(const std::optional<Failed>& problem)> end;
};

struct ListingForm {
  // Begins the listing of the undamaged file `name`, read from `file` and
  // checked as `database`; none when the form lists nothing, the check
  // being all that it tells of an undamaged file.
  std::optional<FileListing> (*begin)(
      const FormOutput& output, const FileName& name,
      const belldb::ByteSource& file,
      const belldb::Database& database) = nullptr;
  // Tells of a file found damaged, or that could not be read at all.
  void (*damaged)(const FormOutput& output, const FileName& name,
                  const belldb::Damage& damage) = nullptr;
  void (*unreadable)(const FormOutput& output, const FileName& name,
                     const Failed& failure) = nullptr;

  // What the form asks of the run: of several files, each listing under
  // its name; standard output kept for what a script reads, failures'
  // lines going to standard error alone; and its text in UTF-8 just as it
  // is wherever it goes.
  bool heads_several_files = false;
  bool failures_off_output = false;
  bool utf8_as_it_is = false;
};

extern const ListingForm kTextForm;  // for people (form_text.cc)
extern const ListingForm kJsonForm;  // --json: an object a file

// --check: `form` telling only of a file that is damaged or unreadable.
ListingForm CheckOnly(const ListingForm& form);

}  // namespace cvdinfo

#endif  // TUNEPAK_APP_LISTING_FORM_H_
