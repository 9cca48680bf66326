/*
 * Lays out a DVD-Video volume in a UDF track from the encode's output folder and the assets'
 * streamed titles, and hands the finished track to the caller. Control files come from disk; so
 * does a title's video when its asset has no virtual files, otherwise it comes from streams taken
 * out of the asset and read while the disc is written. A build therefore uses those streams up,
 * and another one needs a fresh encode. Slideshow files and the referenced disc's data follow when
 * the project settings ask for them.
 */
#include "videodisc/disc/CVideoDisc.h"

#include "builders/CISOBuilder.h"
#include "core/LException.h"
#include "core/Log.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CTrack.h"
#include "media/convert/VirtualAssetFileContents.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDiscBuilding.h"

using namespace videodisc;

namespace {

// The media engine's streamed file as the volume builder reads it: in order, once. The builder reads
// each file of the volume once, front to back, while the disc is written.
class StreamedNodeContents : public VirtualNodeContents {
public:
    StreamedNodeContents(std::unique_ptr<VirtualFileContents> stream, int64_t length)
        : fStream(std::move(stream)), fLength(length)
    {
    }
    ~StreamedNodeContents() override { Close(); }
    StreamedNodeContents(const StreamedNodeContents&) = delete;
    StreamedNodeContents& operator=(const StreamedNodeContents&) = delete;

    void Read(int64_t offset, std::span<uint8_t> out) override
    {
        // With a length of 5000, a first read of 2048 bytes moves fRead to 2048; the next must
        // start there and may ask for at most 2952. Starting again at 0 is refused.
        if (offset != fRead || offset + int64_t(out.size()) > fLength)
            LException::Throw(kErrParam,
                              TCFString("A title of the disc can only be read once, from its start. "
                                        "Encode the disc again to write it once more."));
        // Opened by the first read, so adding the file to the volume does not open the stream yet.
        if (!fOpen) {
            fStream->Open();
            fOpen = true;
        }
        fStream->Read(out.data(), int64_t(out.size()));
        fRead += int64_t(out.size());
        if (fRead == fLength)
            Close();
    }

private:
    void Close() noexcept
    {
        if (!fOpen)
            return;
        // Cleared before the call, so a Close that throws is not tried again by the destructor.
        fOpen = false;
        try {
            fStream->Close();
        } catch (...) {
            LogCaught();
            // Closing ends the job's pass; the read that failed reported it.
        }
    }

    std::unique_ptr<VirtualFileContents> fStream;
    int64_t fLength = 0;
    int64_t fRead = 0;
    bool fOpen = false;
};

void AddFile(CISOBuilder& builder, CISODir* dir, const TFSSpec& folder, const TCFString& name,
             const TCFString* as = nullptr)
{
    const TFSSpec file = ChildOf(folder, name);
    if (!file.Exists())
        LException::Throw(kErrFileNotFound, TCFString("The encoded file “^0” is missing.").PlugParams(name));
    // With `as`, the same source file goes in under another name: that is how each BUP becomes a
    // copy of its IFO.
    Check(builder.AddHFSNode(dir, file, as ? as : &name, false));
}

}  // namespace

void CVideoDisc::BuildDVD(const TFSSpec& folder, CProgressIndicator* /*progress*/,
                          std::vector<std::unique_ptr<CTrack>>& tracks)
{
    auto track = std::make_unique<CXATrack>(new CDataUDF());
    CISOBuilder& builder = *static_cast<CDataUDF*>(track->GetTrackData())->GetBuilder();
    const TCFString name = GetDiscName();
    // A name with "é" (0xE9) is kept; one with "Ω" (0x3A9) is replaced by the fixed label.
    const TCFString volume =
        name.IsEmpty() || ContainsDoubleByteCharacters(name) ? TCFString("DVD Video") : name;
    // The folder without a parent is the volume's root, so it must exist before GetRoot is used
    // below.
    AddFolder(builder, nullptr, volume);
    builder.SetIsDVDFromVideoTS(true);
    CISODir* videoTS = AddFolder(builder, builder.GetRoot(), TCFString("VIDEO_TS"));
    const TCFString ifo("VIDEO_TS.IFO"), bup("VIDEO_TS.BUP"), vob("VIDEO_TS.VOB");
    AddFile(builder, videoTS, folder, ifo);
    AddFile(builder, videoTS, folder, ifo, &bup);
    AddFile(builder, videoTS, folder, vob);

    VeskoMediaAssetList& list = *GetAssets(true);
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        const TCFString titleIFO = TCFString::CFPrintf("VTS_%02d_0.IFO", i);
        const TCFString titleBUP = TCFString::CFPrintf("VTS_%02d_0.BUP", i);
        AddFile(builder, videoTS, folder, titleIFO);
        AddFile(builder, videoTS, folder, titleIFO, &titleBUP);
        if (asset->GetNumberOfVirtualFiles() == 0) {
            AddFile(builder, videoTS, folder, TCFString::CFPrintf("VTS_%02d_%d.VOB", i, 1));
            continue;
        }
        for (int32_t k = 1; k <= asset->GetNumberOfVirtualFiles(); ++k) {
            auto* contents = dynamic_cast<VirtualAssetFileContents*>(asset->GetIndVirtualFile(k));
            if (!contents)
                LException::Throw(kErrParam);
            // Read before the stream leaves the asset, as the volume needs each file's size while
            // it is laid out. The slot is then left null, which the cast above turns into
            // kErrParam if the same streams are asked for again.
            const int64_t length = contents->GetLength();
            std::unique_ptr<VirtualFileContents> stream = asset->SetIndVirtualFile(k, nullptr);
            Check(builder.AddVirtualFile(videoTS, TCFString::CFPrintf("VTS_%02d_%d.VOB", i, k), length,
                                         std::make_unique<StreamedNodeContents>(std::move(stream), length)));
        }
    }
    AddFolder(builder, builder.GetRoot(), TCFString("AUDIO_TS"));
    const CVideoDiscSettings& settings = GetMediaAssetList(true)->GetProjectSettings();
    if (settings.addPhotos)
        AddSlideshowFiles(builder);
    if (settings.addData) {
        AddDataContent(&builder);
        bool flag = false;
        // The data disc's contents now belong to this volume, so its reference is set aside
        // together with its flag.
        if (GetDiscReference(flag)) {
            fSetAsideReference = std::move(fReference);
            fSetAsideReferenceFlag = flag;
        }
    }
    tracks.push_back(std::move(track));
}

void CVideoDisc::AddDataContent(CISOBuilder* builder)
{
    bool flag = false;
    CDiscReference* reference = GetDiscReference(flag);
    // Having nothing to add is no error: these cases return quietly, and only a failed adoption
    // throws.
    if (!builder || !reference || flag || !reference->GetDisc())
        return;
    auto* files = dynamic_cast<CDataFilesNFolders*>(reference->GetDisc()->GetDataTrackData());
    if (!files || !files->GetBuilder() || !files->GetBuilder()->GetRoot())
        return;
    Check(builder->AdoptContents(files->GetBuilder(), true));
}
