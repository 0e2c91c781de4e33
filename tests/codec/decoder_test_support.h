// Hand-built metafiles for decoder tests: binary elements from class, id and
// parameter bytes, and a reader run that turns every callback into one text
// line, so that a table of cases can compare what the callbacks received.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"

namespace dectest {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Be16(int32_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
inline Bytes Be32(int64_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
inline Bytes Be8(int32_t v) { return {static_cast<uint8_t>(v)}; }

// A binary string: a length byte below 255, else 255 and a 16-bit length.
inline Bytes Str(const std::string& s) {
  Bytes out;
  if (s.size() < 255) {
    out.push_back(static_cast<uint8_t>(s.size()));
  } else {
    out = {255, static_cast<uint8_t>(s.size() >> 8), static_cast<uint8_t>(s.size())};
  }
  out.insert(out.end(), s.begin(), s.end());
  return out;
}
// A binary string in the continuation form: 255, then segments of at most
// 32767 bytes, each after a word whose bit 15 says that another follows.
inline Bytes LongStr(const std::string& s) {
  Bytes out{255};
  size_t pos = 0;
  do {
    size_t n = s.size() - pos > 32767 ? 32767 : s.size() - pos;
    bool more = pos + n < s.size();
    uint32_t word = (more ? 0x8000u : 0u) | static_cast<uint32_t>(n);
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
    out.insert(out.end(), s.begin() + static_cast<long>(pos), s.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < s.size());
  return out;
}
inline Bytes StrBytes(const Bytes& b) {
  return Cat({Str(std::string(b.begin(), b.end()))});
}

// One binary element: short form below 31 bytes, else the long form cut into
// partitions of at most 32766 bytes, with a pad byte after an odd partition.
inline Bytes Elem(int cls, int id, const Bytes& params) {
  Bytes out;
  uint32_t word = (static_cast<uint32_t>(cls) << 12) | (static_cast<uint32_t>(id) << 5);
  if (params.size() < 31) {
    word |= static_cast<uint32_t>(params.size());
    out = Be16(static_cast<int32_t>(word));
    out.insert(out.end(), params.begin(), params.end());
    if (params.size() & 1) out.push_back(0);
    return out;
  }
  out = Be16(static_cast<int32_t>(word | 31));
  size_t pos = 0;
  do {
    size_t n = params.size() - pos > 32766 ? 32766 : params.size() - pos;
    bool more = pos + n < params.size();
    Bytes w = Be16(static_cast<int32_t>((more ? 0x8000u : 0u) | n));
    out.insert(out.end(), w.begin(), w.end());
    out.insert(out.end(), params.begin() + static_cast<long>(pos), params.begin() + static_cast<long>(pos + n));
    if (n & 1) out.push_back(0);
    pos += n;
  } while (pos < params.size());
  return out;
}

// BEGIN METAFILE, the elements, END METAFILE.
inline Bytes Metafile(std::initializer_list<Bytes> elements) {
  Bytes out = Elem(0, 1, Str("t"));
  for (const Bytes& e : elements) out.insert(out.end(), e.begin(), e.end());
  Bytes end = Elem(0, 2, {});
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// A big-endian IEEE single, as GDP image blocks hold them.
inline Bytes Float32Be(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return Be32(u);
}
// A clear-text metafile around the given elements.
inline Bytes ClearText(const std::string& body) { return Text("BEGMF 'x';\n" + body + "\nENDMF;\n"); }

inline std::string Hex(const uint8_t* p, uint64_t n) {
  std::string out;
  char buf[4];
  for (uint64_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", p[i]);
    out += buf;
  }
  return out;
}

inline std::string Quote(const CgmString& s) {
  return "'" + std::string(reinterpret_cast<const char*>(s.bytes), s.length) + "'";
}

inline std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

inline std::string Vdc(const CgmVdc& v) { return v.tag == 1 ? Num(v.r) + "r" : std::to_string(v.i); }
inline std::string Pt(const CgmPoint& p) { return "(" + Vdc(p.x) + "," + Vdc(p.y) + ")"; }
inline std::string Colour(const CgmColour& c) {
  return c.direct == 1 ? "rgb" + std::to_string(c.c[0]) + "," + std::to_string(c.c[1]) + "," + std::to_string(c.c[2])
                       : "i" + std::to_string(c.c[0]);
}

// What the callbacks saw, and what a callback answers per element code.
struct Capture {
  CgmReader* reader = nullptr;
  std::vector<std::string> events;
  int32_t answerCode = -1;  // the element code whose callback answers `answer`
  int32_t answer = 0;
  // The reader's integer precision, VDC type and colour mode at each callback.
  std::vector<uint32_t> integerPrecisionSeen;

  int32_t Answer(int32_t code) const { return code == answerCode ? answer : 0; }
};

inline Capture* Cap(const CgmCallbackInfo* info) { return reinterpret_cast<Capture*>(info->userData); }

inline CgmCallbackResult Record(const CgmCallbackInfo* info, const std::string& line) {
  Capture* c = Cap(info);
  c->events.push_back(std::to_string(info->elementCode) + ":" + line);
  c->integerPrecisionSeen.push_back(c->reader->integerPrecision);
  return c->Answer(info->elementCode);
}

// Registers a callback for code and reads the metafile; returns the status.
class TestReader {
 public:
  explicit TestReader(const Bytes& input) : source_(input) { CgmReaderCreate(&reader_, &source_); }
  ~TestReader() { CgmReaderDestroy(&reader_); }
  TestReader(const TestReader&) = delete;
  TestReader& operator=(const TestReader&) = delete;

  void On(int32_t code, CgmElementCallback cb) { CgmReaderSetCallback(reader_, code, cb); }
  int Read(int skipUnhandled = 0) {
    capture.reader = reader_;
    return CgmReaderRead(reader_, skipUnhandled, reinterpret_cast<uint64_t>(&capture));
  }
  CgmReader* reader() { return reader_; }

  Capture capture;

 private:
  WMemoryDataManager source_;
  CgmReaderHandle reader_ = nullptr;
};

inline std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += " | ";
    out += l;
  }
  return out;
}

}  // namespace dectest

namespace dectest {

// A structured data record member as text: t<type>x<count>:values.
inline std::string MemberText(const CgmSdrMember& m) {
  std::string s = "t" + std::to_string(m.dataType) + "x" + std::to_string(m.count) + ":";
  for (uint32_t i = 0; i < m.count && m.values != nullptr; ++i) {
    if (i) s += ",";
    switch (m.storage) {
      case 0: s += "[" + MemberText(static_cast<const CgmSdrMember*>(m.values)[i]) + "]"; break;
      case 1: s += std::to_string(static_cast<const int32_t*>(m.values)[i]); break;
      case 2: s += std::to_string(static_cast<const uint32_t*>(m.values)[i]); break;
      case 3: {
        const uint32_t* c = static_cast<const uint32_t*>(m.values) + 3 * i;
        s += std::to_string(c[0]) + "/" + std::to_string(c[1]) + "/" + std::to_string(c[2]);
        break;
      }
      case 4: s += Num(static_cast<const double*>(m.values)[i]); break;
      case 5: s += Quote(static_cast<const CgmString*>(m.values)[i]); break;
      case 6: s += Vdc(static_cast<const CgmVdc*>(m.values)[i]); break;
      case 7: s += "raw" + Hex(static_cast<const uint8_t*>(m.values), m.length); break;
      default: s += "?"; break;
    }
  }
  return s;
}

inline std::string MembersText(const CgmSdrMember* members, uint32_t count) {
  std::string s = "[";
  for (uint32_t i = 0; i < count; ++i) s += (i ? " " : "") + MemberText(members[i]);
  return s + "]";
}

}  // namespace dectest
