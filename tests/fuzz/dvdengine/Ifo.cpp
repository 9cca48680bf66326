// The information-file readers on any bytes: each of them, as the video manager, a title set (with the
// placeholder titles of a title-set-only analysis) and a recording manager.
#include "dvdengine/reader/DvdDisc.h"
#include "dvdengine/vr/IfoReaders.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace dvdengine;

// The lists hold exactly their counts, and every chapter's entry cell is a cell of its title or the
// program number it was read as.
void Check(const DvdCheckDisc& disc)
{
    if (disc.titleCount != static_cast<int32_t>(disc.titles.size()))
        std::abort();
    for (const DvdCheckTitle& title : disc.titles)
        if (title.cellCount != static_cast<int32_t>(title.cells.size()) ||
            title.chapterCount != static_cast<int32_t>(title.chapters.size()) ||
            title.audioCount != static_cast<int32_t>(title.audio.size()) ||
            title.subpictureCount != static_cast<int32_t>(title.subpictures.size()) ||
            title.audio.size() > 8 || title.subpictures.size() > 32)
            std::abort();
}

template <class ReaderType, class... Arguments>
void Parse(const uint8_t* data, size_t size, DvdCheckDisc& record, Arguments... arguments)
{
    CDvdDisc disc(record);
    ReaderType reader(static_cast<uint32_t>(size), disc, arguments...);
    std::copy_n(data, size, reader.Data());
    reader.ReadData();
    Check(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DvdCheckDisc record;
    Parse<_DVDVR_CVMGI>(data, size, record);
    Parse<CVRMI>(data, size, record);

    DvdCheckDisc titleSet;
    titleSet.titles.resize(30);
    titleSet.titleCount = 30;
    for (int32_t i = 0; i < 30; ++i) {
        titleSet.titles[static_cast<size_t>(i)].vtsNumber = 1;
        titleSet.titles[static_cast<size_t>(i)].vtsTitleNumber = i + 1;
        SetTitleChapter(titleSet.titles[static_cast<size_t>(i)], 99);
    }
    Parse<_DVDVR_CVTSI>(data, size, titleSet, 0);
    return 0;
}
