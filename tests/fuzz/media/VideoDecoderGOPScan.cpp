// The first bytes of an MPEG video stream as the decoder thread reads them: whatever they hold, the scan
// for the first GOP stays inside what was read and finds a count of leading pictures that a temporal
// reference can have.
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMPEGVideoMediaDecoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"

#include "core/LException.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int32_t kTemporalReferences = 1024;
    try {
        static const TMediaSettingsSystemDVD settings(kMediaSettingsVideoStandardPAL,
                                                      kMediaSettingsAudioFormatMPEG, 48000, 2, 16);
        CMediaEncoderBufferQueues source(int32_t(std::max<size_t>(size, 1)), 2, kMediaBufferMPEGVideo);
        source.WriteData(data, int32_t(size), kMediaBufferMPEGVideo, true);
        source.WriteEOD();
        CMPEGVideoMediaDecoder decoder(FileMediaInfo{}, settings, nullptr, 3600, 3600, kMediaBufferYUV422,
                                       false);
        decoder.SetSrcQueues(&source);
        // Reads of the size the codec asks for, the first of which is scanned.
        std::vector<uint8_t> buffer(size % 7 == 0 ? 4096 : std::max<size_t>(size, 1));
        int32_t total = 0;
        for (int32_t got = 0; (got = decoder.DecoderRead(buffer.data(), int32_t(buffer.size()))) > 0;)
            total += got;
        if (total != int32_t(size))
            std::abort();
        if (decoder.GetLeadingPictures() < 0 || decoder.GetLeadingPictures() >= kTemporalReferences)
            std::abort();
    } catch (const LException&) {
    }
    return 0;
}
