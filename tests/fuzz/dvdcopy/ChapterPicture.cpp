// Packs from anywhere, as a chapter's first VOBUs: the picture search either refuses them or hands on
// video that holds a sequence header and an intra-coded picture, within its bound.
#include "dvdcopy/ChapterPicture.h"

#include <cstdlib>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IntraVobuFinder finder;
    HRESULT result = S_FALSE;
    for (size_t at = 0; result == S_FALSE && at + remux::kPackSize <= size; at += remux::kPackSize)
        result = finder.Add(remux::ConstPack(data + at, remux::kPackSize));
    if (result == S_FALSE)
        result = finder.Finish();
    if (result == S_OK && !HoldsIntraPicture(finder.Video()))
        std::abort();
    if (finder.Video().size() > IntraVobuFinder::kMaxVideoBytes)
        std::abort();
    return 0;
}
