// The name of the CVD file.
#include "belldb/cvd_name.h"

#include "belldb/file_io.h"

namespace belldb {

std::optional<std::string> FormCvdName(std::string_view source) {
  const std::size_t folder_length = FolderPrefixLength(source);
  const std::string_view file_name = source.substr(folder_length);
  const std::size_t base_start = file_name.find_first_not_of('.');
  if (base_start == std::string_view::npos) return std::nullopt;
  const std::size_t base_end = file_name.find('.', base_start);
  const std::string_view base =
      file_name.substr(base_start, base_end - base_start);

  std::string name(source.substr(0, folder_length));
  name += base;
  name += ".cvd";
  return name;
}

}  // namespace belldb
