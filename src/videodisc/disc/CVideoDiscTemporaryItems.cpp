#include "videodisc/disc/CVideoDisc.h"

#include "core/LException.h"
#include "media/convert/UMediaConvertedItems.h"
#include "platform/Errors.h"
#include "videodisc/disc/CVideoDiscBuilding.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace videodisc;

TFSSpec CVideoDisc::MakeTemporaryFolder(const TCFString& name)
{
    TFSSpec folder = UMediaConvertedItems::MakeFileTemporary(ConvertedItem(name.HFSName(200)));
    std::error_code failure;
    std::filesystem::create_directories(folder.GetPOSIXPath(), failure);
    if (failure)
        LException::Throw(kErrIO, TCFString("The folder for the disc's files could not be made."));
    fTemporaryItems.push_back(folder);
    return folder;
}

namespace {

// The names in the converted-items folder that are temporary: "x.tmp", and its side file "._x.tmp".
std::vector<std::string> TemporaryConvertedItems()
{
    std::vector<std::string> names;
    std::error_code failure;
    for (const auto& entry :
         std::filesystem::directory_iterator(UMediaConvertedItems::GetFolder(), failure)) {
        std::string name = entry.path().filename().string();
        if (name.ends_with(UMediaConvertedItems::kTemporarySuffix))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void CVideoDisc::NoteTemporaryItems()
{
    fTemporaryItemsBefore = TemporaryConvertedItems();
    fSweepTemporaryItems = true;
}

void CVideoDisc::RemoveTemporaryFiles()
{
    // remove_all takes a link away without following it: nothing outside the folder is touched.
    for (const TFSSpec& item : fTemporaryItems) {
        std::error_code ignored;
        std::filesystem::remove_all(item.GetPOSIXPath(), ignored);
    }
    fTemporaryItems.clear();
    if (!fSweepTemporaryItems)
        return;
    // What the encoder and the authoring left under temporary names during this write: half-made
    // streams, navigation data, a VIDEO_TS folder being built.
    fSweepTemporaryItems = false;
    const std::filesystem::path folder = UMediaConvertedItems::GetFolder();
    for (const std::string& name : TemporaryConvertedItems()) {
        if (std::binary_search(fTemporaryItemsBefore.begin(), fTemporaryItemsBefore.end(), name))
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(folder / name, ignored);
    }
    fTemporaryItemsBefore.clear();
}
