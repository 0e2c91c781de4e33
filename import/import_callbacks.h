// The element callbacks of the import, as the reader calls them: the info
// first, then the element's records (integers and reals by value, every
// other record by pointer).
#pragma once
#include "codec/cgm_records.h"

namespace cgmimport {

// Font pass.
CgmCallbackResult OnFontPassElement(const CgmCallbackInfo* info, ...);

// Metafile, pictures and their descriptors.
CgmCallbackResult OnBeginMetafile(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEndMetafile(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnMetafileDescriptor(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnBeginPicture(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnPictureDescriptor(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnBeginPictureBody(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEndPicture(const CgmCallbackInfo* info, ...);

// Attributes and controls.
CgmCallbackResult OnAttribute(const CgmCallbackInfo* info, ...);
// LINE, FILL, EDGE, MARKER and TEXT COLOUR: the commonest attributes, on a
// short way of their own.
CgmCallbackResult OnColourAttribute(const CgmCallbackInfo* info, ...);

// Straight-line primitives.
CgmCallbackResult OnPolyline(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnPolygonSet(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnRectangle(const CgmCallbackInfo* info, ...);

// Figures, protection regions and compounds.
CgmCallbackResult OnBeginFigure(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEndFigure(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnConnectingEdge(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnBeginCompound(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEndCompound(const CgmCallbackInfo* info, ...);

// Bézier, conic and spline curves.
CgmCallbackResult OnPolyBezier(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnParabolicArc(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnHyperbolicArc(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnBSpline(const CgmCallbackInfo* info, ...);

// Circles, ellipses, arcs and markers.
CgmCallbackResult OnCircle(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEllipse(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnArc3Pt(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnArc3PtClose(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnArcCentre(const CgmCallbackInfo* info, ...);  // and its reversed form
CgmCallbackResult OnArcCentreClose(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEllipticalArc(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEllipticalArcClose(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnMarker(const CgmCallbackInfo* info, ...);

// SYMBOL and INCREMENTAL SYMBOL.
CgmCallbackResult OnSymbol(const CgmCallbackInfo* info, ...);

// Text.
CgmCallbackResult OnText(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnRestrictedText(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnAppendText(const CgmCallbackInfo* info, ...);

}  // namespace cgmimport
