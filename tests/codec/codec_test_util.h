// Helpers shared by the codec tests: building metafiles in memory with the
// writer core, and running a reader over bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "codec/binary_encoding.h"
#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"
#include "codec/cleartext_encoding.h"
#include "codec/data_manager.h"
#include "platform/file.h"
#include "platform/temp_file.h"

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

// Fills a new temporary file with bytes, positioned at its start.
inline bool WriteTempInput(platform::TempFile* file, const std::vector<uint8_t>& bytes) {
  return file->Create(u"cgmtest") && platform::WriteFile(file->handle(), bytes.data(), bytes.size()) &&
         platform::SeekToStart(file->handle());
}

// A reader over a temporary file holding bytes. The file source reads ahead,
// so whole elements come from the reader's buffer and take its fast paths;
// ReaderOver's memory source hands out only the bytes asked for.
struct FileReaderOver {
  explicit FileReaderOver(const std::vector<uint8_t>& bytes) {
    if (!WriteTempInput(&file, bytes)) return;  // no reader: the test's first read fails on it
    source = std::make_unique<WImportDataManager>(file.handle());
    CgmReaderCreate(&reader, source.get());
  }
  ~FileReaderOver() { CgmReaderDestroy(&reader); }
  FileReaderOver(const FileReaderOver&) = delete;
  FileReaderOver& operator=(const FileReaderOver&) = delete;

  platform::TempFile file;
  std::unique_ptr<WImportDataManager> source;
  CgmReader* reader = nullptr;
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

// One element as it stands in a binary metafile: class, id, its parameters
// with the partitions joined, and where its bytes (pad included) end.
struct BinaryElementAt {
  int cls = 0;
  int id = 0;
  std::string params;
  size_t end = 0;
};

// The whole elements at the start of a binary metafile, in order; the list
// ends before an element that is cut short.
inline std::vector<BinaryElementAt> SplitBinaryElements(const std::string& bytes) {
  std::vector<BinaryElementAt> elements;
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
  };
  // Takes one partition's parameters and pad; false when they are cut.
  auto take = [&](size_t length, size_t* pos, BinaryElementAt* e) {
    if (*pos + length + (length & 1) > bytes.size()) return false;
    e->params.append(bytes, *pos, length);
    *pos += length + (length & 1);
    return true;
  };
  size_t pos = 0;
  while (pos + 2 <= bytes.size()) {
    const uint32_t head = word(pos);
    pos += 2;
    BinaryElementAt e;
    e.cls = static_cast<int>(head >> 12);
    e.id = static_cast<int>((head >> 5) & 0x7f);
    bool more = (head & 0x1f) == 31;
    if (!more && !take(head & 0x1f, &pos, &e)) break;
    while (more) {
      if (pos + 2 > bytes.size()) return elements;
      const uint32_t partition = word(pos);
      pos += 2;
      more = (partition & 0x8000) != 0;
      if (!take(partition & 0x7fff, &pos, &e)) return elements;
    }
    e.end = pos;
    elements.push_back(std::move(e));
  }
  return elements;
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

// Short constructors of the value records for writer tables.
inline CgmVdc I(int32_t v) {
  CgmVdc d{};
  d.tag = kCgmVdcInteger;
  d.i = v;
  return d;
}
inline CgmVdc R(double v) {
  CgmVdc d{};
  d.tag = kCgmVdcReal;
  d.r = v;
  return d;
}
inline CgmPoint P(int32_t x, int32_t y) { return CgmPoint{I(x), I(y)}; }
inline CgmString S(const char* s) {
  return CgmString{static_cast<uint32_t>(std::strlen(s)), reinterpret_cast<const uint8_t*>(s)};
}

}  // namespace cgmtest
