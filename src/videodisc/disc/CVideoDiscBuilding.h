#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <vector>

class CISOBuilder;
class CISODir;

// What the video disc's builders share: the chosen format and the steps that lay out their volumes.
namespace videodisc {

TFSSpec ChildOf(const TFSSpec& folder, const TCFString& name);
// The video-format preference; DVD-Video when there are no preferences.
int32_t VideoFormat();
bool IsVideoCDFormat(int32_t format);
// Throws a builder's result that is not kNoErr.
void Check(int32_t result);
// Where the encode's temporary material goes while the disc is built.
TFSSpec ConvertedItem(const TCFString& name);
CISODir* AddFolder(CISOBuilder& builder, CISODir* parent, const TCFString& name);
// The names in quotation marks, separated by commas, for a message.
TCFString QuotedNames(const std::vector<TCFString>& names);

}  // namespace videodisc
