// A file from outside described by the MPEG file probe, under a title-set VOB's name beside an IFO made
// from the same bytes: whatever it holds, the description's durations are never negative (time stamps may
// wrap), its audio list holds at most eight streams, and every text can be built.
#include "media/convert/probe/CFileInfo.h"

#include "support/FuzzRequire.h"
#include "support/TestFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const TempFolder folder;
    const auto vob = folder / "VTS_01_1.VOB";
    std::filesystem::remove(vob);
    // Described before the file exists, so that only the MPEG probe below reads it.
    CFileInfo info(TFSSpec::FromPOSIXPath(vob.string()));
    WriteBytes(vob, {data, size});
    WriteBytes(folder / "VTS_01_0.IFO", {data, std::min<size_t>(size, 4096)});
    if (info.GetInfoFromMPEGFile()) {
        const FileMediaInfo& media = info.MediaInfo();
        FuzzRequire(media.mDuration >= 0 && media.mVideo.mDuration >= 0 && media.mAudio.mDuration >= 0);
        FuzzRequire(info.GetAudioInfos(nullptr) >= 1 && info.GetAudioInfos(nullptr) <= 8);
        (void)info.GetVideoFormatDescription();
        (void)info.GetAudioFormatDescription(&media.mAudio);
    }
    return 0;
}
