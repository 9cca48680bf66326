/*
 * Maps a disc subtype to a formats tab and the tab to one of two pictures, then shows the view
 * with that picture at one of two strengths.
 */
#include "views/controls/V8WatermarkView.h"

#include "views/formats/FormatsServices.h"
#include "views/skins/USkinImages.h"

void V8WatermarkView::UpdateWatermark(int16_t discSubtype, bool faint)
{
    const CDiscSubtypeTable* table = CDiscSubtypeTable::Installed();
    UpdateWatermarkForTab(table != nullptr ? table->TabFromDiscSubType(discSubtype) : kFormatsTabNone, faint);
}

void V8WatermarkView::UpdateWatermarkForTab(int32_t tab, bool faint)
{
    TCGImage image;
    if (tab == kFormatsTabFirst)
        image = USkinImages::GetImage(TCFString("V6WMQuilvarDVD.fscaled.png"));
    else if (tab == kFormatsTabLast)
        image = USkinImages::GetImage(TCFString("V6WMQuilvarDevice.fscaled.png"));
    Show();
    // Any other tab leaves the image empty, which turns the background off and so clears an
    // earlier picture.
    SetHasBackground(bool(image));
    SetBackgroundImage(image);
    SetBackgroundImageAlpha(faint ? kFaintAlpha : kPlainAlpha);
    InvalidateScrollingView();
}
