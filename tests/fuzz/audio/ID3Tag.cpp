// An ID3v2 tag from a file: whatever it holds, parsing reads only the bytes it is given, answers success,
// inconsistent sizes or no memory, and a tag keeps a picture no larger than its bytes.
#include "audio/files/TMP3_TagInformation.h"

#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    // The whole input as the tag, and the tag its header claims when that fits.
    TMP3_ID3v2Tag whole(data, int32_t(size));
    const int32_t claimed = TMP3_ID3v2Tag::CheckStartOfTag(data);
    if (claimed > 0 && size_t(claimed) <= size) {
        TMP3_ID3v2Tag tag(nullptr, 0);
        const int32_t result = tag.ParseTag(data, claimed);
        FuzzRequire(result == 0 || result == -1 || result == -108);
        uint32_t imageSize = 0, kind = 0;
        const uint8_t* image = tag.GetImageData(imageSize, kind);
        FuzzRequire(!image || imageSize < size);
        uint32_t number = 0, count = 0;
        tag.GetTrack(number, count);
        tag.GetYear();
        (void)tag.GetTitle().Length();
    }
    if (size >= 128)
        (void)TMP3_ID3v1Tag(data + size - 128).GetGenre();
    TMP3_ID3v2Tag::CheckEndOfTag(data + size - 10);
    return 0;
}
