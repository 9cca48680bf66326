// A recording's first packets from outside, through the stream probe (private table, program maps,
// payload confirmation) and each elementary-stream finder on the same bytes: offsets stay inside the
// buffer, at most four audio streams are confirmed, and the finders never read past their end.
#include "media/streams/recordings/ESXFileInfo.h"

#include "support/FuzzRequire.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The finders get an exact copy, so that a read past its end is one past an allocation.
    const std::vector<uint8_t> bytes(data, data + size);
    ESXFileInfo probe{TFSSpec()};
    ESXInfo info;
    probe.GatherInfoFromBytes(info, bytes.data(), int64_t(bytes.size()));
    FuzzRequire(info.audioCount >= 0 && info.audioCount <= ESXInfo::kMaxAudio);
    FuzzRequire(info.vbiPID >= -1 && info.vbiPID <= 0x1FFF);

    const int32_t length = int32_t(bytes.size());
    ESXVideoInfo video;
    ESXAudioInfo audio;
    for (int32_t found : {ESXDemux::FindSequenceHeader(bytes.data(), length, video),
                          ESXDemux::FindVideoObject(bytes.data(), length, video),
                          ESXDemux::FindAVCSequence(bytes.data(), length, video),
                          ESXDemux::FindMP2Sync(bytes.data(), length, audio, true),
                          ESXDemux::FindMP2Sync(bytes.data(), length, audio, false),
                          ESXDemux::FindAC3Sync(bytes.data(), length, audio, true),
                          ESXDemux::FindAACSync(bytes.data(), length, audio, true),
                          ESXDemux::FindLATMSync(bytes.data(), length, audio),
                          ESXDemux::GetPCMInfo(bytes.data(), length, audio)})
        FuzzRequire(found >= -1 && found < std::max(length, 1));
    Int64 pts = 0;
    Int64 dts = 0;
    FuzzRequire(ESXDemux::GetPESHeaderLength(bytes.data(), length, pts, dts) < std::max(length, 1));
    return 0;
}
