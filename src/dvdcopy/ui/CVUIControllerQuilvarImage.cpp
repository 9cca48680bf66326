#include "dvdcopy/ui/CVUIControllerQuilvarImage.h"

#include "core/Log.h"
#include "dvdcopy/ui/SourceFileTypes.h"

#include "core/ui/UMessenger.h"
#include "disc/UDiscImage.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "images/UFileSystemDetector.h"
#include "images/UImageMounter.h"
#include "platform/windowing/Choosers.h"

#include <QFileIconProvider>
#include <QFileInfo>

#include <sys/stat.h>

#include <utility>

using namespace quilvarlabels;

namespace {

constexpr int64_t kSectorSize = 2048;

void PostLabel(int16_t index, const TCFString& param)
{
    AlertParams params;
    params[0] = param;
    UMessenger::PostError(kQuilvarLabelsList, index, params);
}

// The mounter's reason as a sentence of its own: without the image's path it begins with, capitalised,
// with its full stop. Empty when there is none.
QString ReasonSentence(const std::string& why, const std::string& path)
{
    QString reason = QString::fromStdString(why).trimmed();
    const QString prefix = QString::fromStdString(path) + QStringLiteral(": ");
    if (reason.startsWith(prefix))
        reason = reason.mid(prefix.size());
    if (reason.isEmpty())
        return reason;
    reason[0] = reason[0].toUpper();
    if (!reason.endsWith(u'.'))
        reason += u'.';
    return reason;
}

TCFString VolumeNameOf(const TFSSpec& image)
{
    try {
        tDiscImageDescription description;
        if (UDiscImage::DetectDiscImageType(image, description)) {
            if (description.hasUDF && !description.udfName.Ref().isEmpty())
                return description.udfName;
            if (description.hasISO9660 && !description.isoName.Ref().isEmpty())
                return description.isoName;
        }
    } catch (...) {
        LogCaught();
        // An image that cannot be read again is named after its file.
    }
    return TCFString(QFileInfo(QString::fromStdString(image.GetPOSIXPath())).completeBaseName());
}

bool FileExists(const TFSSpec& spec)
{
    struct stat info {};
    return spec.IsValid() && stat(spec.GetPOSIXPath().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

CVUIControllerQuilvarImage::CVUIControllerQuilvarImage(CV5Document& document, int32_t discType)
    : CVUIControllerQuilvar(document, discType, TCFString(QStringLiteral("ImageSelector")),
                            GenericImageIcon())
{
    SetBackgroundAndTitleText(TCFString(kQuilvarLabelsList, kImageTitle),
                              TCFString(kQuilvarLabelsList, kImageEmpty), TCFString());
}

CVUIControllerQuilvarImage::~CVUIControllerQuilvarImage()
{
    // A mount of ours does not outlive the mode that made it.
    if (fMountedHere && fImageSpec.IsValid())
        UImageMounter::EjectImage(fImageSpec.GetPOSIXPath());
}

bool CVUIControllerQuilvarImage::HasVideoTSSpec() const
{
    return fState == kMounted && CVUIControllerQuilvar::HasVideoTSSpec();
}

TCFString CVUIControllerQuilvarImage::GetUpdatedSummary() const
{
    return fState == kMounted ? CVUIControllerQuilvar::GetUpdatedSummary() : TCFString();
}

int16_t CVUIControllerQuilvarImage::SpecToVRefNum(const TFSSpec& image)
{
    std::string mountPoint;
    int16_t refNum = 0;
    if (!image.IsValid() || UImageMounter::FindMountedImage(image.GetPOSIXPath(), mountPoint, refNum) != 0)
        return 0;
    return refNum;
}

CPane* CVUIControllerQuilvarImage::SwapIn()
{
    CPane* pane = CVUIControllerQuilvar::SwapIn();
    CheckImage();
    UpdateEjectButton();
    return pane;
}

void CVUIControllerQuilvarImage::CheckImage()
{
    SetIconRef(ImageIcon(fImageSpec));
}

void CVUIControllerQuilvarImage::QuilvarCompressionPrefChanged(bool disabled)
{
    CheckImage();
    UpdateUI();
    CVUIControllerQuilvar::QuilvarCompressionPrefChanged(disabled);
}

bool CVUIControllerQuilvarImage::ChangeStateTo(State state, const TFSSpec& spec)
{
    fImageSpec = spec;
    fState = state;
    if (state == kNoImage) {
        fMountedVolume = 0;
        fCompressionPossible = false;
    }
    UpdateUI();
    return true;
}

void CVUIControllerQuilvarImage::UpdateUI()
{
    if (fState != kNoImage) {
        CheckImage();
        SetDisplayName(fImageSpec.GetName());
    }
    UpdateEjectButton();
    UpdateTexts();
    UpdateSummary();
}

void CVUIControllerQuilvarImage::UpdateEjectButton()
{
    const bool valid = HasValidSource();
    SetEjectEnabled(valid);
    SetEjectTitleToMountOrUnmount(!(valid && fMountedVolume != 0));
}

int32_t CVUIControllerQuilvarImage::DoSelectSource()
{
    TFSSpec chosen;
    const TCFString title(kQuilvarLabelsList, kChooseImagePrompt);
    CQuilvarImageFileFilter filter;
    const LFileTypeList types = DiscImageFileTypes();
    if (UNavigation::AskChooseAnyFile(chosen, &types, 0, &title, &filter, nullptr, false))
        OpenFSSpec(chosen);
    return 0;
}

bool CVUIControllerQuilvarImage::OpenFSSpec(const TFSSpec& spec)
{
    DoClear();
    ForgetSourceFailure();
    fCompressionPossible = false;
    // Why the image could not be mounted, in the mounter's words, for the alert.
    std::string why;
    if (const int16_t mounted = SpecToVRefNum(spec); mounted != 0) {
        // Mounted already, by us or by another program: its volume is taken as it is.
        ChangeStateTo(kMounting, spec);
        fCompressionPossible = true;
        if (HandleMountedImage(mounted))
            return true;
    } else if (QuilvarModeEnabled()) {
        // Tried whatever the image's headers suggest: the mounted volume tells whether it holds a
        // VIDEO_TS folder, and a volume the detector misses (a UDF one without ISO 9660) is copied too.
        int16_t refNum = 0;
        int32_t mounted = kErrNilPointer;
        try {
            mounted = UImageMounter::InspectAndMount(spec.GetPOSIXPath(), refNum, why);
        } catch (...) {
            LogCaught();
            // A mount that could not be announced is not kept.
            UImageMounter::EjectImage(spec.GetPOSIXPath());
        }
        if (mounted == 0) {
            ChangeStateTo(kMounting, spec);
            fMountedHere = true;
            fCompressionPossible = true;
            // The mounter has waited for the volume: it is taken now, and the mounted event that
            // follows finds nothing left to do.
            if (HandleMountedImage(refNum))
                return true;
            UImageMounter::EjectImage(spec.GetPOSIXPath());
            fMountedHere = false;
        }
    }
    fCompressionPossible = false;
    ChangeStateTo(kNoImage, TFSSpec());
    // One failure, one alert: the job may have said already why the image's disc cannot be copied.
    if (!SourceFailureShown()) {
        const QString reason = ReasonSentence(why, spec.GetPOSIXPath());
        if (reason.isEmpty()) {
            PostLabel(kNotAnImageSource, spec.GetName());
        } else {
            AlertParams params;
            params[0] = spec.GetName();
            params[1] = TCFString(reason);
            UMessenger::PostError(kQuilvarLabelsList, kImageSourceRefused, params);
        }
    }
    return false;
}

bool CVUIControllerQuilvarImage::HandleMountedImage(int16_t refNum)
{
    fMountedVolume = refNum;
    std::string mountPoint;
    int16_t found = 0;
    bool taken = false;
    if (UImageMounter::FindMountedImage(fImageSpec.GetPOSIXPath(), mountPoint, found) == 0 &&
        found == refNum) {
        TFSSpec folder = TFSSpec::FromPOSIXPath(mountPoint);
        taken = QuilvarModeEnabled() && CQuilvarCache::NormalizeVideoTSSpec(&folder) &&
                AssignVideoTSSpec(folder, false);
    }
    if (taken) {
        // The copy is named after the image's volume, not after the folder it is mounted on.
        SetDiscName(VolumeNameOf(fImageSpec));
        ChangeStateTo(kMounted, fImageSpec);
        return true;
    }
    ChangeStateTo(kNoImage, TFSSpec());
    return false;
}

int32_t CVUIControllerQuilvarImage::HandleVolumeMountedEvent(int16_t)
{
    if (fMountedVolume == 0 && fState == kMounting) {
        const TFSSpec image = fImageSpec;
        if (const int16_t refNum = SpecToVRefNum(image); refNum != 0 && !HandleMountedImage(refNum))
            UImageMounter::EjectImage(image.GetPOSIXPath());
    }
    return kEventNotHandledErr;
}

int32_t CVUIControllerQuilvarImage::HandleVolumeUnmountedEvent(int16_t refNum)
{
    if (fState != kMounted || refNum != fMountedVolume || fClearPending)
        return kEventNotHandledErr;
    // A volume's number is given again to the next one mounted: the word that an earlier image's volume
    // has gone can come after this image took its number, and this image is still there.
    std::string mountPoint;
    int16_t mounted = 0;
    if (UImageMounter::FindMountedImage(fImageSpec.GetPOSIXPath(), mountPoint, mounted) == 0 &&
        mounted == refNum)
        return kEventNotHandledErr;
    // The source is gone. A write that reads it is stopped and ended before the job lets go of it.
    fClearPending = true;
    GetHost().CancelWriteAndThen([this] {
        fClearPending = false;
        if (fState == kMounted)
            DoClear();
    });
    return kEventNotHandledErr;
}

int32_t CVUIControllerQuilvarImage::DoEjectSource()
{
    if (fMountedVolume == 0)
        return 0;
    GetHost().CancelWriteAndThen([this] { Eject(); });
    return 0;
}

void CVUIControllerQuilvarImage::Eject()
{
    if (fMountedVolume == 0)
        return;
    const TFSSpec image = fImageSpec;
    if (FileExists(image) && UImageMounter::EjectImage(image.GetPOSIXPath()) != 0)
        PostLabel(kUnmountFailed, image.GetName());
    if (fState != kNoImage)
        DoClear();
}

std::vector<CVUIControllerQuilvar::ClearedSource> CVUIControllerQuilvarImage::SourcesToReopen() const
{
    std::vector<ClearedSource> sources = CVUIControllerQuilvar::SourcesToReopen();
    if (!fImageSpec.IsValid() || sources.empty())
        return {};
    // The image rather than its mounted volume, unless the window was named after another name of it.
    const auto* const host = dynamic_cast<const IQuilvarModeHost*>(&GetDocument());
    if (host == nullptr || !host->GetOpenedSource().IsValid())
        sources.front().spec = fImageSpec;
    return sources;
}

void CVUIControllerQuilvarImage::DoClear()
{
    const TFSSpec image = fImageSpec;
    CVUIControllerQuilvar::DoClear();
    const bool mountedHere = std::exchange(fMountedHere, false);
    ChangeStateTo(kNoImage, TFSSpec());
    // The image is let go of with its job: no mount of ours stays behind.
    if (mountedHere && image.IsValid())
        UImageMounter::EjectImage(image.GetPOSIXPath());
    AdjustButtons();
}

bool CQuilvarImageFileFilter::FileAccepted(const TFSSpec& file, const FInfo& finderInfo)
{
    if (!CNavigationFilter::FileAccepted(file, finderInfo))
        return false;
    const QString path = QString::fromStdString(file.GetPOSIXPath());
    if (path.endsWith(QStringLiteral(".nrg"), Qt::CaseInsensitive))
        return true;
    const QFileInfo info(path);
    return info.isDir() || (UDiscImage::IsDiskImageSpec(file) && info.size() % kSectorSize == 0);
}
