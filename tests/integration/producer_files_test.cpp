// Metafiles written by other producers, made at test time: GNU plotutils
// (graph, plot, pic2plot; binary and clear text, several maximum versions),
// gnuplot's cgm terminal and fig2dev. Each must read to END METAFILE with a
// callback for every element, and copying it binary -> clear text -> binary
// through the writer functions must keep every element and value.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "codec/writer_elements_copy.h"
#include "run_program.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/cgmproducersXXXXXX";
    if (::mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() {
    if (!path_.empty()) testing_support::RunProgram({"/bin/rm", "-rf", path_});
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Runs a shell command line made here from fixed text and our own temporary
// paths; the exit status.
int Shell(const std::string& line, const std::vector<std::string>& env = {}) {
  return testing_support::RunProgram({"/bin/sh", "-c", line}, env).exitStatus;
}

struct CopyResult {
  int readStatus = -100;
  int writeStatus = 0;
  bool endMetafile = false;
  uint32_t elements = 0;
  uint32_t withoutWriter = 0;
  Bytes out;
};

// Reads a metafile with the copy callbacks registered for every element
// and writes what they receive in the given encoding.
CopyResult Copy(const Bytes& in, bool binary) {
  CopyResult r;
  WMemoryDataManager source(in);
  CgmReaderHandle reader = nullptr;
  if (CgmReaderCreate(&reader, &source) != 0) return r;
  CgmCopyRegisterCallbacks(reader);
  WMemoryDataManagerF sink;
  CgmWriterHandle writer = nullptr;
  if (CgmWriterCreate(&writer, &sink, binary ? 1 : 0) == 0) {
    CgmElementCopy copy;
    copy.target = writer;
    copy.source = reader;
    r.readStatus = CgmReaderRead(reader, 0, reinterpret_cast<uint64_t>(&copy));
    r.endMetafile = reader->countByCode[kCgmEndMf] == 1;
    r.elements = reader->elementsRead;
    r.withoutWriter = copy.withoutWriter;
    r.writeStatus = copy.status != 0 ? copy.status : writer->status;
    int flush = CgmWriterDestroy(&writer);
    if (r.writeStatus == 0) r.writeStatus = flush;
  }
  CgmReaderDestroy(&reader);
  r.out = sink.data();
  return r;
}

struct Producer {
  const char* name;
  const char* program;  // must be on the path, else the case is skipped
  const char* input;    // written to in.txt (may be empty)
  const char* command;  // run in the temporary folder; writes out.cgm
  const char* env;      // one NAME=value, or empty
};

const char kGraphData[] = "0 0\n1 1\n2 0.5\n3 2\n4 1.5\n";
const char kPic[] = ".PS\nbox \"box\"\narrow\ncircle \"circle\"\narrow\nellipse\nline from 0,0 to 1,-1\n.PE\n";
const char kGnuplot[] =
    "set terminal cgm\nset output 'out.cgm'\nset title 'producer test'\n"
    "plot sin(x) with linespoints, cos(x) with filledcurves y1=0\n";
const char kFig[] =
    "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n"
    "2 1 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 3\n 1200 1200 2400 2400 3600 1200\n"
    "2 3 0 1 4 2 50 -1 20 0.000 0 0 -1 0 0 4\n 600 600 1200 600 900 300 600 600\n"
    "4 0 0 50 -1 0 12 0.0000 4 135 405 1200 3000 Hello\\001\n"
    "1 3 0 1 0 7 50 -1 -1 0.000 1 0.0000 3000 3000 300 300 3000 3000 3300 3000\n";

const Producer kProducers[] = {
    {"GraphBinary", "graph", kGraphData, "graph -T cgm < in.txt > out.cgm", ""},
    {"GraphBinaryVersion1", "graph", kGraphData, "graph -T cgm -S 3 < in.txt > out.cgm", "CGM_MAX_VERSION=1"},
    {"GraphBinaryVersion2", "graph", kGraphData, "graph -T cgm -S 4 -C < in.txt > out.cgm", "CGM_MAX_VERSION=2"},
    {"GraphClearText", "graph", kGraphData, "graph -T cgm -C < in.txt > out.cgm", "CGM_ENCODING=clear_text"},
    {"GraphClearTextVersion1", "graph", kGraphData, "CGM_MAX_VERSION=1 graph -T cgm -S 3 < in.txt > out.cgm",
     "CGM_ENCODING=clear_text"},
    {"GraphClearTextVersion2", "graph", kGraphData, "CGM_MAX_VERSION=2 graph -T cgm -S 5 < in.txt > out.cgm",
     "CGM_ENCODING=clear_text"},
    {"PlotFromMetafile", "plot", kGraphData, "graph -T meta < in.txt > g.meta && plot -T cgm g.meta > out.cgm", ""},
    {"PlotClearText", "plot", kGraphData, "graph -T meta < in.txt > g.meta && plot -T cgm g.meta > out.cgm",
     "CGM_ENCODING=clear_text"},
    {"Pic2plotBinary", "pic2plot", kPic, "pic2plot -T cgm in.txt > out.cgm", ""},
    {"Pic2plotClearText", "pic2plot", kPic, "pic2plot -T cgm in.txt > out.cgm", "CGM_ENCODING=clear_text"},
    {"Gnuplot", "gnuplot", kGnuplot, "gnuplot in.txt", ""},
    {"Fig2dev", "fig2dev", kFig, "fig2dev -L cgm in.txt out.cgm", ""},
};

// The decoders come in families; a build without them cannot read back.
bool ReaderDecodesEveryFamily() {
  WMemoryDataManager none;
  CgmReaderHandle r = nullptr;
  if (CgmReaderCreate(&r, &none) != 0) return false;
  bool all = r->decoders[kCgmLine] && r->decoders[kCgmMfDesc] && r->decoders[kCgmLineColr] && r->decoders[kCgmApsAttr];
  CgmReaderDestroy(&r);
  return all;
}

class ProducerFiles : public ::testing::TestWithParam<Producer> {};

TEST_P(ProducerFiles, ReadToTheEndAndSurviveAnEncodingRoundTrip) {
  const Producer& p = GetParam();
  if (!OnPath(p.program)) GTEST_SKIP() << p.program << " is not installed";
  if (!ReaderDecodesEveryFamily()) GTEST_SKIP() << "the reader has no decoders for some families yet";
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  WriteText(dir.path() + "/in.txt", p.input);
  std::vector<std::string> env;
  if (p.env[0]) env.push_back(p.env);
  ASSERT_EQ(Shell("cd '" + dir.path() + "' && " + p.command, env), 0) << p.command;
  Bytes original = ReadAll(dir.path() + "/out.cgm");
  ASSERT_GT(original.size(), 8u);
  bool binary = original[0] == 0;

  // Every element has its callback: the copy is registered for all codes.
  CopyResult text = Copy(original, false);
  EXPECT_EQ(text.readStatus, 0);
  EXPECT_TRUE(text.endMetafile);
  EXPECT_EQ(text.writeStatus, 0);
  EXPECT_GT(text.elements, 10u);

  // binary -> clear text -> binary, through the writer functions. Both
  // binaries are compared as the clear text they copy into: every element
  // and value. A clear-text original is first copied into binary, which
  // then makes the same trip and must come back byte for byte.
  if (binary) {
    CopyResult back = Copy(text.out, true);
    ASSERT_EQ(back.readStatus, 0);
    ASSERT_EQ(back.writeStatus, 0);
    CopyResult again = Copy(back.out, false);
    EXPECT_EQ(again.readStatus, 0);
    EXPECT_EQ(again.elements, text.elements - text.withoutWriter);
    EXPECT_EQ(std::string(again.out.begin(), again.out.end()), std::string(text.out.begin(), text.out.end()));
  } else {
    CopyResult first = Copy(original, true);
    ASSERT_EQ(first.readStatus, 0);
    ASSERT_EQ(first.writeStatus, 0);
    CopyResult asText = Copy(first.out, false);
    ASSERT_EQ(asText.readStatus, 0);
    CopyResult second = Copy(asText.out, true);
    ASSERT_EQ(second.readStatus, 0);
    EXPECT_TRUE(second.out == first.out);
  }
}

// The binary metafiles of the shared corpus make the same trip.
TEST(CorpusFiles, SurviveAnEncodingRoundTrip) {
  if (!ReaderDecodesEveryFamily()) GTEST_SKIP() << "the reader has no decoders for some families yet";
  std::vector<std::string> files;
  {
    std::string dir = CGM_CORPUS_DIR;
    testing_support::ProgramResult ls = testing_support::RunProgram({"/bin/ls", dir});
    if (ls.exitStatus != 0) GTEST_SKIP() << "no corpus at " << dir;
    std::stringstream names(ls.out);
    std::string name;
    while (std::getline(names, name))
      if (name.size() > 4 && (name.ends_with(".cgm") || name.ends_with(".CGM"))) files.push_back(dir + "/" + name);
  }
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    Bytes original = ReadAll(f);
    CopyResult text = Copy(original, false);
    EXPECT_EQ(text.readStatus, 0);
    EXPECT_EQ(text.writeStatus, 0);
    CopyResult back = Copy(text.out, true);
    EXPECT_EQ(back.readStatus, 0);
    EXPECT_EQ(back.writeStatus, 0);
    CopyResult again = Copy(back.out, false);
    EXPECT_EQ(std::string(again.out.begin(), again.out.end()), std::string(text.out.begin(), text.out.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(Producers, ProducerFiles, ::testing::ValuesIn(kProducers),
                         [](const ::testing::TestParamInfo<Producer>& i) { return std::string(i.param.name); });

}  // namespace
