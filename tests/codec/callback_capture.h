// A reader harness for decoder tests: reads hand-built binary or clear-text
// input under a chosen reader state, with a callback on every element code
// of the attribute and primitive families, and renders each callback's
// records as one line of text ("LineWidth scaled:r2.5"), so that a test can
// compare what the decoders delivered with a table of expected lines.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "codec/cgm_reader.h"

namespace cgmtest {

// The reader state an input is read under; the defaults are the ISO ones.
struct ReaderState {
  uint32_t vdcType = 0;
  uint32_t colourMode = 0;
  uint32_t lineWidthMode = 1;
  uint32_t markerSizeMode = 1;
  uint32_t edgeWidthMode = 1;
  uint32_t interiorStyleMode = 0;
  uint32_t colourPrecision = 0;
  uint32_t colourIndexPrecision = 0;
  uint32_t indexPrecision = 1;
  uint32_t integerPrecision = 1;
  uint32_t vdcIntegerPrecision = 1;
  uint32_t namePrecision = 1;
  uint32_t realPrecision = 0;
  uint32_t vdcRealPrecision = 0;
  uint32_t sdrForm = 0;
};

struct ReadOutcome {
  int status = 0;
  std::vector<std::string> records;
};

// What the callbacks answer, per element code (0 when not listed).
using CallbackResults = std::map<int32_t, int32_t>;

// Reads input (binary when binary is set) to END METAFILE under state. The
// input needs no BEGIN METAFILE: the reader starts in the given state.
ReadOutcome ReadElements(const std::vector<uint8_t>& input, bool binary, const ReaderState& state = {},
                         const CallbackResults& results = {});
// The same read from a temporary file, which the reader reads ahead: whole
// elements come from its buffer.
ReadOutcome ReadElementsFromFile(const std::vector<uint8_t>& input, bool binary, const ReaderState& state = {},
                                 const CallbackResults& results = {});
ReadOutcome ReadText(const std::string& text, const ReaderState& state = {}, const CallbackResults& results = {});

// The element codes that the attribute and primitive families decode.
std::vector<int32_t> FamilyCodes();

// Binary parameter bytes, big-endian.
std::vector<uint8_t> I8(int32_t v);
std::vector<uint8_t> I16(int32_t v);
std::vector<uint8_t> I24(int32_t v);
std::vector<uint8_t> I32(int64_t v);
std::vector<uint8_t> Fixed16(double v);  // fixed point 16+16 (the default real precision)
std::vector<uint8_t> Float64(double v);
std::vector<uint8_t> ShortString(const std::string& s);  // length byte and bytes
// Concatenation of parameter pieces.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);
// One element with its partitions given explicitly (long form); odd
// partitions get their pad byte.
std::vector<uint8_t> PartitionedElement(int cls, int id, const std::vector<std::vector<uint8_t>>& partitions);
// One element of code, class and id from the vocabulary, partitioned when long.
std::vector<uint8_t> El(int32_t code, const std::vector<uint8_t>& params);
// The elements followed by END METAFILE.
std::vector<uint8_t> Elements(std::initializer_list<std::vector<uint8_t>> elements);

// A table row: input read under state, the status it must end with and the
// records the callbacks must have received, one line each.
struct BinaryCase {
  const char* name;
  ReaderState state;
  std::vector<uint8_t> input;
  int status;
  std::vector<std::string> records;
};

struct TextCase {
  const char* name;
  ReaderState state;
  std::string input;
  int status;
  std::vector<std::string> records;
};

// Each case with its name traced on failure; binary cases are read both from
// memory and from a file.
void RunBinary(const std::vector<BinaryCase>& cases);
void RunText(const std::vector<TextCase>& cases);

}  // namespace cgmtest
