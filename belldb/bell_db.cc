// The writer of a whole CVD file.
#include "belldb/bell_db.h"

#include <array>
#include <cstring>
#include <utility>

#include "belldb/bytes.h"
#include "belldb/console.h"
#include "belldb/header.h"
#include "belldb/output.h"

namespace belldb {
namespace {

void WriteFieldHead(const OutputFile& out, const PropertyDef& property,
                    std::uint32_t length) {
  WriteOrFail(out, std::array{property.id});
  WriteOrFail(out, std::array{static_cast<std::uint8_t>(property.type)});
  std::array<std::uint8_t, 4> length_bytes;
  PutU32(length_bytes.data(), length);
  WriteOrFail(out, length_bytes);
}

void WriteU16Field(const OutputFile& out, const PropertyDef& property,
                   std::uint16_t value) {
  std::array<std::uint8_t, 2> data;
  PutU16(data.data(), value);
  WriteField(out, property, data);
}

void WriteU32Field(const OutputFile& out, const PropertyDef& property,
                   std::uint32_t value) {
  std::array<std::uint8_t, 4> data;
  PutU32(data.data(), value);
  WriteField(out, property, data);
}

// The bytes of `text` and its terminating zero.
void WriteTextField(const OutputFile& out, const PropertyDef& property,
                    const char* text) {
  WriteField(
      out, property,
      {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text) + 1});
}

// The whole of `source`, `source_length` bytes, in one buffer of the
// field's exact size; a text field gets its zero byte after the file's own
// bytes. A source that holds more or fewer bytes than were measured is a
// failed read, which names the source by `source_name`.
std::uint8_t* ReadFieldData(const PropertyDef& property, FileHandle source,
                            std::uint64_t source_length,
                            std::string_view source_name) {
  const bool is_text = property.type == ValueType::kText;
  // Every failure below ends the process, so only the success path has a
  // buffer to release.
  std::uint8_t* const buffer = TakeBuffer(source_length + (is_text ? 1 : 0));
  if (buffer == nullptr) Fail(kMemoryErrorMessage);
  if (!ReadToEnd(source, buffer, static_cast<std::size_t>(source_length))) {
    FailBecause("\nFile read error!.", source_name, FailureReason());
  }
  if (is_text) buffer[source_length] = 0;
  return buffer;
}

// Writes a field whose data is the whole of `source`: the head, with the
// length measured before, goes out before the data are read, unless they
// were read ahead into `bytes`.
void WriteFileField(const OutputFile& out, const PropertyDef& property,
                    FileHandle source, std::uint64_t source_length,
                    std::uint8_t* bytes, std::string_view read_label,
                    std::string_view source_name) {
  const bool is_text = property.type == ValueType::kText;
  const std::uint64_t length = source_length + (is_text ? 1 : 0);
  WriteFieldHead(out, property, static_cast<std::uint32_t>(length));

  Print(read_label, source_name);
  if (bytes == nullptr) {
    bytes = ReadFieldData(property, source, source_length, source_name);
  }
  Print("\nWrite Data...", out.name);
  WriteOrFail(out, {bytes, static_cast<std::size_t>(length)});
  ReleaseBuffer(bytes);
}

// The length of the file that WriteDatabase writes: the header, the field
// count, and the head and data of each field.
std::uint64_t DatabaseLength(const BellRecord& record,
                             const RecordInputs& inputs) {
  const std::size_t record_fields[] = {sizeof record.AlmId,
                                       sizeof record.AlmOutPut,
                                       sizeof record.IsSystemData,
                                       sizeof record.AlmFormat,
                                       std::strlen(record.AlmName) + 1,
                                       sizeof record.ContID,
                                       sizeof record.GrpOrd,
                                       sizeof record.AlmDataLen};
  std::uint64_t length = kHeaderSize + 1;
  for (const std::size_t data_length : record_fields) {
    length += kFieldHeadSize + data_length;
  }
  if (inputs.memo) length += kFieldHeadSize + inputs.memo->length + 1;
  return length + kFieldHeadSize + record.AlmDataLen;
}

}  // namespace

void WriteField(const OutputFile& out, const PropertyDef& property,
                std::span<const std::uint8_t> data) {
  WriteFieldHead(out, property, static_cast<std::uint32_t>(data.size()));
  WriteOrFail(out, data);
}

void ReadAhead(RecordInputs& inputs, const FileNames& names) {
  if (inputs.memo) {
    inputs.memo_bytes = ReadFieldData(kAlmMemo, inputs.memo->handle,
                                      inputs.memo->length, names.memo);
  }
  inputs.mmf_bytes =
      ReadFieldData(kAlmData, inputs.mmf.handle, inputs.mmf.length, names.mmf);
}

void WriteDatabase(const BellRecord& record, FileHandle destination_file,
                   RecordInputs& inputs, const FileNames& names) {
  const std::optional<InputFile>& memo = inputs.memo;
  const OutputFile destination{destination_file, names.destination};
  Print("\nWrite Header...");
  WriteHeader(destination);

  // Every declared property has a field, but the memo has none when absent.
  Print("\nWrite Data...");
  const std::uint8_t field_count = kPropertyCount - (memo ? 0 : 1);
  WriteOrFail(destination, std::array{field_count});

  // The record's order, which is not the table's: AlmDataLen comes before
  // AlmMemo. GrpOrd takes four bytes although its type is that of
  // IsSystemData, which takes two.
  WriteU32Field(destination, kAlmId, record.AlmId);
  WriteU32Field(destination, kAlmOutPut, record.AlmOutPut);
  WriteU16Field(destination, kIsSystemData, record.IsSystemData);
  WriteU32Field(destination, kAlmFormat, record.AlmFormat);
  WriteTextField(destination, kAlmName, record.AlmName);
  WriteU32Field(destination, kContID, record.ContID);
  WriteU32Field(destination, kGrpOrd, record.GrpOrd);
  WriteU32Field(destination, kAlmDataLen, record.AlmDataLen);
  if (memo) {
    WriteFileField(destination, kAlmMemo, memo->handle, memo->length,
                   std::exchange(inputs.memo_bytes, nullptr), "\nRead Memo...",
                   names.memo);
  }
  WriteFileField(destination, kAlmData, inputs.mmf.handle, record.AlmDataLen,
                 std::exchange(inputs.mmf_bytes, nullptr), "\nRead Data...",
                 names.mmf);

  // Every write went whole, yet a file that does not measure what was
  // written to it has not kept it, as a file in /proc behind a link does
  // not.
  const std::optional<std::uint64_t> length = MeasureFile(destination_file);
  if (length != DatabaseLength(record, inputs)) {
    FailBecause(kWriteErrorMessage, names.destination,
                length ? "the file does not measure what was written to it"
                       : FailureReason());
  }
}

}  // namespace belldb
