// Circular and elliptic arcs as host paths of cubic Bézier pieces of at most
// a quarter turn, and the angle and circle helpers the arc elements need.
#pragma once
#include <cstdint>
#include <vector>

#include "codec/cgm_records.h"
#include "model/affine_transform.h"

namespace cgmimport {

// How an arc path ends.
enum ArcClosure : int32_t {
  kArcOpen = 0,
  kArcPie = 1,    // back to the centre, then to the start
  kArcChord = 2,  // straight back to the start
};

// The arc of the ellipse of the given width and height about (cx, cy) from
// angle a0 to a1 (degrees, anticlockwise in host coordinates; a0 = a1 gives
// a whole turn), rotated by rotation degrees. The points run from a0 to a1
// even when a1 < a0, in which case the arc is the one anticlockwise from a1
// to a0, drawn backwards. Answers the node count, or 0 (both outputs
// empty) for angles that are not finite, beyond a million degrees or
// spanning more than four turns.
uint32_t BuildEllipticArcBezier(int32_t cx, int32_t cy, int32_t width, int32_t height, double a0, double a1,
                                int32_t closure, double rotation, std::vector<HostPoint>* points,
                                std::vector<uint8_t>* nodes);

// The angle of v in degrees, in [0, 360), with y scaled by sx / sy against
// x; a vector without x is taken as vertical.
double VectorAngle(const CgmPoint& v, double sx, double sy);

// True when the chords P1P2 and P2P3 (host units) have one slope or are both
// vertical, and P1 and P3 differ in both coordinates.
bool ChordsAreCollinear(const HostPoint& p1, const HostPoint& p2, const HostPoint& p3);

// True when no circle is drawn through the three points but the line from P1
// to P3: collinear chords as above, all three points on one horizontal or
// vertical line, or P3 back at P1.
bool ThreePointsAreStraight(const HostPoint& p1, const HostPoint& p2, const HostPoint& p3);

// The centre of the circle through the three points, each rounded to host
// units, found from the perpendicular bisectors of P1P2 and P2P3. Points on
// one sloped line give the middle of P1 and P3. Answers 0 (centre left
// alone) when the bisectors do not meet.
int CircleFromThreePoints(const CgmPoint points[3], HostPoint* centre);

// a + b with the tag of a: a displacement added to a VDC value.
CgmVdc AddVdcValues(const CgmVdc& a, const CgmVdc& b);

}  // namespace cgmimport
