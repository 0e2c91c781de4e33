// Helpers shared by the codec tests: building metafiles in memory with the
// writer core, and running a reader over bytes.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "codec/binary_encoding.h"
#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"
#include "codec/cleartext_encoding.h"
#include "codec/data_manager.h"

namespace cgmtest {

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline CgmString Str(const std::string& s) {
  return CgmString{static_cast<uint32_t>(s.size()), reinterpret_cast<const uint8_t*>(s.data())};
}

// A reader over a copy of bytes, destroyed with the object.
struct ReaderOver {
  explicit ReaderOver(std::vector<uint8_t> bytes) : source(std::move(bytes)) { CgmReaderCreate(&reader, &source); }
  explicit ReaderOver(const std::string& text) : ReaderOver(Bytes(text)) {}
  ~ReaderOver() { CgmReaderDestroy(&reader); }
  ReaderOver(const ReaderOver&) = delete;
  ReaderOver& operator=(const ReaderOver&) = delete;

  // Reads the first header (detection and reset included) without decoding.
  int Start() {
    started = true;
    return CgmReaderRead(reader, 1, 0);
  }

  WMemoryDataManager source;
  CgmReader* reader = nullptr;
  bool started = false;
};

// A writer over an in-memory sink; Finish() destroys it and gives the bytes.
struct WriterOver {
  explicit WriterOver(bool binary) { CgmWriterCreate(&writer, &sink, binary ? 1 : 0); }
  ~WriterOver() { CgmWriterDestroy(&writer); }
  WriterOver(const WriterOver&) = delete;
  WriterOver& operator=(const WriterOver&) = delete;

  std::vector<uint8_t> Finish() {
    finishStatus = CgmWriterDestroy(&writer);
    return sink.data();
  }
  std::string Text() {
    auto b = Finish();
    return std::string(b.begin(), b.end());
  }

  WMemoryDataManagerF sink;
  CgmWriter* writer = nullptr;
  int finishStatus = 0;
};

// Writes a parameterless element, or one with a single string.
inline int WriteEmptyElement(CgmWriter* w, int32_t code) {
  CgmElementWriteState s;
  CgmInitWriteState(&s, code, 0);
  int st = CgmWriteBeginElement(w, &s);
  if (st < 0) return st;
  return CgmWriteEndElement(w, &s);
}

inline int WriteStringElement(CgmWriter* w, int32_t code, const std::string& text) {
  CgmElementWriteState s;
  CgmInitWriteState(&s, code, CgmWriterIsBinary(w) ? CgmStringBinarySize(text.size()) : 0);
  int st = CgmWriteBeginElement(w, &s);
  if (st >= 0) st = CgmWriteString(w, &s, Str(text));
  if (st >= 0) st = CgmWriteEndElement(w, &s);
  return st;
}

// Decoders installed by tests run the function held here.
using DecodeFn = std::function<int(CgmReader*, CgmElementHeader*)>;
inline DecodeFn& CurrentDecode() {
  static DecodeFn fn;
  return fn;
}
inline int TestDecoder(CgmReader* r, CgmElementHeader* h) { return CurrentDecode()(r, h); }

inline void PutWord(std::vector<uint8_t>& v, uint32_t w) {
  v.push_back(static_cast<uint8_t>(w >> 8));
  v.push_back(static_cast<uint8_t>(w));
}

// One binary element; parameters above 32767 bytes are cut into partitions
// of 32704, with a pad byte after every odd partition.
inline std::vector<uint8_t> BinaryElement(int cls, int id, const std::vector<uint8_t>& params) {
  std::vector<uint8_t> v;
  uint32_t head = (static_cast<uint32_t>(cls) << 12) | (static_cast<uint32_t>(id) << 5);
  if (params.size() < 31) {
    PutWord(v, head | static_cast<uint32_t>(params.size()));
    v.insert(v.end(), params.begin(), params.end());
    if (params.size() & 1) v.push_back(0);
    return v;
  }
  PutWord(v, head | 31);
  size_t pos = 0;
  do {
    size_t left = params.size() - pos;
    size_t n = left > 32767 ? 32704 : left;
    PutWord(v, (left > 32767 ? 0x8000u : 0u) | static_cast<uint32_t>(n));
    v.insert(v.end(), params.begin() + pos, params.begin() + pos + n);
    if (n & 1) v.push_back(0);
    pos += n;
  } while (pos < params.size());
  return v;
}

// BEGIN METAFILE (no parameters), the elements, END METAFILE.
inline std::vector<uint8_t> BinaryMetafile(std::initializer_list<std::vector<uint8_t>> elements) {
  std::vector<uint8_t> v = {0x00, 0x20};
  for (const auto& e : elements) v.insert(v.end(), e.begin(), e.end());
  v.push_back(0x00);
  v.push_back(0x40);
  return v;
}

// Reads bytes with fn as the decoder of code; skipUnhandled off.
inline int ReadWith(const std::vector<uint8_t>& bytes, int32_t code, DecodeFn fn) {
  WMemoryDataManager source(bytes);
  CgmReader* r = nullptr;
  if (CgmReaderCreate(&r, &source) < 0) return -1;
  CurrentDecode() = std::move(fn);
  r->decoders[code] = TestDecoder;
  int st = CgmReaderRead(r, 0, 0);
  CgmReaderDestroy(&r);
  return st;
}

}  // namespace cgmtest
