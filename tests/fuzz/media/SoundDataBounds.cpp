// A sound file given as a conversion's audio: whatever its chunks claim, the sample data found lies
// inside the file, and the swap is one the producer knows.
#include "media/convert/CMediaConverter.h"

#include "support/FuzzRequire.h"
#include "support/TestFiles.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        TemporaryFilesInMemory();
        return true;
    }();
    (void)ready;
    static TempFolder folder;
    const std::filesystem::path path = folder / "input.wav";
    WriteBytes(path, std::span<const uint8_t>(data, size));
    int64_t start = -1;
    int64_t length = -1;
    eMediaProducerDataSwapType swap = kMediaProducerNoSwap;
    CMediaConverter::GetSoundDataBounds(TFSSpec::FromPOSIXPath(path.string()), start, length, swap);
    FuzzRequire(start >= 0 && length >= 0 && start + length <= int64_t(size));
    FuzzRequire(swap >= kMediaProducerNoSwap && swap <= kMediaProducerSwap64);
    return 0;
}
