// Commands 5 and 7 with a host that draws pages through the port table, and
// the metafile read back through the codec.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "export/cgm_export.h"
#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "filter/filter_messages.h"
#include "filter/profile_traits.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/pi_port_table.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using platform::Utf8ToUtf16;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;

// What the read-back saw.
struct Readback {
  // Element codes in the order they were read. Tests use it for counts and also for checking which
  // element follows which.
  std::vector<int32_t> codes;
  std::vector<std::string> metafileNames;
  int32_t version = 0;
  std::vector<int32_t> elementList;
  // For binary files the tests use the first value, the precision. In clear text the two values
  // are the ends of the range, such as -65534 and 65535.
  int32_t integerPrecision[2] = {0, 0};
  int32_t indexPrecision[2] = {0, 0};
  std::string description;
  int pictures = 0;
  std::vector<std::string> charSets;
  std::vector<std::string> pictureNames;

  size_t Count(int32_t code) const { return static_cast<size_t>(std::count(codes.begin(), codes.end(), code)); }
};

// One callback for all elements. What follows info depends on the element code, so each case must
// fetch exactly the types the reader passes for that code; a wrong type in va_arg is undefined
// behaviour. The user data is the address of the Readback, carried as an integer.
CgmCallbackResult Capture(const CgmCallbackInfo* info, ...) {
  auto* r = reinterpret_cast<Readback*>(static_cast<uintptr_t>(info->userData));
  // Recorded before the switch, so elements without a case of their own are still counted.
  r->codes.push_back(info->elementCode);
  va_list ap;
  va_start(ap, info);
  switch (info->elementCode) {
    case kCgmBegMf: {
      const auto* s = va_arg(ap, const CgmString*);
      // Built from the length and not from a terminating zero, and copied, so the result does not
      // depend on the reader's buffer.
      r->metafileNames.emplace_back(reinterpret_cast<const char*>(s->bytes), s->length);
      break;
    }
    case kCgmMfDesc: {
      const auto* s = va_arg(ap, const CgmString*);
      r->description.assign(reinterpret_cast<const char*>(s->bytes), s->length);
      break;
    }
    case kCgmMfVersion: r->version = va_arg(ap, int); break;
    case kCgmIntegerPrec:
      // The order of the two va_arg calls is the order of the parameters and must not be changed.
      r->integerPrecision[0] = va_arg(ap, int);
      r->integerPrecision[1] = va_arg(ap, int);
      break;
    case kCgmIndexPrec:
      r->indexPrecision[0] = va_arg(ap, int);
      r->indexPrecision[1] = va_arg(ap, int);
      break;
    case kCgmMfElemList: {
      const auto* l = va_arg(ap, const CgmElementList*);
      r->elementList.assign(l->codes, l->codes + l->count);
      break;
    }
    case kCgmBegPic: {
      const auto* s = va_arg(ap, const CgmString*);
      r->pictureNames.emplace_back(reinterpret_cast<const char*>(s->bytes), s->length);
      ++r->pictures;
      break;
    }
    case kCgmCharSetList: {
      const auto* l = va_arg(ap, const CgmCharSetList*);
      for (uint32_t i = 0; i < l->count; ++i)
        r->charSets.emplace_back(reinterpret_cast<const char*>(l->designations[i].bytes), l->designations[i].length);
      break;
    }
    // The arguments are left unread here, which is allowed as long as va_end still runs.
    default: break;
  }
  va_end(ap);
  return 0;
}

// Reads a whole metafile into out and returns the reader's status, where 0 is success. The codes
// -100 (file not opened) and -101 (no reader) are this helper's own and tell a broken setup from a
// bad metafile.
int ReadBack(const std::string& path, Readback* out) {
  // Declared before the data manager, which works on its raw handle, so the file is closed only
  // after the manager is gone.
  platform::UniqueFile file(platform::OpenForRead(Utf8ToUtf16(path)));
  if (!file.valid()) return -100;
  WImportDataManager source(file.get());
  CgmReaderHandle reader = nullptr;
  if (CgmReaderCreate(&reader, &source) != 0) return -101;
  // Registers the callback for each element code, since an element without one would be missing
  // from codes.
  for (int32_t code = 0; code < kCgmElementCount; ++code) CgmReaderSetCallback(reader, code, Capture);
  const int status = CgmReaderRead(reader, 0, reinterpret_cast<uintptr_t>(out));
  CgmReaderDestroy(&reader);
  return status;
}

// A host that exports: settings file, command 9 without a dialog, command 5,
// pages through the port table, command 7.
class ExportHost {
 public:
  // Keeps a reference to the folder, which must therefore outlive the host. The tests manage this
  // by using the fixture's folder.
  explicit ExportHost(const ScopedTempDir& dir) : dir_(dir) {
    settings_ = Utf8ToUtf16(dir.File("host.ini"));
    record_.SetAppIniFile(settings_);
    // Makes command 9 load the options from the settings file without showing a dialog.
    record_.SetFlags(kFltFlagNoUserInterface);
    record_.SetPageRect({0, 2794000, 2159000, 0});  // US letter, in host units
    record_.SetPageSizeRect({0, 0, 2159000, 2794000});
  }
  ~ExportHost() {
    // The host closes its file itself, after the export. This includes a handle given to Begin, so
    // the caller must not close that one.
    if (fd_ >= 0) ::close(fd_);
  }

  void Settings(uint32_t version, uint32_t encoding, uint32_t charEncoding = 0, uint32_t outputPrecision = 1) {
    host::IniParser::WriteString(settings_, u"CGM Export", u"Export Version", Utf8ToUtf16(std::to_string(version)));
    // The version is stored in the common section, the other settings in the section of that
    // version. Both have to agree, or the export reads the settings of another version.
    const std::u16string section(GetVersionSectionName(version));
    host::IniParser::WriteString(settings_, section, u"Export Encoding", Utf8ToUtf16(std::to_string(encoding)));
    host::IniParser::WriteString(settings_, section, u"Char Encoding", Utf8ToUtf16(std::to_string(charEncoding)));
    host::IniParser::WriteString(settings_, section, u"Output Precision",
                                 Utf8ToUtf16(std::to_string(outputPrecision)));
  }

  // Command 9 and 5 into the named file (or the given handle).
  int Begin(const std::string& name, int handle = -1) {
    path_ = dir_.File(name);
    // A given handle is used as it is, and no file is created at path_ then. Otherwise the file is
    // emptied, so a test can export to the same name again and again.
    fd_ = handle >= 0 ? handle : ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    record_.SetFileName(Utf8ToUtf16(path_));
    record_.SetFileHandle(fd_);
    // Has to come before the begin command, which fails when the record holds no options.
    if (FilterEntry(kCmdExportOptionsDialog, &record_) != 1) return -1;
    if (FilterEntry(kCmdBeginExport, &record_) != 1) return -2;
    return record_.GetExportPortTable() ? 1 : -3;
  }
  int32_t Request(uint32_t code, void* data = nullptr) {
    // Valid only between Begin and End. After command 7 the record has no table, and this would
    // dereference null.
    const PIPortTable* table = record_.GetExportPortTable();
    return table->request(table->object, code, data);
  }
  void Pages(int pages) {
    for (int i = 0; i < pages; ++i) {
      // Begins and ends an empty page. The answers are ignored, so a failure has to show in the
      // result of End.
      Request(11);
      Request(12);
    }
  }
  int End() { return FilterEntry(kCmdEndExport, &record_); }
  // The export object itself, for tests that change its document. It is gone after End.
  WCgmExport* Object() { return SlotAs<WCgmExport>(record_.GetFilterObject()); }

  // The whole export; the result of command 7.
  int Export(const std::string& name, int pages, int handle = -1) {
    // Begin's failures are negative, so a result of 0 from here can only come from command 7.
    if (int r = Begin(name, handle); r != 1) return r;
    Pages(pages);
    return End();
  }

  const std::string& path() const { return path_; }
  FLTCLIPDATA& record() { return record_; }

 private:
  const ScopedTempDir& dir_;
  std::u16string settings_;
  FLTCLIPDATA record_;
  std::string path_;
  int fd_ = -1;
};

class ExportRoadTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  // A fixed date makes the description predictable and lets two exports be compared byte by byte.
  ScopedEnv date_{"CGMHOST_FIXED_DATE", "2026-12-27"};
  // Sends temporary files into the test's folder, where the folder listings would show one that
  // was left behind.
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
};

TEST_F(ExportRoadTest, EverySettingWritesAReadableMetafile) {
  struct Case {
    uint32_t version;
    uint32_t encoding;
  };
  std::vector<Case> cases;
  // Every version is exported once in binary, then versions 0, 2 and 3 again in clear text.
  for (uint32_t v = 0; v < kExportVersionCount; ++v) cases.push_back({v, 0});
  for (uint32_t v : {0u, 2u, 3u}) cases.push_back({v, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + (c.encoding ? " clear text" : " binary"));
    ExportHost host(dir_);
    host.Settings(c.version, c.encoding);
    ASSERT_EQ(host.Export("Drawing.cgm", 2), 1) << host.record().GetErrorNo();
    Readback r;
    ASSERT_EQ(ReadBack(host.path(), &r), 0);
    const uint32_t flavour = FlavourOfVersion(c.version);
    const ProfileTraits& traits = TraitsOfVersion(c.version);
    EXPECT_EQ(r.version, MetafileVersionOfFlavour(flavour));
    ASSERT_EQ(r.metafileNames.size(), 1u);
    // The expected name starts from the file name without its extension. One trait puts "ICN-" in
    // front, another fills the name with blanks to 33 characters.
    std::string expectedName = traits.Has(kTraitS1000DName) ? "ICN-Drawing" : "Drawing";
    if (traits.Has(kTraitGrexName)) expectedName.resize(33, ' ');
    EXPECT_EQ(r.metafileNames[0], expectedName);
    // The element list is a single group code: flavours 1 to 3 have their own and the others share
    // the one for version 4.
    const int32_t group = flavour == 1 ? kCgmDrawingPlus : flavour == 2 ? kCgmVersion2 : flavour == 3 ? kCgmVersion3 : kCgmVersion4;
    EXPECT_EQ(r.elementList, std::vector<int32_t>{group});
    // The precisions in the traits apply to binary. Clear text has a fixed integer range instead,
    // the same for the three versions tested.
    if (c.encoding == 0) {
      EXPECT_EQ(r.integerPrecision[0], static_cast<int32_t>(traits.integerPrecision));
      EXPECT_EQ(r.indexPrecision[0], static_cast<int32_t>(traits.indexPrecision));
    } else {
      EXPECT_EQ(r.integerPrecision[0], -65534);
      EXPECT_EQ(r.integerPrecision[1], 65535);
    }
    // Version 1 metafiles must have neither of these two elements; the later ones have each
    // exactly once.
    EXPECT_EQ(r.Count(kCgmMaxColrIndex), flavour == 1 ? 0u : 1u);
    EXPECT_EQ(r.Count(kCgmMaxVdcExt), flavour == 1 ? 0u : 1u);
    EXPECT_EQ(r.pictures, 2);
    EXPECT_EQ(r.Count(kCgmEndPic), 2u);
    EXPECT_EQ(r.Count(kCgmFontList), 0u);  // no text was drawn
    EXPECT_EQ(r.Count(kCgmCharSetList), 1u);
    EXPECT_NE(r.description.find("\"Date:2026-12-27\""), std::string::npos) << r.description;
    EXPECT_EQ(r.codes.back(), kCgmEndMf);
    EXPECT_EQ(r.charSets, (std::vector<std::string>{"B", "A"}));
    // Command 7 has to release what commands 9 and 5 put into the record: options, export object
    // and port table.
    EXPECT_EQ(host.record().GetOptions(), nullptr);
    EXPECT_EQ(host.record().GetFilterObject(), nullptr);
    EXPECT_EQ(host.record().GetExportPortTable(), nullptr);  // it went with the export object
  }
}

TEST_F(ExportRoadTest, NoTemporaryFileOutlivesTheExport) {
  ExportHost host(dir_);
  host.Settings(13, 0);
  ASSERT_EQ(host.Export("Plan.cgm", 1), 1);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.push_back(e.path().filename());
  // A folder is listed in no particular order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Plan.cgm", "host.ini"}));
}

}  // namespace

namespace {

TEST(ExportCommandsTest, BeginWithoutOptionsAndEndWithoutExport) {
  FLTCLIPDATA record;
  // Ending with nothing begun answers 0 but sets no error, whereas beginning without options
  // answers 0 and sets a message.
  EXPECT_EQ(FilterEntry(kCmdEndExport, &record), 0);
  EXPECT_EQ(record.GetErrorNo(), 0u);
  EXPECT_EQ(FilterEntry(kCmdBeginExport, &record), 0);
  EXPECT_EQ(record.GetErrorNo(), kErrorMessageSet);
  // The object stays for command 7, which releases it.
  EXPECT_NE(record.GetFilterObject(), nullptr);
  EXPECT_EQ(FilterEntry(kCmdEndExport, &record), 0);
}

}  // namespace

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Adds nothing to the fixture; it only gives the failure tests a suite name of their own.
class ExportFaultsTest : public ExportRoadTest {};

TEST_F(ExportFaultsTest, AFullDiskIsAFailureWithAMessage) {
  // On Linux this device opens normally but refuses every write as if the disk were full, so the
  // failure comes while exporting and not on opening.
  const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  ExportHost host(dir_);
  host.Settings(0, 0);
  // The 0 means that Begin succeeded and command 7 reported the failure. The host now owns the
  // handle and closes it.
  EXPECT_EQ(host.Export("Full.cgm", 2, full), 0);
  EXPECT_EQ(host.record().GetErrorNo(), kErrorMessageSet);
  EXPECT_NE(host.record().GetErrorMsg(), nullptr);
  EXPECT_EQ(host.record().GetFilterObject(), nullptr);
  EXPECT_EQ(host.record().GetOptions(), nullptr);
  // Only the settings file is left: the handle was given, so Full.cgm was never created, and no
  // temporary file may remain either.
  EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"host.ini"});
}

TEST_F(ExportFaultsTest, CompressedExportWithoutThePluginFailsAndRestoresTheRecord) {
  ScopedTempDir programs;  // a programs folder without the plug-in
  ScopedEnv env("CGMHOST_PROGRAMS_DIR", programs.path().c_str());
  ExportHost host(dir_);
  host.Settings(13, 0);
  // Set before Begin, because command 5 already puts the module's own file in the place of the
  // host's.
  host.record().SetFilterID(kFltIdCompressedCgm);
  ASSERT_EQ(host.Begin("Packed.cgmz"), 1);
  // The first pass writes into a file of the module's in the host's file's place.
  EXPECT_NE(host.record().GetFileName(), Utf8ToUtf16(host.path()));
  const int hostHandle = ::open(host.path().c_str(), O_RDONLY | O_CLOEXEC);
  host.Pages(1);
  EXPECT_EQ(host.End(), 0);
  // Even when compression fails, the record must name the host's file again.
  EXPECT_EQ(host.record().GetFileName(), Utf8ToUtf16(host.path()));
  EXPECT_EQ(host.record().GetErrorNo(), kErrorMessageSet);
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"Packed.cgmz", "host.ini"}));
  ::close(hostHandle);
}

TEST_F(ExportFaultsTest, AnErrorSetBeforeCompressionIsNotASuccess) {
  ExportHost host(dir_);
  host.Settings(13, 0);
  host.record().SetFilterID(kFltIdCompressedCgm);
  ASSERT_EQ(host.Begin("Packed.cgmz"), 1);
  // Read after Begin, so despite its name this is the handle in the record during the export and
  // not the one the host opened.
  const int32_t hostHandle = host.record().GetFileHandle();
  host.Pages(1);
  // The error is set after the pages and before command 7, which must then answer 0 even though
  // the pages themselves went well.
  host.record().SetErrorNo(kErrorCancelled);
  EXPECT_EQ(host.End(), 0);
  EXPECT_EQ(host.record().GetFileName(), Utf8ToUtf16(host.path()));
  EXPECT_NE(host.record().GetFileHandle(), hostHandle);  // the module's own file is closed
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"Packed.cgmz", "host.ini"}));
}

TEST_F(ExportFaultsTest, ATargetNamedLikeTheLibraryIsTheMainMetafile) {
  ExportHost host(dir_);
  host.Settings(3, 0);
  // "Symbol:MetaFile" is also the name written into a symbol library. Here it comes from the
  // target file, and the export must still treat it as the main metafile with both pictures.
  ASSERT_EQ(host.Export("Symbol:MetaFile.cgm", 2), 1);
  Readback r;
  ASSERT_EQ(ReadBack(host.path(), &r), 0);
  EXPECT_EQ(r.metafileNames, std::vector<std::string>{"Symbol:MetaFile"});
  EXPECT_EQ(r.pictures, 2);
}

TEST_F(ExportRoadTest, MetadataNamesTheMetafile) {
  struct Case {
    uint32_t version;
    const char16_t* key;
    const char16_t* value;
    std::string name;
  } cases[] = {
      {5, u"GNBR", u"A12", "A12" + std::string(30, ' ')},
      {14, u"icn", u"ICN-XYZ-1", "ICN-XYZ-1"},
      {14, u"icn", u"XYZ-2", "XYZ-2"},  // the host's identifier as it is
      {13, u"gnbr", u"A12", "Target"},  // WebCGM has no identifier
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ExportHost host(dir_);
    host.Settings(c.version, 0);
    ASSERT_EQ(host.Begin("Target.cgm"), 1);
    // Request 56 takes a key and a value as two string pointers. The case of the key does not
    // matter: GNBR and icn work although the export lists them as gnbr and ICN.
    const char16_t* pair[2] = {c.key, c.value};
    // Sent before the first page. The answer is 0 even for version 13, where the pair has no
    // effect and the name stays that of the file.
    EXPECT_EQ(host.Request(56, pair), 0);
    host.Pages(1);
    ASSERT_EQ(host.End(), 1);
    Readback r;
    ASSERT_EQ(ReadBack(host.path(), &r), 0);
    std::string expected = c.name;
    if (c.version == 5 && expected.size() < 33) expected.resize(33, ' ');
    EXPECT_EQ(r.metafileNames, std::vector<std::string>{expected});
  }
}

TEST_F(ExportRoadTest, Utf8NamesCarryTheirEscape) {
  ExportHost host(dir_);
  host.Settings(13, 0, 1);
  // The two bytes C3 A4 are one letter in UTF-8. The hex escape ends before the n only because n
  // is not a hex digit.
  ASSERT_EQ(host.Export("Pl\xC3\xA4n.cgm", 1), 1);
  Readback r;
  ASSERT_EQ(ReadBack(host.path(), &r), 0);
  ASSERT_EQ(r.metafileNames.size(), 1u);
  // With character encoding 1 the metafile name starts with the four bytes ESC % / I, followed by
  // the UTF-8 text. The character set list below holds the tail of the same sequence, "/I".
  EXPECT_EQ(r.metafileNames[0], "\x1B%/IPl\xC3\xA4n");
  EXPECT_EQ(r.pictureNames, std::vector<std::string>{""});  // picture names carry no escape
  EXPECT_EQ(r.charSets, std::vector<std::string>{"/I"});

  ExportHost webCgm1(dir_);
  // Version 4 lists the set as "I", without the slash that version 13 uses.
  webCgm1.Settings(4, 0, 1);
  ASSERT_EQ(webCgm1.Export("Web.cgm", 1), 1);
  Readback w;
  ASSERT_EQ(ReadBack(webCgm1.path(), &w), 0);
  EXPECT_EQ(w.charSets, std::vector<std::string>{"I"});
}

TEST_F(ExportRoadTest, SymbolsGoIntoALibraryBesideTheMetafile) {
  dir_.Write("PlanSymbol.cgm", "an older library");  // replaced, never mixed in
  ExportHost host(dir_);
  host.Settings(2, 0);
  ASSERT_EQ(host.Begin("Plan.cgm"), 1);
  int marker = 1;
  // Stands for the host's record: a 32-bit id followed by a pointer, which alignment moves to
  // offset 8.
  struct Definition {
    uint32_t id;
    void* pointer;
  } first{7, &marker}, second{9, &marker};
  // Request 1 opens a definition and request 2 closes it. Both definitions are finished before the
  // page begins.
  EXPECT_EQ(host.Request(1, &first), 0);
  EXPECT_EQ(host.Request(2), 0);
  EXPECT_EQ(host.Request(1, &second), 0);
  EXPECT_EQ(host.Request(2), 0);
  EXPECT_EQ(host.Request(11), 0);
  // Identity with a shift of 100 and 200, which stand third and sixth because the matrix is stored
  // row by row.
  double matrix[6] = {1, 0, 100, 0, 1, 200};
  struct Instance {
    uint32_t id;
    uint64_t word;
    double* matrix;
  } instance{9, 0, matrix};
  // Places the second definition, id 9, on the page; 7 is defined but not used.
  EXPECT_EQ(host.Request(3, &instance), 0);
  EXPECT_EQ(host.Request(12), 0);
  ASSERT_EQ(host.End(), 1);

  Readback main;
  ASSERT_EQ(ReadBack(host.path(), &main), 0);
  EXPECT_EQ(main.metafileNames, std::vector<std::string>{"Plan"});
  EXPECT_EQ(main.pictures, 1);
  // The page holds only the reference to the symbol. The drawing itself goes into the library,
  // which the main file lists once.
  EXPECT_EQ(main.Count(kCgmSymbol), 1u);
  EXPECT_EQ(main.Count(kCgmSymbolLibList), 1u);
  Readback library;
  ASSERT_EQ(ReadBack(dir_.File("PlanSymbol.cgm"), &library), 0);
  EXPECT_EQ(library.metafileNames, std::vector<std::string>{"Symbol:MetaFile"});
  // One picture for each definition, including the one that was never placed. The old text in that
  // file would have made it unreadable.
  EXPECT_EQ(library.pictures, 2);
  EXPECT_EQ(library.Count(kCgmSymbolLibList), 1u);
  EXPECT_EQ(library.codes.back(), kCgmEndMf);
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"Plan.cgm", "PlanSymbol.cgm", "host.ini"}));
}

TEST_F(ExportRoadTest, CompanionFilesMoveToTheDestination) {
  ScopedTempDir destination;
  ExportHost host(dir_);
  host.Settings(2, 0);
  // Set before the export begins. It differs from the file being written in both folder and name,
  // so the test can tell which part is used.
  host.record().SetDestinationPath(Utf8ToUtf16(destination.File("Final.cgm")));
  ASSERT_EQ(host.Begin("Plan.cgm"), 1);
  int marker = 1;
  struct Definition {
    uint32_t id;
    void* pointer;
  } definition{7, &marker};
  EXPECT_EQ(host.Request(1, &definition), 0);
  EXPECT_EQ(host.Request(2), 0);
  host.Pages(1);
  ASSERT_EQ(host.End(), 1);
  // The library moves to the destination's folder but keeps its name from Plan, not from Final.
  // The main metafile stays where the host opened it.
  EXPECT_EQ(FilesIn(destination.path()), std::vector<std::string>{"PlanSymbol.cgm"});
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"Plan.cgm", "host.ini"}));
}

}  // namespace

namespace {

TEST_F(ExportRoadTest, EndOfExportPutsTheLateElementsRight) {
  ExportHost host(dir_);
  host.Settings(2, 0);
  ASSERT_EQ(host.Begin("Late.cgm"), 1);
  // The definitions and the font are added to the document after the header was written, so
  // command 7 has to bring them to their proper places.
  MetafileDescriptor& metafile = host.Object()->Document().metafile;
  for (int32_t type : {-1, -2, -3}) {
    LineEdgeTypeDef def;
    def.lineType = type;
    def.repeatLength = {0, VdcReal(10.0)};
    def.dashes = {1, 2};
    metafile.AppendLineEdgeTypeDef(def);
  }
  FontRecord helvetica;
  helvetica.name = u"Helvetica";
  metafile.AddFont(helvetica);
  host.Pages(2);
  ASSERT_EQ(host.End(), 1);
  Readback r;
  ASSERT_EQ(ReadBack(host.path(), &r), 0);
  // Each picture body follows the three definitions.
  std::vector<int32_t> beforeBody;
  for (size_t i = 0; i < r.codes.size(); ++i)
    if (r.codes[i] == kCgmBegPicBody) beforeBody.insert(beforeBody.end(), r.codes.begin() + (i - 3), r.codes.begin() + i);
  EXPECT_EQ(beforeBody, std::vector<int32_t>(6, kCgmLineEdgeTypeDef));
  // FONT LIST with the fonts used, their properties, then the character sets.
  auto at = std::find(r.codes.begin(), r.codes.end(), kCgmFontList);
  ASSERT_NE(at, r.codes.end());
  // Skips the font properties, however many there are, to reach the element behind them.
  for (++at; at != r.codes.end() && *at == kCgmFontProp;) ++at;
  ASSERT_NE(at, r.codes.end());
  EXPECT_EQ(*at, kCgmCharSetList);
  EXPECT_EQ(r.Count(kCgmFontList), 1u);
}

TEST_F(ExportRoadTest, OutputPrecisionZeroStillGivesTheMetafile) {
  ExportHost host(dir_);
  // The last argument is the output precision, which is 1 in the other exports here. With 0 the
  // metafile must still hold both pictures and leave no extra file.
  host.Settings(1, 0, 0, 0);
  ASSERT_EQ(host.Export("Rescaled.cgm", 2), 1);
  Readback r;
  ASSERT_EQ(ReadBack(host.path(), &r), 0);
  EXPECT_EQ(r.pictures, 2);
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"Rescaled.cgm", "host.ini"}));
}

TEST_F(ExportRoadTest, AStoredVersionWithoutARowExportsVersionOne) {
  ExportHost host(dir_);
  host.Settings(0, 0);
  // Overwrites the 0 stored just above. There is no row for 25, so the export falls back to
  // flavour 1, a version 1 metafile.
  host::IniParser::WriteString(platform::Utf8ToUtf16(dir_.File("host.ini")), u"CGM Export", u"Export Version", u"25");
  ASSERT_EQ(host.Export("Old.cgm", 1), 1);
  Readback r;
  ASSERT_EQ(ReadBack(host.path(), &r), 0);
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(r.elementList, std::vector<int32_t>{kCgmDrawingPlus});
}

}  // namespace

namespace {

using DecompressFn = int (*)(const char16_t* source, const char16_t* destination);

TEST_F(ExportRoadTest, CompressedExportDecompressesToThePlainOne) {
  const std::string plugin = std::string(CGM_BIN_DIR) + "/libFenCpr.so";
  if (!std::filesystem::exists(plugin)) GTEST_SKIP() << "no compression plug-in";
  void* library = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto decompress = reinterpret_cast<DecompressFn>(::dlsym(library, "CPRFileDeCompressGZIP"));
  ASSERT_NE(decompress, nullptr);
  // Tells the export where to find the plug-in; the library opened above serves only the test's
  // own decompression.
  ScopedEnv programs("CGMHOST_PROGRAMS_DIR", CGM_BIN_DIR);

  ExportHost plain(dir_);
  plain.Settings(13, 0);
  ASSERT_EQ(plain.Export("Plain.cgm", 2), 1);
  ExportHost packed(dir_);
  packed.Settings(13, 0);
  packed.record().SetFilterID(kFltIdCompressedCgm);
  // The base name is Plain again, because it is written into the metafile: another name would make
  // the two files differ.
  ASSERT_EQ(packed.Export("Plain.cgz", 2), 1) << packed.record().GetErrorNo();
  EXPECT_EQ(packed.record().GetFileName(), Utf8ToUtf16(packed.path()));

  const std::string unpacked = dir_.File("Unpacked.cgm");
  ASSERT_EQ(decompress(Utf8ToUtf16(packed.path()).c_str(), Utf8ToUtf16(unpacked).c_str()), 1);
  const std::string a = testing_support::ReadAll(plain.path()), b = testing_support::ReadAll(unpacked);
  EXPECT_FALSE(a.empty());
  // Equal byte for byte, which holds only because name, settings and the fixed date are the same
  // in both exports.
  EXPECT_EQ(a, b);
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"Plain.cgm", "Plain.cgz", "Unpacked.cgm", "host.ini"}));
  ::dlclose(library);
}

}  // namespace
