/*
 * Answers the encoder's requests for messages, alerts, events and progress by forwarding them to
 * the application's window classes. The service methods keep no state of their own. The scope
 * class at the end puts such an object in place of the current services and restores the earlier
 * one when it goes, so nested scopes must end in reverse order.
 */
#include "videodisc/ui/MediaAssetEncoderWindowServices.h"

#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "mainwindow/CProgressDLOG.h"
#include "platform/MainLoop.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"
#include "views/skins/UAlertSound.h"

void MediaAssetEncoderWindowServices::PostMessage(int16_t list, int16_t index, const EncoderParams& params)
{
    UMessenger::PostMessage(list, index, params);
}

void MediaAssetEncoderWindowServices::PostError(int16_t list, int16_t index, const EncoderParams& params)
{
    UMessenger::PostError(list, index, params);
}

int16_t MediaAssetEncoderWindowServices::PresentStopAlert(int16_t alertID, int16_t cancelItem)
{
    return UMessenger::PresentStopAlert(alertID, cancelItem);
}

void MediaAssetEncoderWindowServices::UpdateGUI(int32_t flags)
{
    UVeskoGUI::UpdateGUI(flags);
}

int64_t MediaAssetEncoderWindowServices::SpaceNeeded(int64_t bytes, bool ask)
{
    return UVeskoConvertedItems::SpaceNeeded(bytes, ask);
}

void MediaAssetEncoderWindowServices::Beep()
{
    SysBeep(1);
}

void MediaAssetEncoderWindowServices::ProcessOneEvent()
{
    platform::ProcessPendingEvents(0);
}

std::unique_ptr<CProgressIndicator> MediaAssetEncoderWindowServices::MakeProgressDialog()
{
    auto dialog = std::make_unique<CProgressDLOG>();
    // Events are served while the encode runs, and long asset names lose their middle.
    dialog->IProgressDLOG(kEncoderProgressDialog, true, true);
    dialog->ShowProgressDLOG(false);
    return dialog;
}

// fServices is declared before fPrevious and so is built before its address is handed out.
StMediaAssetEncoderWindowServices::StMediaAssetEncoderWindowServices()
    : fPrevious(SetMediaAssetEncoderServices(&fServices))
{
}

// Runs before fServices is destroyed, so the encoder is not left with a pointer to a dead object.
StMediaAssetEncoderWindowServices::~StMediaAssetEncoderWindowServices()
{
    SetMediaAssetEncoderServices(fPrevious);
}
