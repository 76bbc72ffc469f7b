// The name of the CVD file, formed from the MMF file's name or from a name
// the user gives: the same folder, the file name's base, and ".cvd".
#ifndef TUNEPAK_BELLDB_CVD_NAME_H_
#define TUNEPAK_BELLDB_CVD_NAME_H_

#include <optional>
#include <string>
#include <string_view>

namespace belldb {

// The base is the last path component with its leading dots skipped, up to
// the next dot: "my.dir/.song.mmf" gives "my.dir/song.cvd". Returns nothing
// when there is no base, as for "", "..." or "dir/".
std::optional<std::string> FormCvdName(std::string_view source);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_CVD_NAME_H_
