// For the tests of cvdinfo's JSON: a strict parser of one line of JSON, and
// the shape that doc/cvdinfo.schema.json gives a line, as the keys that each
// object requires and allows and the kinds of their values.
#ifndef TUNEPAK_BELLDB_JSON_TEST_SUPPORT_H_
#define TUNEPAK_BELLDB_JSON_TEST_SUPPORT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belldb/text.h"

namespace belldb {

// A parsed value and what it holds, as a tree: an object's n-th key belongs to its n-th item, so
// `keys` and `items` must grow together, while an array leaves `keys` empty.
struct JsonValue {
  enum class Kind { kNull, kTrue, kFalse, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  std::string scalar;             // a string's characters, a number's text
  std::vector<std::string> keys;  // an object's, beside its values in `items`
  std::vector<JsonValue> items;

  // Equality is textual and ordered: 1.0 differs from 1, and two objects with the same members in
  // another order differ. That suits tests which compare output as it was written.
  bool operator==(const JsonValue&) const = default;

  // Null when the key is absent, and also for an array or a scalar, whose `keys` are empty. The
  // pointer leads into `items`, so it holds only while this value lives and its items stay
  // unchanged.
  const JsonValue* Find(std::string_view key) const {
    const auto found = std::find(keys.begin(), keys.end(), key);
    return found == keys.end() ? nullptr : &items[found - keys.begin()];
  }
};

// RFC 8259's grammar, without whitespace: cvdinfo writes none.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // Parses one value from `at_` on by recursive descent, choosing the form by the first character.
  // It stops right after the value and leaves what follows to the caller, which expects a comma, a
  // closing bracket or the end. A failure does not move `at_` back, so the parser cannot be used
  // again for another try.
  std::optional<JsonValue> Value() {
    JsonValue value;
    const char c = Peek();
    if (c == '{') {
      value.kind = JsonValue::Kind::kObject;
      ++at_;
      if (Take('}')) return value;
      // The empty object has been dealt with, so a member must follow here and after each comma;
      // {"a":1,} fails because String finds a brace where a key's quote should be.
      do {
        std::optional<JsonValue> key = String();
        if (!key || !Take(':')) return std::nullopt;
        // Refused here because Find gives the first match, so a second member of the same name
        // would go unseen by the checks of the shape.
        if (value.Find(key->scalar)) return std::nullopt;  // twice
        std::optional<JsonValue> member = Value();
        if (!member) return std::nullopt;
        value.keys.push_back(key->scalar);
        value.items.push_back(std::move(*member));
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    } else if (c == '[') {
      value.kind = JsonValue::Kind::kArray;
      ++at_;
      if (Take(']')) return value;
      do {
        std::optional<JsonValue> item = Value();
        if (!item) return std::nullopt;
        value.items.push_back(std::move(*item));
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
    } else if (c == '"') {
      return String();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      return Number();
    } else {
      for (const auto& [word, kind] :
           {std::pair{"true", JsonValue::Kind::kTrue},
            {"false", JsonValue::Kind::kFalse},
            {"null", JsonValue::Kind::kNull}}) {
        // A prefix is enough: for "trues" this takes "true" and leaves the "s", which then fails
        // as neither a comma, a closing bracket nor the end.
        if (text_.substr(at_).starts_with(word)) {
          at_ += std::string_view(word).size();
          value.kind = kind;
          return value;
        }
      }
      // Empty input and text that stops before a value come here too, since Peek gives a zero
      // character at the end.
      return std::nullopt;
    }
    return value;
  }

  // Tells the real end from a zero byte in the text, which Peek alone cannot do.
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  // Steps past `c` only when it is next, so a failed Take costs nothing and alternatives can be
  // tried one after another.
  bool Take(char c) { return Peek() == c && (++at_, true); }
  bool Digits() {
    const std::size_t from = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > from;
  }

  std::optional<JsonValue> Number() {
    const std::size_t from = at_;
    Take('-');
    // A leading zero stands alone: of "012" this takes "0", and the "12" left over makes the
    // caller fail. Digits therefore meets a first digit of 1 to 9.
    if (!Take('0') && !Digits()) return std::nullopt;
    if (Take('.') && !Digits()) return std::nullopt;
    // The comma operator drops the sign's result, as a sign is optional, and lets Digits decide:
    // "1e5" and "1e+5" pass, "1e+" fails.
    if ((Take('e') || Take('E')) && !(Take('+') || Take('-'), Digits())) {
      return std::nullopt;
    }
    JsonValue value;
    value.kind = JsonValue::Kind::kNumber;
    // The number's own text is kept, not a converted value, so 0.512 is compared without rounding.
    value.scalar = text_.substr(from, at_ - from);
    return value;
  }

  // Escapes are kept as written: the tests compare strings as cvdinfo
  // writes them.
  std::optional<JsonValue> String() {
    if (!Take('"')) return std::nullopt;
    JsonValue value;
    value.kind = JsonValue::Kind::kString;
    while (!Take('"')) {
      const auto c = static_cast<unsigned char>(Peek());
      // Ends an unterminated string, which would otherwise loop for ever, and refuses raw control
      // characters, which JSON wants escaped.
      if (AtEnd() || c < 0x20) return std::nullopt;
      if (c == '\\') {
        // Keeps the backslash and moves to the character after it. An escaped quote is then copied
        // at the foot of the loop, before the loop's condition could take it for the closing one.
        value.scalar += text_[at_++];
        const char escaped = Peek();
        if (escaped == 'u') {
          const std::string_view hex = text_.substr(at_ + 1, 4);
          // Fewer than four characters are left when the text stops within the escape; the digits
          // may be of either case.
          if (hex.size() < 4 ||
              hex.find_first_not_of("0123456789abcdefABCDEF") !=
                  std::string_view::npos) {
            return std::nullopt;
          }
          value.scalar += text_.substr(at_, 5);
          at_ += 5;
          continue;
        }
        // A backslash at the very end fails here as well: Peek gives a zero character, which is
        // not in this set.
        if (std::string_view("\"\\/bfnrt").find(escaped) ==
            std::string_view::npos) {
          return std::nullopt;
        }
      }
      // Copies a whole UTF-8 character at once. The minimum of 1 keeps the loop moving where the
      // length is 0, which means bytes that form no character.
      const std::size_t length =
          std::max<std::size_t>(Utf8SequenceLength(text_.substr(at_)), 1);
      value.scalar += text_.substr(at_, length);
      at_ += length;
    }
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The one JSON value that `line` holds, UTF-8 throughout; nothing when it
// holds none.
inline std::optional<JsonValue> ParseJson(std::string_view line) {
  // Checks the encoding before parsing, because String steps over malformed bytes one at a time
  // and would accept them.
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = Utf8SequenceLength(line.substr(at));
    if (length == 0) return std::nullopt;
    at += length;
  }
  JsonParser parser(line);
  std::optional<JsonValue> value = parser.Value();
  // Refuses anything after the value, even a newline, so callers strip the line's own newline
  // first.
  if (!parser.AtEnd()) return std::nullopt;
  return value;
}

// Why `line` is no object of the schema, or "" when it is one. The shape
// restates the schema's, key for key.
class JsonShape {
 public:
  // The checks report through `problem_`, not through a result of Line, so each call starts with a
  // fresh JsonShape.
  static std::string Of(std::string_view line) {
    const std::optional<JsonValue> value = ParseJson(line);
    if (!value) return "not one JSON value";
    JsonShape shape;
    shape.Line(*value);
    return shape.problem_;
  }

 private:
  using Keys = std::initializer_list<std::string_view>;

  // Keeps the first problem, the one nearest the cause, and returns false so that a check can fail
  // and say why in one expression.
  bool Fail(const std::string& problem) {
    if (problem_.empty()) problem_ = problem;
    return false;
  }

  // An object with every key of `required`, and others only of `optional`.
  bool Members(const JsonValue& value, const std::string& what, Keys required,
               Keys optional) {
    // Needed even where no key is required: a bell that was a string has no keys and would pass
    // both loops below.
    if (value.kind != JsonValue::Kind::kObject) {
      return Fail(what + " is no object");
    }
    // Callers dereference what Find gives for a required key, so Members has to come first in
    // their chains of conditions.
    for (std::string_view key : required) {
      if (!value.Find(key)) return Fail(what + " lacks " + std::string(key));
    }
    for (const std::string& key : value.keys) {
      if (std::count(required.begin(), required.end(), key) +
              std::count(optional.begin(), optional.end(), key) ==
          0) {
        return Fail(what + " has " + key);
      }
    }
    return true;
  }

  bool Integer(const JsonValue* value, const std::string& what,
               std::uint64_t minimum, std::uint64_t maximum) {
    // An absent member passes, here and in String and ByteString; whether it may be absent is for
    // Members to say.
    if (value == nullptr) return true;
    // Digits alone rule out a sign, a fraction and an exponent. The limit of 19 digits must be
    // tested before std::stoull, which throws on overflow: the largest such number,
    // 9999999999999999999, is below 2^64.
    if (value->kind != JsonValue::Kind::kNumber ||
        value->scalar.find_first_not_of("0123456789") != std::string::npos ||
        value->scalar.size() > 19 || std::stoull(value->scalar) < minimum ||
        std::stoull(value->scalar) > maximum) {
      return Fail(what + " is " + value->scalar + ", no integer of " +
                  std::to_string(minimum) + " to " + std::to_string(maximum));
    }
    return true;
  }

  bool String(const JsonValue* value, const std::string& what) {
    if (value == nullptr || value->kind == JsonValue::Kind::kString) {
      return true;
    }
    return Fail(what + " is no string");
  }

  bool ByteString(const JsonValue* value, const std::string& what) {
    if (value == nullptr) return true;
    if (!Members(*value, what, {"hex"}, {"text"})) return false;
    const std::string& hex = value->Find("hex")->scalar;
    // The kind is checked before the digits, since an array or an object has an empty `scalar`,
    // which would pass as the hex of no bytes.
    if (!String(value->Find("hex"), what + "'s hex") ||
        !String(value->Find("text"), what + "'s text")) {
      return false;
    }
    // Two lower-case digits for each byte: "62e9" is two bytes, while "62e" and "62E9" are
    // refused.
    if (hex.size() % 2 != 0 ||
        hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
      return Fail(what + "'s hex is " + hex);
    }
    return true;
  }

  bool Array(const JsonValue& value, const std::string& what) {
    return value.kind == JsonValue::Kind::kArray || Fail(what + " is no array");
  }

  void Line(const JsonValue& line) {
    // First the keys that a line of some status may have, which also makes sure that there is a
    // status to read; the branches below then narrow them for the status found.
    if (!Members(
            line, "the line", {"file", "status"},
            {"encoding", "bell", "database", "offset", "problem", "reason"}) ||
        !ByteString(line.Find("file"), "the file")) {
      return;
    }
    if (!InOrder(line) || !String(line.Find("status"), "the status")) return;
    const std::string& status = line.Find("status")->scalar;
    if (status == "undamaged") {
      if (Members(line, "an undamaged file's line",
                  {"file", "encoding", "status", "database"}, {"bell"}) &&
          String(line.Find("encoding"), "the encoding") && Bell(line)) {
        Database(*line.Find("database"));
      }
    } else if (status == "damaged") {
      if (Members(line, "a damaged file's line",
                  {"file", "status", "offset", "problem"}, {})) {
        Integer(line.Find("offset"), "the offset", 0, UINT64_MAX);
        String(line.Find("problem"), "the problem");
      }
    } else if (status == "unreadable") {
      // Reading may fail before the listing begins or in the middle of it, so the listing's
      // members are optional, but a database that was begun must still have its full shape.
      if (Members(line, "an unreadable file's line",
                  {"file", "status", "problem"},
                  {"encoding", "bell", "database", "reason"}) &&
          String(line.Find("problem"), "the problem") &&
          String(line.Find("reason"), "the reason") &&
          String(line.Find("encoding"), "the encoding") && Bell(line) &&
          line.Find("database")) {
        Database(*line.Find("database"));
      }
    } else {
      Fail("the status is " + status);
    }
  }

  // The keys in the one order of every line.
  bool InOrder(const JsonValue& line) {
    static constexpr std::string_view kOrder[] = {
        "file",   "encoding", "bell",    "database",
        "status", "offset",   "problem", "reason"};
    std::size_t at = 0;
    for (const std::string& key : line.keys) {
      while (at < std::size(kOrder) && kOrder[at] != key) ++at;
      // `at` only moves forward, so absent keys are skipped but none can come back: after
      // "status", a "bell" runs `at` to the end and fails.
      if (at == std::size(kOrder)) return Fail(key + " is out of order");
    }
    return true;
  }

  bool Bell(const JsonValue& line) {
    const JsonValue* bell = line.Find("bell");
    if (bell == nullptr) return true;
    // No member is required, as a bell may lack a name or memo, or be cut off before its sound.
    if (!Members(*bell, "the bell", {}, {"name", "memo", "sound"}) ||
        !ByteString(bell->Find("name"), "the bell's name") ||
        !ByteString(bell->Find("memo"), "the bell's memo")) {
      return false;
    }
    const JsonValue* sound = bell->Find("sound");
    if (sound == nullptr) return true;
    if (!Members(*sound, "the sound", {"smaf", "faults", "fault_count"},
                 {"rate", "channels", "coding", "bits", "seconds", "tracks"}) ||
        !Integer(sound->Find("rate"), "the sound's rate", 1, UINT32_MAX) ||
        !Integer(sound->Find("channels"), "its channels", 1, 2) ||
        !String(sound->Find("coding"), "its coding") ||
        !Integer(sound->Find("bits"), "its bits", 1, 16) ||
        !Integer(sound->Find("tracks"), "its tracks", 0, UINT64_MAX) ||
        !Integer(sound->Find("fault_count"), "its fault count", 0,
                 UINT64_MAX) ||
        !Array(*sound->Find("faults"), "its faults")) {
      return false;
    }
    const JsonValue::Kind smaf = sound->Find("smaf")->kind;
    if (smaf != JsonValue::Kind::kTrue && smaf != JsonValue::Kind::kFalse) {
      return Fail("the sound's smaf is no boolean");
    }
    for (const JsonValue& fault : sound->Find("faults")->items) {
      if (!Members(fault, "a fault", {"code", "offset", "words"}, {}) ||
          !String(fault.Find("code"), "a fault's code") ||
          !Integer(fault.Find("offset"), "a fault's offset", 0, UINT64_MAX) ||
          !String(fault.Find("words"), "a fault's words")) {
        return false;
      }
    }
    return true;
  }

  // The record count is not compared with the records listed, since an unreadable file's line may
  // stop before the last of them.
  void Database(const JsonValue& database) {
    if (!Members(database, "the database",
                 {"name", "properties", "record_count", "records"}, {}) ||
        !ByteString(database.Find("name"), "the database's name") ||
        !Integer(database.Find("record_count"), "the record count", 0,
                 UINT32_MAX) ||
        !Array(*database.Find("properties"), "the properties") ||
        !Array(*database.Find("records"), "the records")) {
      return;
    }
    for (const JsonValue& property : database.Find("properties")->items) {
      if (!Members(property, "a property", {"id", "name", "type"}, {}) ||
          !Integer(property.Find("id"), "a property's id", 0, 255) ||
          !ByteString(property.Find("name"), "a property's name") ||
          !Integer(property.Find("type"), "a property's type", 0, 3)) {
        return;
      }
    }
    for (const JsonValue& record : database.Find("records")->items) {
      if (!Members(record, "a record", {"number", "fields"}, {}) ||
          !Integer(record.Find("number"), "a record's number", 1, UINT64_MAX) ||
          !Array(*record.Find("fields"), "a record's fields")) {
        return;
      }
      for (const JsonValue& field : record.Find("fields")->items) {
        if (!Field(field)) return;
      }
    }
  }

  bool Field(const JsonValue& field) {
    // The name for messages is made before Members has shown that there is an id, hence the
    // question mark.
    const std::string what =
        "field " + (field.Find("id") ? field.Find("id")->scalar : "?");
    if (!Members(field, what, {"id", "name", "type", "length"},
                 {"value", "text", "offset", "look", "rate", "seconds"}) ||
        !Integer(field.Find("id"), what + "'s id", 0, 255) ||
        !ByteString(field.Find("name"), what + "'s name") ||
        !Integer(field.Find("type"), what + "'s type", 0, 3) ||
        !Integer(field.Find("length"), what + "'s length", 0, UINT32_MAX) ||
        !Integer(field.Find("value"), what + "'s value", 0, UINT32_MAX) ||
        !ByteString(field.Find("text"), what + "'s text") ||
        !Integer(field.Find("offset"), what + "'s offset", 0, UINT64_MAX) ||
        !String(field.Find("look"), what + "'s look") ||
        !Integer(field.Find("rate"), what + "'s rate", 1, UINT32_MAX)) {
      return false;
    }
    // Seconds may have a fraction, such as 0.512, so Integer cannot check them; a leading minus is
    // what marks a negative number.
    if (const JsonValue* seconds = field.Find("seconds");
        seconds && (seconds->kind != JsonValue::Kind::kNumber ||
                    seconds->scalar.starts_with("-"))) {
      return Fail(what + "'s seconds are " + seconds->scalar);
    }
    // One member for the value, as the type gives it.
    static constexpr std::string_view kValueKeys[] = {"value", "value", "text",
                                                      "offset"};
    // The type was held to 0 to 3 above, which keeps this index within the four entries.
    const std::string_view wanted =
        kValueKeys[std::stoul(field.Find("type")->scalar)];
    for (std::string_view key : {"value", "text", "offset"}) {
      // Fails when presence and need differ, either way. For a field 4 of type 2 the wanted key is
      // "text": a "value" beside it gives "field 4 of type 2 has value", and no text gives "field
      // 4 of type 2 lacks text".
      if ((field.Find(key) != nullptr) != (key == wanted)) {
        return Fail(what + " of type " + field.Find("type")->scalar +
                    (key == wanted ? " lacks " : " has ") + std::string(key));
      }
    }
    return true;
  }

  // Empty as long as no check has failed, which is how Of reports a line that fits.
  std::string problem_;
};

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_JSON_TEST_SUPPORT_H_
