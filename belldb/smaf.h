// A look at sound data as SMAF, the chunked format that most MMF files are
// in: whether the data are SMAF, and which chunks they hold or why not.
#ifndef TUNEPAK_BELLDB_SMAF_H_
#define TUNEPAK_BELLDB_SMAF_H_

#include <cstdint>
#include <span>
#include <string>

namespace belldb {

// One phrase for the listing, such as "SMAF with CNTI, ATR 0 and a CRC, of
// the size it declares" or "not SMAF: it begins \"RIFF\"". Only the chunks'
// layout is looked at; their contents and the CRC are not judged. The phrase
// stays short however many chunks the data hold.
std::string DescribeSmaf(std::span<const std::uint8_t> data);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SMAF_H_
