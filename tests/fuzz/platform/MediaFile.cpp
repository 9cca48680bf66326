// Bytes from anywhere as a movie through the facade's read and seek callbacks, and as an MPEG video
// elementary stream: each opens and gives a picture inside its box, or answers an error.
#include "platform/media/MediaFile.h"
#include "platform/media/PictureDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace platform::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QSize box(48, 40);
    std::string named;  // the container that the bytes opened as when it was named
    for (const char* format : {"mpeg", static_cast<const char*>(nullptr)}) {
        std::unique_ptr<MediaFile> file;
        if (MediaFile::Open(std::make_unique<MemoryMediaInput>(std::span(data, size)), file, format) !=
            kNoErr)
            continue;
        // Probing that finds the container already named reads the same bytes the same way: its pictures
        // are those already checked.
        if (format)
            named = file->Info().format;
        else if (file->Info().format == named)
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
