// An open file as the sink that the writer writes a CVD file to, each piece
// written whole at its position.
#ifndef TUNEPAK_PLATFORM_FILE_SINK_H_
#define TUNEPAK_PLATFORM_FILE_SINK_H_

#include "belldb/belldb.h"
#include "platform/files.h"

namespace platform {

// The file open as `file`, which must outlive the sink, each piece written
// whole at its position; the reason of a failure is the system's (see
// FailureReason).
belldb::ByteSink FileSink(const File& file);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_FILE_SINK_H_
