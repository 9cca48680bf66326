/*
 * Runs the sheet that shows an item's file names, formats, picture and three descriptions, and
 * writes the descriptions back. SetCurrentAsset fills the views from the item through
 * DisplayAssetInfo, and UpdateAssetInfo does the reverse for the editable fields. Button and
 * pop-up commands meet in ProcessHICommand, which ends the sheet, switches the audio stream or
 * refills the fields. The Next and Previous buttons end the sheet like OK and leave a navigation
 * result for the caller. IMediaAssetInfoDialog has to open the window before an item is set.
 */
#include "videodisc/ui/VeskoMediaAssetInfoDialog.h"

#include "core/LException.h"
#include "core/types/Utilities.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "media/convert/probe/CFileInfo.h"
#include "videodisc/VeskoMediaAsset.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/skins/V6Picture.h"

#include <QComboBox>

#include <array>
#include <memory>

using namespace assetinfo;

namespace {

constexpr char16_t kRightwardsDashedArrow = 0x21E2;
constexpr char16_t kLeftwardsDashedArrow = 0x21E0;
// Both ends of the command range belong to it, hence the one added.
constexpr int32_t kMostAudioStreams = int32_t(kCmdLastAudioStream - kCmdFirstAudioStream) + 1;

// The template has a place for the video formats (^0) and one for the audio formats (^1); either may
// be empty, and its place goes with it.
TCFString FillFormatTemplate(const TCFString& pattern, const TCFString& video, const TCFString& audio)
{
    return SubstituteParams(pattern, std::array<TCFString, 4>{video, audio, TCFString(), TCFString()});
}

}  // namespace

VeskoMediaAssetInfoDialog::VeskoMediaAssetInfoDialog() = default;

VeskoMediaAssetInfoDialog::~VeskoMediaAssetInfoDialog()
{
    // Cleared only when it points to this dialog, so that one going away does not unregister
    // another. This also covers a modal run that ends in an exception.
    if (sCurrent == this)
        sCurrent = nullptr;
}

int32_t VeskoMediaAssetInfoDialog::RunMediaAssetInfoDialog(VeskoMediaAsset* asset, bool hasPrevious,
                                                           bool hasNext)
{
    auto dialog = std::make_unique<VeskoMediaAssetInfoDialog>();
    dialog->IMediaAssetInfoDialog(hasPrevious, hasNext, TCFString(), TCFString());
    dialog->SetCurrentAsset(asset);
    dialog->SetCurrentForTesting(true);
    // Typed text reaches the item only when the sheet ends with OK. Next and Previous end it that
    // way too, so moving to another item also keeps the changes, while Cancel drops the typed
    // text.
    if (dialog->DoModalDialog(cmdOK) == cmdOK && asset)
        dialog->UpdateAssetInfo(asset);
    dialog->SetCurrentForTesting(false);
    return dialog->GetNavigationResult();
}

void VeskoMediaAssetInfoDialog::SetCurrentForTesting(bool up)
{
    if (up)
        sCurrent = this;
    else if (sCurrent == this)
        sCurrent = nullptr;
}

void VeskoMediaAssetInfoDialog::IMediaAssetInfoDialog(bool hasPrevious, bool hasNext, TCFString nibFile,
                                                      TCFString windowName)
{
    // Empty names stand for this dialog's own nib and window; subclasses pass the names of theirs.
    if (nibFile.IsEmpty())
        nibFile = TCFString(kNib);
    if (windowName.IsEmpty())
        windowName = TCFString(kWindow);
    fCurrentAsset = nullptr;
    // The nibs of the item editors show pictures.
    ThrowIfOSErr(TViewRegistrar<V6Picture>::RegisterClass());
    if (!gApplication)
        LException::Throw(kErrNilPointer, "The item's sheet needs the application.");
    // Made on the window in front, as a sheet when the nib says so.
    INibDialogDirector(nibFile, windowName, gApplication);
    // The nib's format text is the pattern itself. It must be read before the first
    // DisplayAssetInfo, which puts the filled-in text in its place.
    fFormatTemplate = Find(kFormatID).GetStaticText();

    if (const CHIView next = FindOptional(kNextID))
        next.SetTitle(TCFString(QString(QChar(kRightwardsDashedArrow))));
    if (const CHIView previous = FindOptional(kPreviousID))
        previous.SetTitle(TCFString(QString(QChar(kLeftwardsDashedArrow))));
    // The activated signal comes from the user's choice and not from changes made in code, so
    // filling the pop-up runs no command. With the pop-up as context, the connection ends when it
    // does.
    if (auto* streams = qobject_cast<QComboBox*>(FindOptional(kAudioStreamID).Get()))
        QObject::connect(streams, &QComboBox::activated, streams, [this, streams](int item) {
            const uint32_t command = streams->itemData(item).toUInt();
            if (command != 0)
                ProcessHICommand(command);
        });
    UpdateNavigationButtons(hasPrevious, hasNext);
}

CHIView VeskoMediaAssetInfoDialog::Find(const THIViewID& id) const
{
    CNibDialog* dialog = GetNibDialog();
    if (!dialog)
        LException::Throw(kErrNilPointer, "The item's sheet has no window.");
    return dialog->FindHIView(id, true);
}

CHIView VeskoMediaAssetInfoDialog::FindOptional(const THIViewID& id) const
{
    CNibDialog* dialog = GetNibDialog();
    return dialog ? dialog->FindHIView(id, false) : CHIView();
}

void VeskoMediaAssetInfoDialog::UpdateNavigationButtons(bool hasPrevious, bool hasNext)
{
    const CHIView next = FindOptional(kNextID);
    const CHIView previous = FindOptional(kPreviousID);
    // The buttons work as a pair: if the window lacks either one, neither is touched.
    if (!next || !previous)
        return;
    next.SetEnabled(hasNext);
    previous.SetEnabled(hasPrevious);
}

void VeskoMediaAssetInfoDialog::SetCurrentAsset(VeskoMediaAsset* asset)
{
    fCurrentAsset = asset;
    // With a null item this hides the pop-up, and the other views keep what they showed.
    FillAudioStreams();
    if (fCurrentAsset)
        DisplayAssetInfo(fCurrentAsset);
}

void VeskoMediaAssetInfoDialog::FillAudioStreams()
{
    const CHIView view = FindOptional(kAudioStreamID);
    auto* const streams = qobject_cast<QComboBox*>(view.Get());
    if (!streams)
        return;
    const CFileInfo* const audio = fCurrentAsset ? fCurrentAsset->GetAudioFileInfo() : nullptr;
    std::array<FileAudioInfo, kMaxAudioStreams> infos{};
    // The count is limited to the size of the array, so the loop below cannot read past it.
    const int32_t count = audio ? std::min(audio->GetAudioInfos(infos.data()), kMaxAudioStreams) : 0;
    // A single stream leaves nothing to choose, so the pop-up is shown only from two streams on.
    if (count < 2) {
        view.SetVisible(false);
        return;
    }
    const QSignalBlocker quiet(streams);
    streams->clear();
    // Limited to the number of stream commands as well, so that each entry's command falls in the
    // range ProcessHICommand recognises.
    for (int32_t index = 0; index < std::min(count, kMostAudioStreams); ++index)
        streams->addItem(audio->GetAudioFormatDescription(&infos[size_t(index)]).Ref(),
                         QVariant(uint32_t(kCmdFirstAudioStream + uint32_t(index))));
    // Menu values count from 1 and streams from 0: stream 2 is shown as value 3.
    view.SetValue(fCurrentAsset->GetAudioStreamIndex() + 1);
    view.SetVisible(true);
}

void VeskoMediaAssetInfoDialog::DisplayAssetInfo(VeskoMediaAsset* asset)
{
    if (!asset)
        return;
    const CHIView name = Find(kNameID);
    const CHIView format = Find(kFormatID);
    if (const CFileInfo* const file = asset->GetFileInfo()) {
        TCFString text = file->GetFSSpec().GetName();
        CFileInfo* const audio = asset->GetAudioFileInfo();
        // Audio from a separate file adds its name after a plus sign; when both come from one
        // file, the name appears once.
        if (audio && audio != file)
            text = TCFString(text.Ref() + QStringLiteral(" + ") + audio->GetFSSpec().GetName().Ref());
        name.SetStaticText(text);
        TCFString audioFormats;
        if (audio) {
            // Brought up to date before it is read, as ChooseAudioStream may just have switched
            // the stream.
            audio->UpdateAudioFormatDescription();
            audioFormats = audio->GetAudioFormatDescription();
        }
        format.SetStaticText(
            FillFormatTemplate(fFormatTemplate, file->GetVideoFormatDescription(), audioFormats));
    } else if (asset->IsCamcorderAsset()) {
        name.SetStaticText(asset->GetDefaultAssetDescription(1));
        format.SetStaticText(asset->GetDefaultAssetDescription(2));
    }
    Find(kDescription1ID).SetEditText(asset->GetAssetDescription(1));
    Find(kDescription2ID).SetEditText(asset->GetAssetDescription(2));
    Find(kDescription3ID).SetEditText(asset->GetAssetDescription(3));
    if (const CHIView picture = FindOptional(kPictureID))
        if (V6Picture* const view = GetTViewFromControl<V6Picture>(picture, false))
            view->SetImage(TCGImage(asset->GetPreview()), true, true, false);
}

void VeskoMediaAssetInfoDialog::UpdateAssetInfo(VeskoMediaAsset* asset)
{
    if (!asset)
        return;
    asset->SetAssetDescription(1, Find(kDescription1ID).GetEditText());
    asset->SetAssetDescription(2, Find(kDescription2ID).GetEditText());
    asset->SetAssetDescription(3, Find(kDescription3ID).GetEditText());
}

void VeskoMediaAssetInfoDialog::ChooseAudioStream(int32_t index)
{
    const CHIView streams = FindOptional(kAudioStreamID);
    if (!streams || !fCurrentAsset)
        return;
    CFileInfo* const audio = fCurrentAsset->GetAudioFileInfo();
    // The file is asked first. If it refuses the index, the item and the pop-up keep the old
    // stream.
    if (!audio || !audio->SetCurrentAudioInfo(index))
        return;
    fCurrentAsset->SetAudioStreamIndex(index);
    streams.SetValue(index + 1);
    DisplayAssetInfo(fCurrentAsset);
}

void VeskoMediaAssetInfoDialog::EndNavigating(int32_t navigation)
{
    fNavigation = navigation;
    // Sends cmdOK directly, because ProcessHICommand would set the navigation back to kStay on
    // kHICommandOK and the caller would not move on.
    DoCommand(cmdOK);
}

int32_t VeskoMediaAssetInfoDialog::ProcessHICommand(uint32_t command)
{
    if (command >= kCmdFirstAudioStream && command <= kCmdLastAudioStream) {
        ChooseAudioStream(int32_t(command - kCmdFirstAudioStream));
        return noErr;
    }
    switch (command) {
    case kHICommandOK:
    case kHICommandCancel: fNavigation = kStay; return CNibDialogDirector::ProcessHICommand(command);
    case kCmdDefaults:
        // The defaults go into the item itself at once, and the fields are then filled from it.
        if (fCurrentAsset)
            fCurrentAsset->SetAssetDescriptionsToDefaults(true);
        DisplayAssetInfo(fCurrentAsset);
        return noErr;
    // The fields are read again from the item, which discards typed text not yet stored there.
    case kCmdRevert: DisplayAssetInfo(fCurrentAsset); return noErr;
    case kCmdNext: EndNavigating(kGoNext); return noErr;
    case kCmdPrevious: EndNavigating(kGoPrevious); return noErr;
    default: return CNibDialogDirector::ProcessHICommand(command);
    }
}
