// cvdinfo's look at one CVD file: checked whole, then told in the form that
// the command line chose (see listing_form.h).
#ifndef TUNEPAK_APP_EXAMINATION_H_
#define TUNEPAK_APP_EXAMINATION_H_

#include <span>

#include "app/cvd_file.h"
#include "app/listing_form.h"

namespace cvdinfo {

// Examines the file `name` in `form`. True when it is undamaged and was
// read whole.
bool ExamineFile(const ListingForm& form, const FormOutput& output,
                 const FileName& name);

// The same of the file `name` once open, as `file`.
bool ExamineReadable(const ListingForm& form, const FormOutput& output,
                     const FileName& name, const Readable& file);

// The same told in several forms at once, from one check and one walk (the
// page shows the listing for people and reads the JSON). True when every
// form was told of it whole.
struct FormTold {
  const ListingForm* form = nullptr;
  const FormOutput* output = nullptr;
};
bool ExamineInForms(std::span<const FormTold> forms, const FileName& name,
                    const Readable& file);

}  // namespace cvdinfo

#endif  // TUNEPAK_APP_EXAMINATION_H_
