// Bytes from anywhere as a movie through the facade's read and seek callbacks, and as an MPEG video
// elementary stream: each opens and gives a picture inside its box, or answers an error.
#include "platform/media/MediaFile.h"
#include "platform/media/PictureDecoder.h"

#include <algorithm>
#include <cstdlib>

using namespace platform::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QSize box(48, 40);
    for (const char* format : {"mpeg", static_cast<const char*>(nullptr)}) {
        std::unique_ptr<MediaFile> file;
        if (MediaFile::Open(std::make_unique<MemoryMediaInput>(std::span(data, size)), file, format) !=
            kNoErr)
            continue;
        for (const int64_t at : {int64_t(0), int64_t(size / 2)}) {
            QImage picture;
            const int32_t result = file->DecodePictureAt(at, box, picture);
            if (result == kNoErr &&
                (picture.isNull() || picture.width() > box.width() || picture.height() > box.height()))
                std::abort();
        }
    }
    InstallPictureDecoder();
    DecodedPicture picture;
    if (DecodeFirstPicture({data, size}, picture) == kNoErr &&
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        std::abort();
    return 0;
}
