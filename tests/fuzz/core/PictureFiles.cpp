// Picture files from outside: Windows bitmaps and artwork caches, read by the program's own readers.
// Whatever they hold, a file gives no picture or one of the size its header states, within the bounds
// the readers set.
#include "core/graphics/UQTUtilsPictures.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <cstdlib>

namespace {

constexpr const char* kNames[] = {"picture.bmp", "art.itc"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto where = folder / "in";
    const InputFiles files = WriteInput(where, {data, size}, kNames);
    if (files.count("picture.bmp")) {
        const TFSSpec bmp = TFSSpec::FromPOSIXPath((where / "picture.bmp").string());
        if (const std::unique_ptr<QImage> world = UQTUtilsPictures::BmpFileToGWorld(bmp)) {
            if (world->format() != QImage::Format_ARGB32 ||
                int64_t(world->width()) * world->height() > (1 << 26))
                std::abort();
        }
    }
    if (files.count("art.itc")) {
        const TFSSpec art = TFSSpec::FromPOSIXPath((where / "art.itc").string());
        int64_t offset = 0, length = 0;
        uint32_t type = 0;
        if (UQTUtilsPictures::ValidateITunesCacheFile(art, offset, length, type) == 0 &&
            (offset < 0 || length <= 0 || offset + length > int64_t(files.at("art.itc").size())))
            std::abort();
        UQTUtilsPictures::GetNaturalSizedGWorld(art);
    }
    return 0;
}
