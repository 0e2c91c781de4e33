/*
 * Builds small binary metafiles in temporary files, runs them through RescaleMetafile and decodes
 * what comes out to check the outcome, the scale and the coordinates. SyntheticMetafile writes the
 * input from a list of pictures whose bodies are callbacks on the codec's writer. The fixture
 * passes the input's path and the handle of its output file to the rescaler, and ReadBack parses
 * the resulting bytes through one callback registered for all elements. The order is Write, Run,
 * then Output, and the output has to be read before the next Run, which creates the output file
 * again.
 */
#include "export/rescale_metafile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "codec/writer_elements.h"
#include "platform/file.h"
#include "platform/temp_file.h"

namespace {

// The empty braces zero the whole value first; the tag then says that r is the member to read.
CgmVdc R(double v) {
  CgmVdc x{};
  x.tag = kCgmVdcReal;
  x.r = v;
  return x;
}
CgmPoint P(double x, double y) { return {R(x), R(y)}; }
// Goes by the tag, so the real input and the integer output can be compared as plain doubles.
double V(const CgmVdc& v) { return v.tag == kCgmVdcReal ? v.r : v.i; }

using Body = std::function<void(CgmWriterHandle)>;

// A binary metafile with real VDC in a temporary file, written with the
// codec's writer functions the way the export's second pass leaves it.
struct SyntheticMetafile {
  platform::TempFile file;

  struct Picture {
    CgmPoint extent[2];
    Body body;
    double factor = 0;  // 0: the metafile's
  };

  // Returns void because the ASSERT macros leave the function with a bare return. A failure there
  // ends only the writing, not the calling test.
  void Write(double metricFactor, const std::vector<Picture>& pictures, const Body& descriptorExtra = {}) {
    ASSERT_TRUE(file.Create(u"rescale-in"));
    WExportDataManager sink(file.handle(), 0);
    CgmWriterHandle w = nullptr;
    ASSERT_EQ(CgmWriterCreate(&w, &sink, 1), 0);
    const uint8_t name[] = "synthetic";
    // The length leaves out the terminating zero: "synthetic" has 9 characters.
    const CgmString title{9, name};
    EXPECT_EQ(CgmWriteStringElement(w, kCgmBegMf, &title), 0);
    EXPECT_EQ(CgmWriteIntegerElement(w, kCgmMfVersion, 4), 0);
    EXPECT_EQ(CgmWriteVdcType(w, kCgmVdcReal), 0);
    // Single-precision floating VDC, in the defaults, as the export has it.
    EXPECT_EQ(CgmWriteBegMfDefaults(w), 0);
    // 9 bits for sign and exponent and 23 for the fraction add up to the 32 bits of a
    // single-precision value.
    EXPECT_EQ(CgmWriteRealPrecElement(w, kCgmVdcRealPrec, 0.0, 9, 23), 0);
    EXPECT_EQ(CgmWriteEndMfDefaults(w), 0);
    if (descriptorExtra) descriptorExtra(w);
    for (const Picture& picture : pictures) {
      EXPECT_EQ(CgmWriteStringElement(w, kCgmBegPic, &title), 0);
      // A picture's own factor wins over the metafile's when it is not 0, which lets one file hold
      // pictures of different scales.
      EXPECT_EQ(CgmWriteScaleMode(w, 1, picture.factor != 0 ? picture.factor : metricFactor), 0);
      for (int32_t mode : {kCgmLineWidthMode, kCgmMarkerSizeMode, kCgmEdgeWidthMode})
        EXPECT_EQ(CgmWriteModeElement(w, mode, 0), 0);  // absolute, as the export writes them
      EXPECT_EQ(CgmWriteTwoPointElement(w, kCgmVdcExt, picture.extent), 0);
      EXPECT_EQ(CgmWriteNoParamElement(w, kCgmBegPicBody), 0);
      if (picture.body) picture.body(w);
      EXPECT_EQ(CgmWriteNoParamElement(w, kCgmEndPic), 0);
    }
    EXPECT_EQ(CgmWriteNoParamElement(w, kCgmEndMf), 0);
    // The writer was created on sink, so it is destroyed here while sink still exists.
    EXPECT_EQ(CgmWriterDestroy(&w), 0);
  }
};

std::vector<uint8_t> ReadAll(platform::FileHandle h) {
  std::vector<uint8_t> bytes;
  // The handle's position is wherever the last write or read left it, so reading starts with a
  // seek. If that fails the result is empty.
  if (!platform::SeekToStart(h)) return bytes;
  uint8_t buffer[4096];
  // Short reads are fine, as only the bytes received are appended; the loop ends on an error or
  // when nothing more comes.
  for (uint64_t got = 0; platform::ReadFile(h, buffer, sizeof buffer, &got) && got > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  return bytes;
}

// What a reader sees of the result: the VDC type, the scaling factors and
// every VDC value of the elements the tests write, by element code.
struct ReadBack {
  // Stays 1 when no reader could be created, so a status of 0 proves that a read took place.
  int status = 1;
  // Starts at -1 because 0 is a real answer: the integer type the tests expect after a rewrite.
  int vdcType = -1;
  int vdcIntegerBits = -1;
  std::vector<double> factors;
  // Values of one code are appended in file order across elements and pictures, so the extents of
  // two pictures form a single list of eight numbers.
  std::map<int32_t, std::vector<double>> values;

  static void Add(ReadBack* c, int32_t code, std::initializer_list<CgmVdc> vs) {
    for (const CgmVdc& v : vs) c->values[code].push_back(V(v));
  }
  static void AddPoints(ReadBack* c, int32_t code, const CgmPoint* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Add(c, code, {p[i].x, p[i].y});
  }

  // One function serves all elements. The object to fill arrives as an integer in userData, and
  // the arguments that follow depend on the element code. Each va_arg must name exactly the type
  // passed for that code; a wrong one is undefined behaviour.
  static CgmCallbackResult Capture(const CgmCallbackInfo* info, ...) {
    auto* c = reinterpret_cast<ReadBack*>(static_cast<uintptr_t>(info->userData));
    const int32_t code = info->elementCode;
    va_list ap;
    va_start(ap, info);
    switch (code) {
      case kCgmVdcType: c->vdcType = va_arg(ap, int); break;
      case kCgmVdcIntegerPrec: c->vdcIntegerBits = va_arg(ap, int); break;
      // The mode comes first in the argument list and has to be taken off before the factor can be
      // read.
      case kCgmScaleMode: {
        (void)va_arg(ap, int);
        c->factors.push_back(va_arg(ap, double));
        break;
      }
      case kCgmLine: case kCgmPolygon: {
        const auto* l = va_arg(ap, const CgmPointList*);
        AddPoints(c, code, l->points, l->count);
        break;
      }
      case kCgmRestrText: {
        const auto* t = va_arg(ap, const CgmRestrictedText*);
        Add(c, code, {t->deltaWidth, t->deltaHeight, t->position.x, t->position.y});
        break;
      }
      // No count is passed for an ellipse; it always has three points.
      case kCgmEllipse: AddPoints(c, code, va_arg(ap, const CgmPoint*), 3); break;
      case kCgmCircle: {
        const auto* k = va_arg(ap, const CgmCircle*);
        Add(c, code, {k->centre.x, k->centre.y, k->radius});
        break;
      }
      // The value is stored without regard to its mode, so a scaled width such as 2.5 appears here
      // unchanged.
      case kCgmLineWidth: case kCgmEdgeWidth: case kCgmMarkerSize: {
        const auto* s = va_arg(ap, const CgmSizeSpec*);
        Add(c, code, {s->value});
        break;
      }
      // These elements all arrive as two points, so each adds four numbers in the order x, y, x,
      // y.
      case kCgmVdcExt: case kCgmMaxVdcExt: case kCgmClipRect: case kCgmRect: case kCgmCharOri: case kCgmPatSize:
      case kCgmSymbolOri:
        AddPoints(c, code, va_arg(ap, const CgmPoint*), 2);
        break;
      case kCgmCharHeight: Add(c, code, {*va_arg(ap, const CgmVdc*)}); break;
      case kCgmFillRefPt: AddPoints(c, code, va_arg(ap, const CgmPoint*), 1); break;
      case kCgmCellArray: {
        const auto* a = va_arg(ap, const CgmCellArray*);
        Add(c, code, {a->p.x, a->p.y, a->q.x, a->q.y, a->r.x, a->r.y});
        break;
      }
      case kCgmPolyBezier: {
        const auto* b = va_arg(ap, const CgmPolyBezier*);
        AddPoints(c, code, b->points, b->count);
        break;
      }
      case kCgmSymbolSize: {
        const auto* s = va_arg(ap, const CgmSymbolSize*);
        Add(c, code, {s->height, s->width});
        break;
      }
      case kCgmLineEdgeTypeDef: Add(c, code, {va_arg(ap, const CgmLineEdgeTypeDef*)->repeatLength.value}); break;
      // Members of an attribute may hold other kinds of data. The cast to CgmVdc is valid only
      // when storage is kSdrVdc, so the others are passed over.
      case kCgmApsAttr: {
        const auto* a = va_arg(ap, const CgmApsAttr*);
        for (uint32_t i = 0; i < a->memberCount; ++i)
          if (a->members[i].storage == kSdrVdc)
            for (uint32_t k = 0; k < a->members[i].count; ++k)
              c->values[code].push_back(V(static_cast<const CgmVdc*>(a->members[i].values)[k]));
        break;
      }
      // Elements not listed leave no entry, so at() throws for them; tests look up only codes
      // handled above.
      default: break;
    }
    va_end(ap);
    return 0;
  }

  // Parses everything at once. The address of this object is handed to the reader, which fills it
  // through Capture before the constructor returns.
  explicit ReadBack(const std::vector<uint8_t>& bytes) {
    WMemoryDataManager source(bytes);
    CgmReaderHandle reader = nullptr;
    if (CgmReaderCreate(&reader, &source) != 0) return;
    // Registered for every code, so Capture alone decides what is recorded.
    for (int32_t code = 0; code < kCgmElementCount; ++code) CgmReaderSetCallback(reader, code, Capture);
    status = CgmReaderRead(reader, 0, reinterpret_cast<uintptr_t>(this));
    CgmReaderDestroy(&reader);
  }

  // Greatest absolute value over all recorded elements. Character orientation is left out because
  // it gives a direction and is scaled by a rule of its own.
  double Largest() const {
    double m = 0;
    for (const auto& [code, vs] : values)
      if (code != kCgmCharOri)
        for (double v : vs) m = std::max(m, std::fabs(v));
    return m;
  }
};

class RescaleTest : public ::testing::Test {
 protected:
  RescaleResult Run(SyntheticMetafile& in) {
    // Runs before each rescale, so a test that loops over cases does not hand the same output file
    // to two of them.
    EXPECT_TRUE(host_.Create(u"rescale-out"));
    return RescaleMetafile(in.file.path(), host_.handle());
  }
  RescaleResult Run() { return Run(in_); }
  std::vector<uint8_t> Output() { return ReadAll(host_.handle()); }

  SyntheticMetafile in_;
  platform::TempFile host_;
};

TEST_F(RescaleTest, LargestCoordinateBecomes30000AndThePhysicalSizeStays) {
  in_.Write(0.0254, {{{P(0, 0), P(8000, 6000)}, [](CgmWriterHandle w) {
                        // With a scale of 3.75 the second coordinate becomes 4000.6 * 3.75 =
                        // 15002.25, written as 15002, and the last 0.5 * 3.75 = 1.875, written as
                        // 2.
                        CgmPoint pts[2] = {P(7999.9, 4000.6), P(-0.2, 0.5)};
                        const CgmPointList list{2, 0, pts};
                        CgmWritePointListElement(w, kCgmLine, &list);
                      }}});
  const RescaleResult r = Run();
  ASSERT_EQ(r.outcome, RescaleOutcome::kRewritten);
  // The largest coordinate is 8000, and 30000 / 8000 = 3.75. Dividing the metric factor by the
  // same number keeps the size: 8000 * 0.0254 and 30000 * 0.0254 / 3.75 are both 203.2 mm.
  EXPECT_DOUBLE_EQ(r.scale, 3.75);
  const ReadBack back(Output());
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.vdcType, 0);
  ASSERT_EQ(back.factors.size(), 1u);
  EXPECT_NEAR(back.factors[0], 0.0254 / 3.75, 1e-9);
  EXPECT_EQ(back.values.at(kCgmVdcExt), (std::vector<double>{0, 0, 30000, 22500}));
  // Rounded half away from zero, not truncated: 29999.625 is 30000, -0.75 is -1.
  EXPECT_EQ(back.values.at(kCgmLine), (std::vector<double>{30000, 15002, -1, 2}));
}

TEST_F(RescaleTest, WhatCannotBeRescaledReachesTheHostByteForByte) {
  struct Case {
    const char* what;
    double factor;
    std::vector<SyntheticMetafile::Picture> pictures;
  };
  // 30000 / 2000000 gives a scale of 0.015, so one new unit would be 0.0254 / 0.015, about 1.69
  // mm, much coarser than the 0.1 mm limit.
  const Body huge = [](CgmWriterHandle w) {
    CgmPoint pts[2] = {P(0, 0), P(2000000, 1000)};
    const CgmPointList list{2, 0, pts};
    CgmWritePointListElement(w, kCgmLine, &list);
  };
  // The extent is an ordinary 10 by 10; only the body holds the infinite value, so the body must
  // be examined as well.
  const Body infinite = [](CgmWriterHandle w) {
    CgmPoint pts[2] = {P(0, 0), P(INFINITY, 1)};
    const CgmPointList list{2, 0, pts};
    CgmWritePointListElement(w, kCgmLine, &list);
  };
  const Body marker = [](CgmWriterHandle w) {
    // POLYMARKER is beyond the rewrite: the file must not lose it.
    CgmPoint pts[2] = {P(0, 0), P(10, 10)};
    const CgmPointList list{2, 0, pts};
    CgmWritePointListElement(w, kCgmMarker, &list);
  };
  // In the second case every coordinate is 0, which leaves no largest value to divide 30000 by.
  const std::vector<Case> cases = {
      {"a drawing of 2 km at 0.0254 mm per unit", 0.0254, {{{P(0, 0), P(2000000, 1000)}, huge}}},
      {"nothing spans anything", 0.0254, {{{P(0, 0), P(0, 0)}, {}}}},
      {"a value that is not finite", 0.0254, {{{P(0, 0), P(10, 10)}, infinite}}},
      {"an element the rewrite does not know", 0.0254, {{{P(0, 0), P(10, 10)}, marker}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyntheticMetafile in;
    in.Write(c.factor, c.pictures);
    const RescaleResult r = Run(in);
    EXPECT_EQ(r.outcome, RescaleOutcome::kCopied);
    // ReadAll seeks to the start of both files, so their positions after the run do not matter.
    EXPECT_EQ(Output(), ReadAll(in.file.handle()));
  }
}

TEST_F(RescaleTest, EachPictureKeepsItsOwnExtentEvenUpsideDown) {
  // The largest absolute value is the 16000 of the second picture, and its scale of 1.875 applies
  // to both: 6000 becomes 11250, 8000 becomes 15000 and -16000 becomes -30000. The corners keep
  // their order and sign, so a flipped picture stays flipped.
  in_.Write(0.01, {{{P(0, 6000), P(8000, 0)}, {}}, {{P(-16000, 0), P(0, 12000)}, {}}});
  const RescaleResult r = Run();
  ASSERT_EQ(r.outcome, RescaleOutcome::kRewritten);
  EXPECT_DOUBLE_EQ(r.scale, 30000.0 / 16000.0);
  const ReadBack back(Output());
  EXPECT_EQ(back.values.at(kCgmVdcExt), (std::vector<double>{0, 11250, 15000, 0, -30000, 0, 0, 22500}));
}

TEST_F(RescaleTest, TheResolutionTestGoesByTheLargestFactorSeen) {
  // 20000 units give s = 1.5: at 0.2 mm per unit the first picture would be
  // at 0.13 mm per new unit, coarser than 0.1, whatever the last factor says.
  in_.Write(0.001, {{{P(0, 0), P(20000, 100)}, {}, 0.2}, {{P(0, 0), P(20000, 100)}, {}, 0.001}});
  // Judged by the second factor alone, a new unit would be 0.001 / 1.5 mm, fine enough for a
  // rewrite, so kCopied shows that the first factor was remembered.
  EXPECT_EQ(Run().outcome, RescaleOutcome::kCopied);
}

// One element of each kind with one value of 12000 in a picture of 100:
// the scale comes from that element alone, and nothing lands beyond 30000.
TEST_F(RescaleTest, EveryMeasuredElementKindSetsTheScale) {
  struct Case {
    const char* what;
    int32_t code;
    Body write;
  };
  // Mode 0 marks the size as absolute, matching the modes Write sets. The lambdas below capture it
  // by reference, so it must outlive the loop that runs them.
  const CgmSizeSpec abs12000{0, R(12000)};
  const std::vector<Case> cases = {
      {"polygon", kCgmPolygon, [](CgmWriterHandle w) {
         CgmPoint pts[3] = {P(0, 0), P(12000, 0), P(0, 10)};
         const CgmPointList l{3, 0, pts};
         CgmWritePointListElement(w, kCgmPolygon, &l);
       }},
      {"restricted text box", kCgmRestrText, [](CgmWriterHandle w) {
         const uint8_t t[] = "A";
         const CgmRestrictedText text{R(12000), R(5), P(1, 1), 1, {1, t}};
         CgmWriteRestrText(w, &text);
       }},
      {"ellipse", kCgmEllipse, [](CgmWriterHandle w) {
         CgmPoint pts[3] = {P(0, 0), P(12000, 0), P(0, 10)};
         CgmWriteEllipse(w, pts);
       }},
      {"circle radius", kCgmCircle, [](CgmWriterHandle w) {
         // Only the radius is large; the centre at 50 moves to 125.
         const CgmCircle c{P(50, 50), R(12000)};
         CgmWriteCircle(w, &c);
       }},
      {"line width", kCgmLineWidth, [&](CgmWriterHandle w) { CgmWriteWidthElement(w, kCgmLineWidth, &abs12000); }},
      {"edge width", kCgmEdgeWidth, [&](CgmWriterHandle w) { CgmWriteWidthElement(w, kCgmEdgeWidth, &abs12000); }},
      {"marker size", kCgmMarkerSize, [&](CgmWriterHandle w) { CgmWriteWidthElement(w, kCgmMarkerSize, &abs12000); }},
      {"character height", kCgmCharHeight, [](CgmWriterHandle w) {
         const CgmVdc h = R(12000);
         CgmWriteCharHeight(w, &h);
       }},
      {"clip rectangle", kCgmClipRect, [](CgmWriterHandle w) {
         CgmPoint pts[2] = {P(0, 0), P(12000, 10)};
         CgmWriteTwoPointElement(w, kCgmClipRect, pts);
       }},
      {"rectangle", kCgmRect, [](CgmWriterHandle w) {
         // The large value is negative, so the scale has to come from the absolute value; it ends
         // at -30000.
         CgmPoint pts[2] = {P(-12000, 0), P(10, 10)};
         CgmWriteTwoPointElement(w, kCgmRect, pts);
       }},
      {"fill reference point", kCgmFillRefPt, [](CgmWriterHandle w) {
         const CgmPoint p = P(12000, 0);
         CgmWriteFillRefPt(w, &p);
       }},
      {"pattern size", kCgmPatSize, [](CgmWriterHandle w) {
         CgmPoint pts[2] = {P(0, 12000), P(10, 0)};
         CgmWriteTwoPointElement(w, kCgmPatSize, pts);
       }},
      {"cell array", kCgmCellArray, [](CgmWriterHandle w) {
         const uint8_t cells[2] = {1, 0};
         CgmCellArray a{};
         a.colourMode = 0;
         // Corner p is the origin and both q and r reach x = 12000, so the array covers 12000 by
         // 10 units.
         a.p = P(0, 0);
         a.q = P(12000, 10);
         a.r = P(12000, 0);
         a.nx = 1;
         a.ny = 1;
         a.localPrecision = 8;
         a.representation = 1;
         a.dataSize = 2;
         a.data = cells;
         a.valueKind = 1;
         CgmWriteCellArray(w, &a);
       }},
      {"polybezier", kCgmPolyBezier, [](CgmWriterHandle w) {
         // The large value sits in the last coordinate of the last point, so a scan that stops
         // early would miss it.
         CgmPoint pts[4] = {P(0, 0), P(1, 1), P(2, 2), P(3, 12000)};
         const CgmPolyBezier b{1, 4, pts};
         CgmWritePolyBezier(w, &b);
       }},
      {"symbol size", kCgmSymbolSize, [](CgmWriterHandle w) {
         const CgmSymbolSize s{2, R(10), R(12000)};
         CgmWriteSymbolSize(w, &s);
       }},
      {"dash repeat length", kCgmLineEdgeTypeDef, [](CgmWriterHandle w) {
         // Only the repeat length is a VDC value; the dash entries are plain integers, and Capture
         // does not record them.
         int32_t dashes[2] = {1, 1};
         const CgmLineEdgeTypeDef d{-1, {0, R(12000)}, 2, dashes};
         CgmWriteLineEdgeTypeDef(w, &d);
       }},
      {"application structure attribute with an odd VDC member", kCgmApsAttr, [](CgmWriterHandle w) {
         // Three values, with the large one last, so all of them must be looked at to find the
         // scale.
         CgmVdc vs[3] = {R(1), R(2), R(12000)};
         CgmSdrMember m{16, 3, kSdrVdc, 0, vs};
         const uint8_t n[] = "region";
         const CgmApsAttr a{{6, n}, 1, &m};
         CgmWriteApsAttr(w, &a);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyntheticMetafile in;
    // The small factor keeps the resolution test out of the way: 0.001 / 2.5 is 0.0004 mm per new
    // unit. The extent of 100 would allow a scale of 300, so 30000 / 12000 = 2.5 can only come
    // from the element.
    in.Write(0.001, {{{P(0, 0), P(100, 100)}, c.write}});
    const RescaleResult r = Run(in);
    ASSERT_EQ(r.outcome, RescaleOutcome::kRewritten);
    EXPECT_DOUBLE_EQ(r.scale, 2.5);
    const ReadBack back(Output());
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.vdcType, 0);
    // Checked first because at() throws when the element did not come back.
    ASSERT_TRUE(back.values.count(c.code));
    double largest = 0;
    for (double v : back.values.at(c.code)) largest = std::max(largest, std::fabs(v));
    EXPECT_EQ(largest, 30000);
    EXPECT_LE(back.Largest(), 30000);
  }
}

TEST_F(RescaleTest, SizesKeepAUnitOrientationKeepsItsDirectionScaledModesStay) {
  in_.Write(0.01, {{{P(0, 0), P(10000, 10000)}, [](CgmWriterHandle w) {
                      // The extent of 10000 gives a scale of 3, so this width would become 0.3 and
                      // round to 0. It is held at 1 instead.
                      const CgmSizeSpec thin{0, R(0.1)};
                      CgmWriteWidthElement(w, kCgmLineWidth, &thin);
                      // Write has set edge widths to absolute, so the mode must change before the
                      // width is written. A scaled width is a multiple, not a length, and stays
                      // 2.5 instead of becoming 7.5.
                      CgmWriteModeElement(w, kCgmEdgeWidthMode, 1);
                      const CgmSizeSpec scaled{1, R(2.5)};
                      CgmWriteWidthElement(w, kCgmEdgeWidth, &scaled);
                      // Times 3 these would be 1.5 and 0.75, where rounding costs most of the
                      // precision. The larger component is stretched to 30000 instead, and the
                      // other follows in proportion: 0.25 / 0.5 * 30000 = 15000.
                      CgmPoint ori[2] = {P(0, 0.5), P(0.25, 0)};
                      CgmWriteTwoPointElement(w, kCgmCharOri, ori);
                    }}});
  ASSERT_EQ(Run().outcome, RescaleOutcome::kRewritten);
  const ReadBack back(Output());
  EXPECT_EQ(back.values.at(kCgmLineWidth), std::vector<double>{1});
  EXPECT_EQ(back.values.at(kCgmEdgeWidth), std::vector<double>{2.5});
  EXPECT_EQ(back.values.at(kCgmCharOri), (std::vector<double>{0, 30000, 15000, 0}));
}

TEST_F(RescaleTest, AMissingTemporaryFileFailsAndWritesNothing) {
  platform::TempFile host;
  ASSERT_TRUE(host.Create(u"rescale-out"));
  // Without an input there is nothing to copy either, so the outcome is kFailed with a message
  // code, not kCopied, and the output stays empty.
  const RescaleResult r = RescaleMetafile(u"/nonexistent/cgm-rescale-input", host.handle());
  EXPECT_EQ(r.outcome, RescaleOutcome::kFailed);
  EXPECT_NE(r.messageCode, 0);
  EXPECT_TRUE(ReadAll(host.handle()).empty());
}

}  // namespace
