#pragma once

#include "media/convert/UVeskoMediaAsset.h"

#include <memory>
#include <vector>

class CFileInfo;
class VeskoMediaAsset;

// Message texts of the factory in the video disc's string list 18101 (its share of list 8101, whose
// entries the audio disc uses too): a file that cannot be added, and a movie without a
// picture to show.
constexpr int16_t kAssetFactoryStrings = 18101;
constexpr int16_t kAssetFactoryUnusableFile = 73;
constexpr int16_t kAssetFactoryNoPreview = 74;
// An item's write failed: ^0 the item, ^1 what went wrong.
constexpr int16_t kAssetFactoryWriteFailed = 106;

namespace UVeskoMediaAsset {
// The asset kind for a probed file or folder, initialised from it; the caller owns it. A file that no
// kind takes: -50, or with `report` code 1 after the user was told (the message is left to the window
// through the handler below).
// A folder of more songs than a music folder holds gives the first 99, and the user is told once.
std::unique_ptr<VeskoMediaAsset> CreateMediaAsset(CFileInfo& info, bool report);
// The same, but a folder of more pictures or songs than a slideshow or a music folder holds becomes as
// many of them as it takes, in name order, so that none is left out.
std::vector<std::unique_ptr<VeskoMediaAsset>> CreateMediaAssets(CFileInfo& info, bool report);

// Where the factory tells the user of a file it cannot add: string list, index and the file's name.
using ReportHandler = void (*)(int16_t stringList, int16_t index, const TCFString& fileName);
void SetReportHandler(ReportHandler handler);
}  // namespace UVeskoMediaAsset
