// Any bytes read as each kind of MPEG header the tool knows: no reader reaches outside the buffer, and
// what they answer keeps to the tables (sizes and durations of real frames only).
#include "media/convert/mpeg/CMPEGTool.h"

#include "core/BitIO.h"
#include "support/FuzzRequire.h"

#include <vector>

// Gives the same bytes to the CMPEGTool readers in three groups: video and system headers, audio
// headers, then time stamps. Each call starts at byte 0, through a new reader or a rewind, so one
// parser's position never carries into the next. Result structs are reused within a group, so a
// later call may meet fields an earlier one filled. Calls with no check after them are run for
// their reads alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    MPEGTool_VideoFrameInfo video;
    auto reader = [&] { return BitIO::ForReading(bytes); };
    {
        BitIO io = reader();
        CMPEGTool::GetVideoInfoFromSequenceHeader(&io, &video);
        // In 90 kHz ticks, 60 frames a second last 1500 and 23.976 last 3753.75, hence the upper
        // bound of 3754; zero passes as no duration.
        FuzzRequire(video.frameDuration == 0 || (video.frameDuration >= 1500 && video.frameDuration <= 3754));
        io = reader();
        CMPEGTool::GetVideoInfoFromGOPHeader(&io, &video);
        io = reader();
        CMPEGTool::GetVideoInfoFromPictureHeader(&io, &video);
        io = reader();
        CMPEGTool::GetVideoInfoFromExtension(&io, &video);
        io = reader();
        CMPEGTool::GetVideoInfoFromUserData(&io, &video);
        io = reader();
        MPEGTool_SystemInfo system;
        CMPEGTool::GetInfoFromSystemHeader(&io, &system);
    }
    {
        BitIO io = reader();
        MPEGTool_AudioFrameInfo audio;
        CMPEGTool::GetAudioInfo(&io, &audio);
        FuzzRequire(audio.skippedBytes >= 0 && size_t(audio.skippedBytes) <= size);
        FuzzRequire(audio.frameSize >= 0 && audio.frameSize <= 8000);
        for (const bool scan : {false, true}) {
            io = reader();
            const int32_t duration = CMPEGTool::GetAudioInfo2(&io, &audio, scan);
            FuzzRequire(duration == audio.duration);
            // A layer 3 result must therefore carry a duration of zero.
            FuzzRequire(duration == 0 || audio.layer == 1 || audio.layer == 2);
        }
    }
    {
        BitIO io = reader();
        MPEGTool_AC3AudioFrameInfo ac3;
        CMPEGTool::GetAC3AudioInfo(&io, &ac3);
        FuzzRequire(ac3.frameSize >= 0 && ac3.frameSize <= 3840);
        io = reader();
        CMPEGTool::GetAC3AudioInfo2(&io, &ac3, true);
        // An offset equal to size is allowed, one past the last byte.
        FuzzRequire(ac3.syncOffset >= 0 && size_t(ac3.syncOffset) <= size);
    }
    {
        // Time stamps are shifted in a copy, which stays the same size.
        std::vector<uint8_t> copy(data, data + size);
        BitIO io(copy.data(), int64_t(copy.size()));
        Int64 dts = 0;
        Int64 pts = 0;
        CMPEGTool::GetDtsPts(&io, &dts, &pts, 1234);
        // A stamp one below the modulus plus 1234 would exceed it, so the shifted answer has to
        // wrap.
        FuzzRequire(int64_t(pts) >= 0 && int64_t(pts) < mpeg::kTimeStampModulus);
        FuzzRequire(int64_t(dts) >= 0 && int64_t(dts) < mpeg::kTimeStampModulus);
        io.SetBytePosition(0);
        int32_t rate = 0;
        int32_t extension = 0;
        CMPEGTool::GetSCR(&io, &rate, &extension, 0);
        // Nine bits hold 0 to 511.
        FuzzRequire(extension >= 0 && extension < 512);
    }
    return 0;
}
