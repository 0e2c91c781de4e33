// The rescaling rewrite: a finished binary metafile with real VDC becomes one
// with 16-bit integer VDC, every coordinate and absolute size multiplied by
// one scale that brings the largest of them to 30000, and the metric scale
// factor divided by it so that the drawing keeps its physical size. A
// metafile the rewrite cannot carry over whole is copied unchanged.
#pragma once
#include <cstdint>
#include <string>

#include "codec/cgm_records.h"
#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"
#include "platform/file.h"

inline constexpr double kRescaleTarget = 30000.0;
// What a 16-bit integer VDC holds.
inline constexpr double kRescaleLimit = 32767.0;
// The coarsest resolution worth rewriting for: 0.1 mm per VDC unit.
inline constexpr double kRescaleCoarsestMm = 0.1;

enum class RescaleOutcome {
  kRewritten,  // the host's file holds the integer metafile
  kCopied,     // the host's file holds the metafile as it was
  kFailed,     // a read, write or allocation failed; see the message code
};

struct RescaleResult {
  RescaleOutcome outcome = RescaleOutcome::kFailed;
  int messageCode = 0;  // filter message code of a failure
  double scale = 0;     // the scale chosen, 0 when none was
};

// The state of both passes over the metafile.
struct RescaleContext {
  // Measuring: the largest magnitude of any coordinate or absolute size, and
  // the largest metric scale factor of any SCALING MODE.
  double largest = 0;
  double metricFactor = 0;
  bool sawScalingMode = false;
  bool notFinite = false;
  // Modes that say whether a value is a VDC size (0 absolute) or a factor.
  uint32_t interiorStyleMode = 0;
  uint32_t defaultInteriorStyleMode = 0;
  bool inDefaults = false;

  // Rewriting.
  bool rewriting = false;
  double scale = 1;
  CgmWriterHandle writer = nullptr;
  bool outOfRange = false;       // a scaled value does not fit 16 bits
  bool untransformable = false;  // an element the rewrite cannot carry over
  int writeStatus = 0;
};

// Rewrites the metafile at path into host, or copies it there unchanged
// when nothing spans anything, the resolution would be coarser than 0.1 mm,
// a value would not fit or an element cannot be carried over. The metafile
// is read from one handle, opened once; host is written only with a
// complete result.
RescaleResult RescaleMetafile(const std::u16string& path, platform::FileHandle host);

// The reader callbacks of the measuring and of the rewriting pass (the
// context as user data), and the rewrite's registration for every code.
CgmCallbackResult CgmMeasureExtentsCallback(const CgmCallbackInfo* info, ...);
CgmCallbackResult CgmRewriteElementCallback(const CgmCallbackInfo* info, ...);
void CgmRewriteInstallCallbacks(CgmReader* reader);

// In place: a coordinate (point or vector component) times the scale,
// rounded half away from zero, as an integer VDC. While measuring, the
// value is only noted.
void CgmTransformPoint(RescaleContext* c, CgmPoint* point);
void CgmTransformVector(RescaleContext* c, CgmPoint* vector);
// An absolute size: like a coordinate, but a non-zero size stays at least
// one unit so that thin lines and small text do not vanish.
void CgmScaleSize(RescaleContext* c, CgmVdc* size);
