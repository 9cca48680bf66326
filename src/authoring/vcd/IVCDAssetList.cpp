/*
 * Answers questions about a disc's assets by 1-based position; the table's lookups go through At,
 * which does the range check, and the movie count is built on the virtual queries, so it works for
 * any implementation.
 */
#include "authoring/vcd/IVCDAssetList.h"

#include "core/LException.h"
#include "platform/Errors.h"

int32_t IVCDAssetList::GetNumberOfMovieItems() const
{
    int32_t movies = 0;
    for (int32_t a = 1; a <= GetNumberOfItems(); ++a)
        movies += IsMovieAsset(a) ? 1 : 0;
    return movies;
}

const CVCDAssetTable::Entry& CVCDAssetTable::At(int32_t asset) const
{
    // Checked before the cast, since position 0 would turn into a huge unsigned index.
    if (asset < 1 || asset > GetNumberOfItems())
        LException::Throw(kErrParam);
    return fEntries[static_cast<size_t>(asset - 1)];
}

bool CVCDAssetTable::IsMovieAsset(int32_t asset) const
{
    const Kind kind = At(asset).kind;
    return kind == Kind::kMPEGMovie || kind == Kind::kVideoMovie;
}

bool CVCDAssetTable::IsSlideshowAsset(int32_t asset) const
{
    return At(asset).kind == Kind::kSlideshow;
}

bool CVCDAssetTable::IsVideoAsset(int32_t asset) const
{
    return At(asset).kind == Kind::kVideoMovie;
}

int32_t CVCDAssetTable::GetNumberOfSlides(int32_t asset) const
{
    // A slide count stored with another kind of asset is ignored.
    return IsSlideshowAsset(asset) ? At(asset).slides : 0;
}

int32_t CVCDAssetTable::GetSecondsPerSlide(int32_t asset) const
{
    return At(asset).secondsPerSlide;
}
