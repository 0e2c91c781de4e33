// The WebCGM XML companion file (XCF) in memory: an XML document with the
// fixed vocabulary of XCF element and attribute names.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/mbkxml/xml_doc.h"

enum XcfKeywordId : int32_t {
  kXcfWebcgm = 0, kXcfFilename = 1, kXcfXmlns = 2, kXcfGrobject = 3, kXcfPara = 4, kXcfBindByName = 5,
  kXcfApstargetname = 6, kXcfBindById = 7, kXcfApsid = 8, kXcfLayername = 9, kXcfLayerdesc = 10,
  kXcfScreentip = 11, kXcfName = 12, kXcfContent = 13, kXcfVisibility = 14, kXcfInteractivity = 15,
  kXcfStyleProperties = 16, kXcfTextSize = 17, kXcfFillColor = 18, kXcfIntensity = 19, kXcfStrokeColor = 20,
  kXcfStrokeWeight = 21, kXcfTextColor = 22, kXcfTextFont = 23, kXcfRasterIntensity = 24,
  kXcfApstargetnameCapital = 25,
};

struct XcfKeyword {
  int32_t id;
  const char16_t* name;
  int32_t kind;
};

inline constexpr int32_t kXcfKeywordCount = 26;
// The 26 rows in id order.
const XcfKeyword* XcfKeywordTable();

// The namespace of WebCGM companion files.
inline constexpr std::u16string_view kXcfNamespaceUri = u"http://www.cgmopen.org/schema/webcgm/";

// The binding elements of a loaded XCF by the identifier they name, each
// list in the order the four binding queries (grobject, para, bindById by
// "apsid", bindByName by "apstargetname") find them.
struct XcfBindingIndex {
  std::unordered_map<std::u16string, std::vector<host::WXmlNode>> byIdentifier;
};

class WCGMXcf : public host::WXmlDoc {
 public:
  WCGMXcf();
  // A copy shares no index with the original: its nodes are its own.
  WCGMXcf(const WCGMXcf& other);
  WCGMXcf& operator=(const WCGMXcf& other);
  WCGMXcf(WCGMXcf&& other) noexcept = default;
  WCGMXcf& operator=(WCGMXcf&& other) noexcept = default;
  ~WCGMXcf() override = default;

  // The binding index of the loaded document, built on first use: every
  // structure of a metafile asks for its bindings, and one pass over the
  // document answers them all. Empty when nothing is loaded.
  const XcfBindingIndex& Bindings();

  // The empty text for an id not in the table.
  std::u16string GetNameForId(int32_t id) const;
  // 0 for a name not in the table; names compare with case.
  int32_t GetKindForName(const std::u16string& name) const;

  const std::map<int32_t, std::u16string>& NamesById() const { return namesById_; }
  const std::map<std::u16string, int32_t>& KindsByName() const { return kindsByName_; }

 private:
  std::map<int32_t, std::u16string> namesById_;
  std::map<std::u16string, int32_t> kindsByName_;
  std::shared_ptr<const XcfBindingIndex> bindings_;
};

// Appends the full path of every regular file beside path whose name ends
// exactly in ".xml", in sorted order; returns 1.
int FindXmlFilesBeside(const std::u16string& path, std::vector<std::u16string>* out);
