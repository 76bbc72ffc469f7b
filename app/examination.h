// cvdinfo's look at one CVD file: checked whole, then listed for people or
// as JSON, or with --check only told when it is damaged or unreadable.
#ifndef TUNEPAK_APP_EXAMINATION_H_
#define TUNEPAK_APP_EXAMINATION_H_

#include <functional>
#include <string>

#include "app/cvd_file.h"
#include "belldb/belldb.h"

namespace cvdinfo {

struct Examination {
  bool json = false;
  bool check_only = false;
  bool headed = false;  // each listing for people under its file's name
  const belldb::TextEncoding* encoding = nullptr;
  belldb::TextOut out = nullptr;  // the listing, a piece at a time
  // A failure's line for people, which is to be said at once.
  std::function<void(const std::string& line)> fail = nullptr;
};

// Examines the file `name`. True when it is undamaged and was read whole.
bool ExamineFile(const Examination& examination, const FileName& name);

// The same of the file `name` once open, as `file`.
bool ExamineReadable(const Examination& examination, const FileName& name,
                     const Readable& file);

}  // namespace cvdinfo

#endif  // TUNEPAK_APP_EXAMINATION_H_
