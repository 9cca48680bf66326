// The list side of the still encoder: which file an item's picture is, where its encode is kept, and
// what the item is told once its segment item is written.
#include "authoring/vcd/UVCDStills.h"

#include "authoring/vcd/CCachingConsumer.h"
#include "authoring/vcd/IVCDPictureAssets.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "media/convert/UVeskoMediaAsset.h"
#include "media/convert/settings/TMediaSettings.h"
#include "platform/Errors.h"

#include <vector>

namespace {

// The name under which the encoded picture of a source is kept: settings below the Super Video CD's
// are encoding 1, the others 2.
TCFString EncodedStillName(const TFSSpec& source, UVideoStills::EStillSettings s,
                           const TMediaSettingsSystem& settings)
{
    // Only the video part of the settings goes into the name, and the setting itself picks the
    // encoding number: kVCDMixedResPAL (5) gives 1, kSVCDHighResNTSC (6) gives 2.
    return UVeskoMediaAsset::GetEncodedVideoName(source, settings.mVideo,
                                                 UVideoStills::IsSuperVideoCDOrDVD(s) ? 2 : 1, 0, 0);
}

}  // namespace

int32_t UVCDStills::EncodeOneResolution(IVCDPictureAssets& list, int32_t item, UVideoStills::EStillSettings s,
                                        CMediaConverterDataConsumer& consumer, bool systemHeader,
                                        TFSSpec& output)
{
    return EncodeOneResolution(list.GetSourceFile(item), s, consumer, systemHeader, output);
}

// Leaves the writing to the overload that takes a file, then gives the list the spec it returns;
// if the write throws, the item is told nothing.
void WriteSegmentPlayItem(IVCDPictureAssets& list, int32_t item, const TFSSpec& file,
                          CCachingConsumer& consumer, UVideoStills::EStillSettings s, int32_t normalSectors,
                          int32_t highSectors)
{
    list.SetEncodedVideoSpec(item, WriteSegmentPlayItem(file, consumer, s, normalSectors, highSectors));
}

void UVCDStills::EncodeAssetList(IVCDPictureAssets* list, UVideoStills::EStillSettings s,
                                 const TFSSpec& folder, CProgressIndicator* progress, bool deleteSources)
{
    if (!list)
        LException::Throw(kErrNilPointer);
    // One consumer serves the whole list, so it is reset at the start of each pass before the next
    // picture goes in.
    CCachingConsumer consumer;
    // A setting outside the table makes Settings throw here, before any folder is made.
    const std::unique_ptr<TMediaSettingsSystem> settings =
        GetMediaSettingsFromStillSetting(s, UVideoStills::Settings(s));
    if (!settings)
        return;
    TFSSpec slideshowFolder;
    bool madeFolder = false;
    try {
        // Items count from 1, so the last one is GetNumItems() itself.
        for (int32_t i = 1; i <= list->GetNumItems(); ++i) {
            const TFSSpec source = list->GetSourceFile(i);
            consumer.Reset();
            const TCFString name = EncodedStillName(source, s, *settings);
            TFSSpec found;
            // A picture already encoded under this name is reused: nothing is written for it, and
            // its source stays even when deleteSources is set.
            if (FindEncodedStill(name, found)) {
                list->SetEncodedVideoSpec(i, found);
                continue;
            }
            // The folder waits for the first picture that needs encoding, so a run made up of
            // reused encodes leaves no folder behind.
            if (!madeFolder) {
                slideshowFolder = folder;
                slideshowFolder.SetName(TCFString(kVCDSlideshowFolderName));
                slideshowFolder = UFSSpec::MakeUniqueName(slideshowFolder);
                UFSSpec::CreateFolder(slideshowFolder);
                madeFolder = true;
            }
            TFSSpec output = TFSSpec::FromPOSIXPath(slideshowFolder.GetPOSIXPath() + "/" + name.UTF8());
            int32_t first = 0;
            int32_t second = 0;
            EncodePicture(source, s, consumer, first, second);
            WriteSegmentPlayItem(*list, i, output, consumer, s, first, second);
            // The source goes only after the segment item is written and recorded, so a failed
            // encode leaves it in place.
            if (deleteSources && source.Exists())
                UFSSpec::Delete(source, false, false);
            if (progress)
                progress->UpdateProgress(100);
        }
    } catch (...) {
        // A folder made for this run that holds nothing yet goes again.
        if (madeFolder) {
            // Encodes finished before the failure are already recorded in the list, so the folder
            // goes only when the listing succeeds and shows it empty.
            std::vector<TFSSpec> inside;
            if (UFSSpec::GetFolderContents(slideshowFolder, inside, false) == 0 && inside.empty())
                UFSSpec::Delete(slideshowFolder, false, false);
        }
        throw;
    }
}
