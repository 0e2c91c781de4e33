// A small JSON reader and writer for the document's saved form. Reading is
// bounded: nesting depth and text size are limited, numbers are parsed
// without the locale, and any malformed input fails with a reason.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::json {

struct Value {
  enum class Type : uint8_t { Null, Bool, Number, String, Array, Object } type = Type::Null;
  bool boolean = false;
  double number = 0;

  // What strings, arrays and objects hold; numbers and the rest need none.
  // An array of numbers only keeps them in numbers; any other array in array.
  struct Payload;
  std::unique_ptr<Payload> payload;

  bool IsNull() const { return type == Type::Null; }
  const std::string& Str() const;  // UTF-8
  const std::vector<Value>& Items() const;
  const std::vector<double>& Numbers() const;
  size_t ArraySize() const { return Items().size() + Numbers().size(); }
  // Element i of an array as a number; false when it is not one.
  bool NumberAt(size_t i, double* out) const;
  // The member of that name, or null when absent (or not an object).
  const Value* Find(std::string_view key) const;
  Payload& Mutable();
};

struct Value::Payload {
  std::string string;
  std::vector<Value> array;
  std::vector<double> numbers;
  std::vector<std::string> keys;  // an object's member names and values, in order
  std::vector<Value> values;
};

inline constexpr size_t kMaxDepth = 256;
// Parsing stops when the values would take more than this many bytes of
// memory per byte of text.
inline constexpr size_t kMemoryPerTextByte = 24;

// Parses text; false with *error set when it is not one JSON value. Text
// that is not UTF-8, and escapes of unpaired surrogates, become U+FFFD when
// turned into wide text.
bool Parse(std::string_view text, Value* out, std::string* error);

// Writing: appends to a string.
class Writer {
 public:
  explicit Writer(std::string* out) : out_(out) {}
  void BeginObject() { Sep(); *out_ += '{'; first_ = true; }
  void EndObject() { *out_ += '}'; first_ = false; }
  void BeginArray() { Sep(); *out_ += '['; first_ = true; }
  void EndArray() { *out_ += ']'; first_ = false; }
  void Key(std::string_view k);
  void String(std::string_view utf8);
  void String(std::u16string_view text);
  void Int(int64_t v);
  void Double(double v);
  void Bool(bool v) { Sep(); *out_ += v ? "true" : "false"; }
  void Null() { Sep(); *out_ += "null"; }

 private:
  void Sep() {
    if (!first_ && !afterKey_) *out_ += ',';
    first_ = false;
    afterKey_ = false;
  }
  std::string* out_;
  bool first_ = true;
  bool afterKey_ = false;
};

}  // namespace host::json
