/*
 * Holds a run of still pictures in one owned list, from which the count, the playing time, the
 * estimated size and the default texts are all worked out when asked for. Filling the list from a
 * folder or adding a slide sets the default texts and the preview again, since both depend on what
 * the list holds. The preview is that of the key slide, whose 1-based number is kept in
 * fPreviewTime and is clamped to the list before it is used. Changes in the list come back through
 * ProviderChanged and are passed on as changes of the slideshow.
 */
#include "videodisc/VeskoMediaAssetSlideshow.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "core/types/UTimeConversion.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/MediaAssetTexts.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"

namespace {

using namespace MediaAssetKeys;

}  // namespace

VeskoMediaAssetSlideshow::VeskoMediaAssetSlideshow()
{
    SetAssetType(kMediaAssetSlideshow);
    // Slides count from 1, so the first slide is the key slide until SetKeySlide says otherwise.
    fPreviewTime = 1;
    fSecondsBetweenSlides = gPrefs ? gPrefs->GetSecondsBetweenSlides() : kDefaultSecondsBetweenSlides;
    SetAssetDescriptionsToDefaults(true);
}

void VeskoMediaAssetSlideshow::DisposeAssetList()
{
    fSlides.Dispose();
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetSlideshow::Duplicate() const
{
    auto copy = std::make_unique<VeskoMediaAssetSlideshow>();
    copy->CopyAssetFrom(*this);
    copy->fSecondsBetweenSlides = fSecondsBetweenSlides;
    copy->fSlides.CopyFrom(fSlides);
    return copy;
}

void VeskoMediaAssetSlideshow::InitializeWithFileInfo(CFileInfo& info)
{
    SetFileInfo(&info);
    // The video test keeps out a movie file that also reports a picture.
    const auto isPicture = [](const CFileInfo& file) { return file.HasPicture() && !file.HasVideo(); };
    const auto makeSlide = [](CFileInfo& file) -> std::unique_ptr<VeskoMediaAsset> {
        auto picture = std::make_unique<VeskoMediaAssetSinglePicture>();
        try {
            picture->InitializeWithFileInfo(file);
        } catch (const LException&) {
            return nullptr;  // a damaged picture is no slide: the folder's others are
        }
        return picture;
    };
    // The return value tells that the limit was met: a folder of 120 readable pictures gives 99
    // slides here and leaves 21 for TakeSlidesLeftOut.
    fLeftOutSlides = fSlides.FillFromFolder(info.GetFSSpec(), kMaxSlides, isPicture, makeSlide);
    SetAssetDescriptionsToDefaults(true);
    UpdatePreview();
}

void VeskoMediaAssetSlideshow::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    VeskoMediaAsset::InitializeWithDictionary(dictionary);
    // A project without this key keeps the interval the constructor chose.
    int32_t seconds = 0;
    if (CCFDictionary(dictionary).GetSInt32(kSlideDuration, seconds))
        fSecondsBetweenSlides = seconds;
    fSlides.Read(dictionary, kAssetList);
    if (fSlides.Get())
        UpdateAssetDescriptionsToDefaults(false);
}

void VeskoMediaAssetSlideshow::Save(CFMutableDictionaryRef dictionary) const
{
    VeskoMediaAsset::Save(dictionary);
    CCFDictionary(dictionary).SetSInt32(kSlideDuration, fSecondsBetweenSlides);
    fSlides.Write(dictionary, kAssetList);
}

int64_t VeskoMediaAssetSlideshow::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    int64_t size = 0;
    // Positions run from 1 to the count. An entry that is no picture comes back null and adds
    // nothing. The seconds between slides have no part in the size.
    for (int32_t n = 1; n <= GetNumberOfItems(); ++n)
        if (VeskoMediaAssetSinglePicture* slide = GetNthSlide(n))
            size += slide->SlideEstimatedSize(settings) + slide->PhotoSize(settings);
    return size;
}

int32_t VeskoMediaAssetSlideshow::GetDurationSeconds()
{
    return GetNumberOfItems() * fSecondsBetweenSlides;
}

int32_t VeskoMediaAssetSlideshow::GetNumberOfItems() const
{
    return fSlides.Count();
}

VeskoMediaAssetSinglePicture* VeskoMediaAssetSlideshow::GetNthSlide(int32_t position) const
{
    return dynamic_cast<VeskoMediaAssetSinglePicture*>(fSlides.Nth(position));
}

void VeskoMediaAssetSlideshow::SetSecondsBetweenSlides(int32_t seconds)
{
    // Setting the same value again must neither mark the slideshow as changed nor touch the
    // preferences.
    if (seconds == fSecondsBetweenSlides)
        return;
    fSecondsBetweenSlides = seconds;
    AssetChanged();
    // The last interval chosen becomes the one a new slideshow starts with, as the constructor
    // reads it from here.
    if (gPrefs)
        gPrefs->SetSecondsBetweenSlides(seconds);
}

void VeskoMediaAssetSlideshow::AddSlide(std::unique_ptr<VeskoMediaAsset> slide)
{
    if (!slide)
        LException::Throw(kErrNilPointer);
    // The slide must be in the list first, because the count, the total time and the preview below
    // are read from the list.
    fSlides.Append(std::move(slide));
    SetAssetDescriptionsToDefaults(true);
    UpdatePreview();
    AssetChanged();
}

void VeskoMediaAssetSlideshow::ProviderChanged(CCollaborator* provider, int32_t message, void* info)
{
    // The list's messages mean an edit of the slides; the base class still gets the message,
    // whoever sent it.
    if (fSlides.Is(provider))
        AssetChanged();
    VeskoMediaAsset::ProviderChanged(provider, message, info);
}

void VeskoMediaAssetSlideshow::GetMissingItemNames(std::vector<TCFString>& names) const
{
    fSlides.AppendMissingNames(names);
}

// ---- Key slide and preview -------------------------------------------------------------------------

int32_t VeskoMediaAssetSlideshow::ClampedKeySlide() const
{
    // Clamped at 64 bits and narrowed only afterwards. With 10 slides a key of 14 gives 10 and a
    // key of 0 gives 1; an empty list gives 1 as well, because the upper bound never falls below
    // 1.
    const int64_t key = fPreviewTime;
    if (key <= 0)
        return 1;
    return int32_t(std::min<int64_t>(key, std::max(GetNumberOfItems(), 1)));
}

int32_t VeskoMediaAssetSlideshow::KeySlide() const
{
    return int32_t(fPreviewTime);
}

void VeskoMediaAssetSlideshow::SetKeySlide(int32_t slide)
{
    // Stored unclamped first, since ClampedKeySlide reads the field and takes no argument.
    fPreviewTime = slide;
    fPreviewTime = ClampedKeySlide();
    UpdatePreview();
    AssetChanged();
}

void VeskoMediaAssetSlideshow::UpdatePreview()
{
    // Slides may have gone since the key was set, so it is clamped again and the result kept.
    fPreviewTime = ClampedKeySlide();
    VeskoMediaAsset* slide = fSlides.Nth(int32_t(fPreviewTime));
    if (!slide)
        return;
    // The slide renews its own preview before it is copied; with no slide to ask, the old preview
    // stays.
    slide->UpdatePreview();
    fPreview = slide->GetPreview();
}

// ---- Descriptions ----------------------------------------------------------------------------------

TCFString VeskoMediaAssetSlideshow::CountText(int32_t count) const
{
    return MediaAssetTexts::CountText(kSlideshowOneSlide, kSlideshowSlides, count);
}

TCFString VeskoMediaAssetSlideshow::TotalTimeText() const
{
    // Widened before the multiplication, so a long interval cannot overflow 32 bits; 12 slides at
    // 5 seconds give 60.
    return MediaAssetTexts::TimeText(int64_t(GetNumberOfItems()) * fSecondsBetweenSlides);
}

void VeskoMediaAssetSlideshow::SetAssetDescriptionsToDefaults(bool broadcast)
{
    // Only a slideshow with file info has a name to show; one put together from single pictures
    // takes the untitled text.
    const TCFString title =
        fFileInfo ? fFileInfo->GetFSSpec().GetDisplayName() : MediaAssetTexts::Text(kSlideshowUntitled);
    SetDefaultAssetDescription(1, title, broadcast);
    SetDefaultAssetDescription(2, CountText(GetNumberOfItems()), broadcast);
    SetDefaultAssetDescription(3, TotalTimeText(), broadcast);
    if (broadcast)
        AssetChanged();
}

TCFString VeskoMediaAssetSlideshow::GetAssetDescription(int32_t index) const
{
    // Counts and times follow the slides even before the defaults are set again.
    return DescriptionOrLiveDefault(index, CountText(GetNumberOfItems()), TotalTimeText());
}

void VeskoMediaAssetSlideshow::UpdateSlideshowDescriptionsIfApplicable()
{
    const TCFString count = GetAssetDescription(2);
    // Whatever still reads as a count is taken for machine-made and replaced, together with its
    // default. Any other wording is the user's and is left alone.
    if (MediaAssetTexts::IsCountText(count, kSlideshowOneSlide, kSlideshowSlides)) {
        const TCFString text = CountText(GetNumberOfItems());
        SetAssetDescription(2, text);
        SetDefaultAssetDescription(2, text, true);
    }
    const TCFString time = GetAssetDescription(3);
    HMSF parsed;
    // An empty text or one that parses as a time is taken for the machine's.
    if (time.IsEmpty() || UTimeConversion::StringToHMSF(time, parsed)) {
        const TCFString text = TotalTimeText();
        // A third text the user has emptied on purpose stays empty and only its default is
        // renewed. The arrays count from 0, so slot 2 is description 3.
        if (!(fDescriptionsEdited[2] && fDescriptions[2].IsEmpty()))
            SetAssetDescription(3, text);
        SetDefaultAssetDescription(3, text, true);
    }
}
