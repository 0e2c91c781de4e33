/*
 * Turns JSON text into a tree of Value and writes JSON text piece by piece. The parser is a
 * recursive descent sharing one position: each step starts at pos_, leaves it just after what it
 * read, and on failure returns false up through its callers with the reason set. Each payload,
 * element and string is charged to one memory budget, so a short text cannot build a huge tree.
 * The writer keeps two flags from which it decides where commas go, and leaves balanced calls to
 * its user.
 */
#include "host/document/json_value.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/wide_text.h"

namespace host::json {

namespace {
// One shared empty payload lets the accessors return references even for values that hold none.
const Value::Payload& Empty() {
  static const Value::Payload empty;
  return empty;
}
}  // namespace

const std::string& Value::Str() const { return (payload ? *payload : Empty()).string; }
const std::vector<Value>& Value::Items() const { return (payload ? *payload : Empty()).array; }
const std::vector<double>& Value::Numbers() const { return (payload ? *payload : Empty()).numbers; }

Value::Payload& Value::Mutable() {
  if (!payload) payload = std::make_unique<Payload>();
  return *payload;
}

// A linear search over keys, whose entries pair with values by index. With duplicate names the
// first one wins.
const Value* Value::Find(std::string_view key) const {
  if (type != Type::Object || !payload) return nullptr;
  for (size_t i = 0; i < payload->keys.size(); ++i)
    if (payload->keys[i] == key) return &payload->values[i];
  return nullptr;
}

// A parsed array fills just one of the two vectors: [1,2] uses numbers, [1,"a"] uses array for
// both elements. *out is left alone when this returns false.
bool Value::NumberAt(size_t i, double* out) const {
  if (type != Type::Array) return false;
  const std::vector<double>& numbers = Numbers();
  const std::vector<Value>& array = Items();
  if (i < numbers.size()) {
    *out = numbers[i];
    return true;
  }
  if (i < array.size() && array[i].type == Type::Number) {
    *out = array[i].number;
    return true;
  }
  return false;
}

namespace {

class Parser {
 public:
  // A text of 10 bytes may use 10 * 24 + 4096 = 4336 bytes; the fixed part lets tiny texts pass.
  // error must not be null, as Fail writes to it.
  Parser(std::string_view text, std::string* error)
      : s_(text), error_(error), budget_(text.size() * kMemoryPerTextByte + 4096) {}

  bool ParseDocument(Value* out) {
    if (!ParseValue(out, 0)) return false;
    SkipSpace();
    // "1 2" fails here, at byte 2.
    if (pos_ != s_.size()) return Fail("text after the value");
    return true;
  }

 private:
  bool Fail(const char* what) {
    *error_ = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
  }
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  // substr stops at the end of the text, so a cut-off word just compares unequal. What follows the
  // word is left to the caller: "truex" fails at the next separator or end check.
  bool Literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return Fail("unknown word");
    pos_ += word.size();
    return true;
  }

  // Comparing before subtracting keeps the unsigned budget from wrapping. Nothing is ever given
  // back, even when an array's numbers are moved.
  bool Spend(size_t bytes) {
    if (bytes > budget_) return Fail("document too large for its size");
    budget_ -= bytes;
    return true;
  }

  // Expects a freshly made v: the false and null cases leave boolean and type at their defaults.
  // The outermost value has depth 0, and the limit bounds the recursion and so the stack.
  bool ParseValue(Value* v, size_t depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    SkipSpace();
    if (pos_ >= s_.size()) return Fail("value expected");
    const char c = s_[pos_];
    if (c == '{') return ParseObject(v, depth);
    if (c == '[') return ParseArray(v, depth);
    if (c == '"') {
      v->type = Value::Type::String;
      if (!Spend(sizeof(Value::Payload))) return false;
      return ParseString(&v->Mutable().string);
    }
    if (c == 't') {
      v->type = Value::Type::Bool;
      v->boolean = true;
      return Literal("true");
    }
    if (c == 'f') {
      v->type = Value::Type::Bool;
      return Literal("false");
    }
    if (c == 'n') return Literal("null");
    return ParseNumber(v);
  }

  // Collects a run of number characters, then requires from_chars to use all of it: "1-2" stops at
  // the second sign and fails. "1e999" is out of range and fails too.
  bool ParseNumber(Value* v) {
    size_t end = pos_;
    while (end < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[end])) || s_[end] == '-' ||
                               s_[end] == '+' || s_[end] == '.' || s_[end] == 'e' || s_[end] == 'E'))
      ++end;
    if (end == pos_) return Fail("unexpected character");
    double d = 0;
    const auto [p, ec] = std::from_chars(s_.data() + pos_, s_.data() + end, d);
    if (ec != std::errc() || p != s_.data() + end || !std::isfinite(d)) return Fail("bad number");
    v->type = Value::Type::Number;
    v->number = d;
    pos_ = end;
    return true;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool Hex4(uint32_t* u) {
    if (pos_ + 4 > s_.size()) return Fail("short escape");
    *u = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = Hex(s_[pos_++]);
      if (h < 0) return Fail("bad escape");
      *u = *u * 16 + static_cast<uint32_t>(h);
    }
    return true;
  }

  // U+20AC becomes E2 82 AC. The caller has already replaced surrogates, which have no UTF-8 form.
  static void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
      *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out += static_cast<char>(0xC0 | (cp >> 6));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += static_cast<char>(0xE0 | (cp >> 12));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (cp >> 18));
      *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Starts on the opening quote. Bytes from 0x80 up are copied unchecked. The decoded length is
  // charged at the closing quote; an escape never decodes to more bytes than it takes in the text.
  bool ParseString(std::string* out) {
    ++pos_;  // the opening quote
    out->clear();
    while (true) {
      if (pos_ >= s_.size()) return Fail("unterminated string");
      const char c = s_[pos_++];
      if (c == '"') return Spend(out->size());
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in string");
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= s_.size()) return Fail("unterminated string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t u = 0;
          if (!Hex4(&u)) return false;
          // A high surrogate needs its low half right after it: D83D and DE00 give 0x10000 + (0x3D
          // << 10) + 0x200 = 0x1F600.
          if (u >= 0xD800 && u < 0xDC00 && pos_ + 6 <= s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
            const size_t save = pos_;
            pos_ += 2;
            uint32_t lo = 0;
            if (!Hex4(&lo)) return false;
            if (lo >= 0xDC00 && lo < 0xE000) u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            else pos_ = save;
          }
          if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;  // an unpaired surrogate
          AppendUtf8(out, u);
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
  }

  // Plain numbers take a double each until another type turns up; from then on everything, later
  // numbers included, goes to array, which keeps the order.
  bool ParseArray(Value* v, size_t depth) {
    v->type = Value::Type::Array;
    if (!Spend(sizeof(Value::Payload))) return false;
    Value::Payload& p = v->Mutable();
    ++pos_;
    SkipSpace();
    // An empty array is handled here because the loop demands a value, which also makes "[1,]"
    // fail.
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      Value item;
      if (!ParseValue(&item, depth + 1)) return false;
      if (item.type == Value::Type::Number && p.array.empty()) {
        if (!Spend(sizeof(double))) return false;
        p.numbers.push_back(item.number);
      } else {
        if (!p.numbers.empty()) {
          // Not numbers only after all.
          if (!Spend(p.numbers.size() * sizeof(Value))) return false;
          for (double d : p.numbers) {
            Value n;
            n.type = Value::Type::Number;
            n.number = d;
            p.array.push_back(std::move(n));
          }
          // Must be emptied, since ArraySize adds both vectors and NumberAt looks here first.
          p.numbers.clear();
          p.numbers.shrink_to_fit();
        }
        if (!Spend(sizeof(Value))) return false;
        p.array.push_back(std::move(item));
      }
      SkipSpace();
      if (pos_ >= s_.size()) return Fail("unterminated array");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("',' or ']' expected");
    }
  }

  // Duplicate names are kept as separate members. After a comma a quote must follow, so a trailing
  // comma fails.
  bool ParseObject(Value* v, size_t depth) {
    v->type = Value::Type::Object;
    if (!Spend(sizeof(Value::Payload))) return false;
    Value::Payload& p = v->Mutable();
    ++pos_;
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      SkipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '"') return Fail("member name expected");
      std::string key;
      if (!ParseString(&key)) return false;
      SkipSpace();
      if (pos_ >= s_.size() || s_[pos_] != ':') return Fail("':' expected");
      ++pos_;
      if (!Spend(sizeof(Value) + sizeof(std::string) + key.size())) return false;
      p.keys.push_back(std::move(key));
      p.values.emplace_back();
      // Parsed in place. The pointer stays good because nested values grow their own payloads, not
      // this vector.
      if (!ParseValue(&p.values.back(), depth + 1)) return false;
      SkipSpace();
      if (pos_ >= s_.size()) return Fail("unterminated object");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("',' or '}' expected");
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::string* error_;
  size_t budget_;
};

}  // namespace

// Clears *out first, as ParseValue relies on default fields. After a failure *out may hold a
// partly built tree.
bool Parse(std::string_view text, Value* out, std::string* error) {
  *out = Value{};
  std::string ignored;
  Parser p(text, error ? error : &ignored);
  return p.ParseDocument(out);
}

// afterKey_ is set last because String's own Sep clears it; the value that follows then gets no
// comma.
void Writer::Key(std::string_view k) {
  String(k);
  *out_ += ':';
  afterKey_ = true;
}

void Writer::String(std::string_view utf8) {
  Sep();
  *out_ += '"';
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') *out_ += "\\\"";
    else if (c == '\\') *out_ += "\\\\";
    else if (u < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      *out_ += "\\u00";
      *out_ += kHex[u >> 4];
      *out_ += kHex[u & 15];
    } else {
      *out_ += c;
    }
  }
  *out_ += '"';
}

void Writer::String(std::u16string_view text) { String(platform::Utf16ToUtf8(text)); }

// The longest int64_t takes 20 characters, so to_chars cannot run out of room.
void Writer::Int(int64_t v) {
  Sep();
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_->append(buf, r.ptr);
}

// JSON has no form for infinity or NaN, so these become 0. Otherwise to_chars gives the shortest
// text that reads back as the same double, whatever the locale.
void Writer::Double(double v) {
  Sep();
  if (!std::isfinite(v)) {
    *out_ += "0";
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_->append(buf, r.ptr);
}

}  // namespace host::json
