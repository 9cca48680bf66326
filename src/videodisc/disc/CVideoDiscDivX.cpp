/*
 * Builds the UDF volume of a DivX disc: the encoded movies lie side by side in the root, each
 * under a name made fit for Joliet and unique there. An asset that cannot be exported is skipped
 * and named in a message at the end, while a file that cannot be added fails the whole build.
 */
#include "videodisc/disc/CVideoDisc.h"

#include "builders/CISOBuilder.h"
#include "builders/ISONames.h"
#include "core/prefs/CVeskoPrefs.h"
#include "disc/CTrack.h"
#include "disc/UDisc.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CVideoDiscBuilding.h"

using namespace videodisc;

namespace {

constexpr int32_t kDivXEncodingKeepName = 3;

// Only `text` is lowercased, so `suffix` must be given in lower case. The length test keeps the
// start of the substring from going negative.
bool EndsWithNoCase(const TCFString& text, const char* suffix)
{
    const TCFString tail(suffix, kCFStringEncodingUTF8);
    return text.Length() >= tail.Length() &&
           text.Substring(text.Length() - tail.Length(), tail.Length()).Lowercase() == tail;
}

}  // namespace

void CVideoDisc::BuildDivX(CProgressIndicator* /*progress*/, std::vector<std::unique_ptr<CTrack>>& tracks)
{
    auto track = std::make_unique<CXATrack>(new CDataUDF());
    CISOBuilder& builder = *static_cast<CDataUDF*>(track->GetTrackData())->GetBuilder();
    builder.SetSectorSize(2048);
    const TCFString name = GetDiscName();
    AddFolder(builder, nullptr,
              name.IsEmpty() || ContainsDoubleByteCharacters(name) ? TCFString("DivX Disc") : name);
    VeskoMediaAssetList& list = *GetAssets(true);
    const bool keepNames = gPrefs && gPrefs->GetDivXEncoding() == kDivXEncodingKeepName;
    std::vector<TCFString> leftOff;
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        if (!asset->CanExportAsset()) {
            leftOff.push_back(asset->GetAssetDescription(1));
            continue;
        }
        const TFSSpec file = asset->GetEncodedVideoSpec();
        TCFString fileName;
        // An asset without file info falls through to its description even when names are to be
        // kept.
        if (keepNames && asset->GetFileInfo())
            fileName = asset->GetFileInfo()->GetFSSpec().GetName().HFSName(255);
        else {
            fileName = asset->GetAssetDescription(1).HFSName(255);
            // "Holiday" becomes "Holiday.divx", while "Clip.AVI" stays as it is. The length limit
            // is applied again because the suffix makes the name longer.
            if (!EndsWithNoCase(fileName, ".divx") && !EndsWithNoCase(fileName, ".avi"))
                fileName = (fileName + TCFString(".divx")).HFSName(255);
        }
        fileName = MacToJolietName(fileName, true);
        const TCFString stem = fileName.RemoveSuffix(), suffix = fileName.Suffix();
        int32_t result = builder.AddHFSNode(builder.GetRoot(), file, &fileName, false);
        // Each try starts from the same stem, so a third movie of one name gets "_2", not "_1_2".
        // Any result other than a duplicate name ends the loop and is judged by Check.
        for (int32_t counter = 1; result == kErrDuplicateName; ++counter) {
            const TCFString numbered = stem + TCFString::CFPrintf("_%d", counter) + suffix;
            result = builder.AddHFSNode(builder.GetRoot(), file, &numbered, false);
        }
        // A file the exporter did not make leaves the disc without that movie: the write fails.
        Check(result);
    }
    // Handed over only now, so a throw above leaves `tracks` as it was.
    tracks.push_back(std::move(track));
    // Their rows say so too; the write or save that leaves them off says it once more.
    if (!leftOff.empty())
        UDisc::PostText(
            TCFString(kVideoDiscWriteStrings, kVideoDiscStrLeftOffDivX).PlugParams(QuotedNames(leftOff)));
}
