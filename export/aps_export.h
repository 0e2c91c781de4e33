// Layers, groups and objects with data as application structures of the
// export, and their entries in the XML companion file. The export object
// hands it the structure requests (14, 15, 25, 47, 69, 70, 71, 72); a
// structure's BEGIN APPLICATION STRUCTURE waits until its data has come or
// until something is drawn inside it.
//
// Adding an attribute kind: give BuildAttributeValue a case that appends its
// members (see the member makers in the .cpp), nothing else changes.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/cgm_records.h"
#include "export/xcf_writer.h"

class WCgmExport;
struct ObjectDataItem;

// One level of the structure stack; a null entry is a level that writes
// nothing.
struct ExportApsRecord {
  uint32_t kind = 0;  // 0 layer, 1 group, 2 object
  bool begun = false;
  bool doubleEnd = false;  // two nested structures, two ends
  std::u16string name, type, identifier, linkUri, linkTarget;
  std::optional<bool> visible;  // known for layers only
};

// A host object-data field, copied out of the request.
struct ExportField {
  std::u16string name, value, behaviour, category, element, path;
  bool hasBehaviour = false;
  int32_t kind = 0;
};

// The members of one attribute value; owns what the members point at.
class SdrMembers {
 public:
  void AddStrings(std::vector<std::vector<uint8_t>> strings);
  void AddIntegers(uint32_t dataType, std::vector<int32_t> values);
  void AddReals(std::vector<double> values);
  void AddVdcs(std::vector<CgmVdc> values);
  size_t size() const { return members_.size(); }
  CgmSdrMember* data() { return members_.data(); }

 private:
  std::vector<CgmSdrMember> members_;
  std::deque<std::vector<std::vector<uint8_t>>> stringBytes_;
  std::deque<std::vector<CgmString>> strings_;
  std::deque<std::vector<int32_t>> integers_;
  std::deque<std::vector<double>> reals_;
  std::deque<std::vector<CgmVdc>> vdcs_;
};

class ApsExport {
 public:
  explicit ApsExport(WCgmExport& owner) : owner_(owner) {}
  ~ApsExport();
  ApsExport(const ApsExport&) = delete;
  ApsExport& operator=(const ApsExport&) = delete;

  // For the profiles with a companion file: false for an empty version.
  bool BeginXcf(std::u16string_view version) { return xcf_.Begin(version); }
  const XcfWriter& Xcf() const { return xcf_; }
  // Writes the companion file for the finished metafile at path (its
  // folder, its name, ".xml"); true when there is none to write.
  bool SaveXcf(const std::u16string& metafilePath) const;

  // The answer to a structure request (0 or 100).
  int32_t Request(uint32_t code, const void* data);
  // Writes the pending structure before anything else is drawn: 0 or 100.
  int32_t FlushPending();
  // The current top entry, null when the stack is empty or its top is null.
  const ExportApsRecord* Top() const;
  size_t Depth() const { return stack_.size(); }

  bool LayersEnabled() const;

 private:
  int32_t BeginLayer(const void* data);
  int32_t BeginLayerAps();
  int32_t BeginGroup(const void* data);
  int32_t BeginNamedGroup();
  int32_t BeginObject(const void* data);
  int32_t BeginObjectAps(const std::vector<ExportField>* fields);
  int32_t EndAps();
  bool TopIsObject() const;
  std::unique_ptr<ExportApsRecord> NewRecord(uint32_t kind, const void* hostObject) const;
  void MakeId(ExportApsRecord& r);

  bool WriteBeginAps(const std::u16string& id, const std::u16string& type);
  bool WriteBody();
  bool WriteEnd();
  bool WriteAttribute(std::u16string_view name, SdrMembers& members);
  bool WriteAttributeText(std::u16string_view name, std::u16string_view text);
  bool WriteFieldAttribute(const ExportField& field);
  bool BuildAttributeValue(const ExportField& field, SdrMembers* members);
  bool SetXcfField(XcfWriter::Element* entry, const ExportField& field);

  bool Encode(std::u16string_view text, std::vector<uint8_t>* bytes) const;
  bool MakeTextMember(std::u16string_view text, SdrMembers* members) const;
  bool MakeStringListMember(std::u16string_view text, SdrMembers* members, size_t padTo) const;
  void MakeRegionMembers(std::u16string_view text, bool withType, SdrMembers* members) const;

  WCgmExport& owner_;
  std::deque<std::unique_ptr<ExportApsRecord>> stack_;
  uint32_t idCounter_ = 0;
  uint32_t automaticCounter_ = 0;
  bool firstGroup_ = true;
  XcfWriter xcf_;
};

// The numbers of a text: blanks, quotes, apostrophes and "$" separate them;
// a token that is not a number reads as 0.
std::vector<double> ParseRealList(std::u16string_view text);
