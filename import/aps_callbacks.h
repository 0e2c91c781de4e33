// Application structures of a metafile as host layers, groups and object
// data: the element callbacks, the attachment of a structure's attributes to
// what is drawn inside it, and the closing of structures a picture leaves
// open.
#pragma once
#include <cstdint>
#include <string>

#include "codec/cgm_records.h"
#include "import/import_context.h"

namespace cgmimport {

CgmCallbackResult OnBeginAps(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnBeginApsBody(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEndAps(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnApsAttribute(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnApplicationData(const CgmCallbackInfo* info, ...);

// Sends the attributes of the innermost structure (or of a finished text's
// pending record) as object data of the object just drawn. 1 when the port
// accepted them.
int AttachApsAttributes(ImportCallbackContext& ctx);

// Calls AttachApsAttributes when the document asks for object data; the
// drawing callbacks call this after each object they drew.
inline void AttachObjectDataIfWanted(ImportCallbackContext& ctx) {
  if (ctx.document->objectDataFlag) AttachApsAttributes(ctx);
}

// Ends every structure still open, innermost first, with the port calls that
// match its begin, so that host layers and groups stay balanced. 1 when the
// port refused an end.
int CloseOpenStructures(ImportCallbackContext& ctx);

// Text of one attribute member, appended to text; *lastInteger receives the
// last 32-bit integer met. False for a string value without data.
bool FormatSdrAsText(const WCGMDocument& doc, const CgmSdrMember& member, std::u16string* text,
                     int32_t* lastInteger);

// The first tokens of every "content" attribute of the pending record joined
// into one more attribute.
void MergeContentAttributes(WCGMDocument& doc);

}  // namespace cgmimport
