// The writer of a whole CVD file.
#include "belldb/bell_db.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "belldb/belldb.h"
#include "belldb/bytes.h"
#include "belldb/header.h"

namespace belldb {
namespace {

WriteFailure WriteFailed(std::string reason) {
  return {WriteFailure::Kind::kWrite, std::move(reason)};
}

bool WriteFieldHead(const ByteSink& sink, const PropertyDef& property,
                    std::uint32_t length, std::string* reason) {
  std::array<std::uint8_t, 4> length_bytes;
  PutU32(length_bytes.data(), length);
  return sink.write(std::array{property.id}, reason) &&
         sink.write(std::array{static_cast<std::uint8_t>(property.type)},
                    reason) &&
         sink.write(length_bytes, reason);
}

bool WriteU16Field(const ByteSink& sink, const PropertyDef& property,
                   std::uint16_t value, std::string* reason) {
  std::array<std::uint8_t, 2> data;
  PutU16(data.data(), value);
  return WriteField(sink, property, data, reason);
}

bool WriteU32Field(const ByteSink& sink, const PropertyDef& property,
                   std::uint32_t value, std::string* reason) {
  std::array<std::uint8_t, 4> data;
  PutU32(data.data(), value);
  return WriteField(sink, property, data, reason);
}

// The bytes of `text` and its terminating zero.
bool WriteTextField(const ByteSink& sink, const PropertyDef& property,
                    const char* text, std::string* reason) {
  return WriteField(
      sink, property,
      {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text) + 1},
      reason);
}

// Reads the whole of `source` into its buffer, of the field's exact size; a
// text field gets its zero byte after the input's own bytes. A source that
// fails, or holds more or fewer bytes than were measured, is a failed read,
// of `read_kind`.
std::optional<WriteFailure> ReadFieldData(const PropertyDef& property,
                                          RecordInput& source,
                                          WriteFailure::Kind read_kind) {
  const std::optional<InputFailure> failure =
      source.Read(property.type == ValueType::kText);
  if (!failure) return std::nullopt;
  if (failure->kind == InputFailure::Kind::kMemory) {
    return WriteFailure{WriteFailure::Kind::kMemory, ""};
  }
  return WriteFailure{read_kind, failure->reason};
}

// Writes a field whose data is the whole of `source`, `measured` bytes as
// the record says: the head goes out before the data are read, unless they
// were read ahead.
std::optional<WriteFailure> WriteInputField(
    const ByteSink& sink, const PropertyDef& property, RecordInput& source,
    std::uint64_t measured, bool read_ahead, WriteFailure::Kind read_kind,
    WriteStep read_step, WriteStep write_step, const Progress& progress) {
  const bool is_text = property.type == ValueType::kText;
  const std::uint64_t length = measured + (is_text ? 1 : 0);
  std::string reason;
  if (!WriteFieldHead(sink, property, static_cast<std::uint32_t>(length),
                      &reason)) {
    return WriteFailed(reason);
  }
  progress(read_step);
  // The record's length is the one measured: an input of another holds
  // fewer bytes than the field, or more.
  if (source.length() != measured) {
    return WriteFailure{
        read_kind, std::string(source.length() < measured ? kEndedEarlyReason
                                                          : kHoldsMoreReason)};
  }
  if (!read_ahead) {
    if (auto failure = ReadFieldData(property, source, read_kind)) {
      return failure;
    }
  }
  progress(write_step);
  if (!sink.write(source.bytes(), &reason)) return WriteFailed(reason);
  return std::nullopt;
}

}  // namespace

bool WriteField(const ByteSink& sink, const PropertyDef& property,
                std::span<const std::uint8_t> data, std::string* reason) {
  return WriteFieldHead(sink, property, static_cast<std::uint32_t>(data.size()),
                        reason) &&
         sink.write(data, reason);
}

std::optional<WriteFailure> ReadAhead(RecordInputs& inputs) {
  if (inputs.memo != nullptr) {
    if (auto failure = ReadFieldData(kAlmMemo, *inputs.memo,
                                     WriteFailure::Kind::kReadMemo)) {
      return failure;
    }
  }
  if (auto failure =
          ReadFieldData(kAlmData, *inputs.mmf, WriteFailure::Kind::kReadData)) {
    return failure;
  }
  inputs.read_ahead = true;
  return std::nullopt;
}

std::optional<WriteFailure> WriteDatabase(const BellRecord& record,
                                          const ByteSink& sink,
                                          RecordInputs& inputs,
                                          const Progress& progress) {
  std::string reason;
  progress(WriteStep::kHeader);
  if (!WriteHeader(sink, &reason)) return WriteFailed(reason);

  // Every declared property has a field, but the memo has none when absent.
  progress(WriteStep::kFields);
  const std::uint8_t field_count =
      kPropertyCount - (inputs.memo != nullptr ? 0 : 1);
  // The record's order, which is not the table's: AlmDataLen comes before
  // AlmMemo. GrpOrd takes four bytes although its type is that of
  // IsSystemData, which takes two.
  const bool fields_written =
      sink.write(std::array{field_count}, &reason) &&
      WriteU32Field(sink, kAlmId, record.AlmId, &reason) &&
      WriteU32Field(sink, kAlmOutPut, record.AlmOutPut, &reason) &&
      WriteU16Field(sink, kIsSystemData, record.IsSystemData, &reason) &&
      WriteU32Field(sink, kAlmFormat, record.AlmFormat, &reason) &&
      WriteTextField(sink, kAlmName, record.AlmName, &reason) &&
      WriteU32Field(sink, kContID, record.ContID, &reason) &&
      WriteU32Field(sink, kGrpOrd, record.GrpOrd, &reason) &&
      WriteU32Field(sink, kAlmDataLen, record.AlmDataLen, &reason);
  if (!fields_written) return WriteFailed(reason);
  if (inputs.memo != nullptr) {
    if (auto failure = WriteInputField(
            sink, kAlmMemo, *inputs.memo, inputs.memo->length(),
            inputs.read_ahead, WriteFailure::Kind::kReadMemo,
            WriteStep::kReadMemo, WriteStep::kWriteMemo, progress)) {
      return failure;
    }
  }
  return WriteInputField(sink, kAlmData, *inputs.mmf, record.AlmDataLen,
                         inputs.read_ahead, WriteFailure::Kind::kReadData,
                         WriteStep::kReadData, WriteStep::kWriteData, progress);
}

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
  if (inputs.memo != nullptr) {
    length += kFieldHeadSize + inputs.memo->length() + 1;
  }
  return length + kFieldHeadSize + record.AlmDataLen;
}

}  // namespace belldb
