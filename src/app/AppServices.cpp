#include "app/AppServices.h"

#include "app/CZivaCommonDoc.h"

#include "audio/items/KRVFQuantizer.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "platform/windowing/Choosers.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

AlertParams ToAlertParams(const QuilvarParams& params)
{
    AlertParams converted;
    for (size_t i = 0; i < converted.size(); ++i)
        converted[i] = params[i];
    return converted;
}

// The folder chooser, run by the main thread for whichever thread asked.
class ChooseFolderRequest : public LXMainThreadSwitcher {
public:
    ChooseFolderRequest(const TCFString& prompt, TFSSpec& folder) : fPrompt(prompt), fFolder(folder) {}
    int Run() override
    {
        int32_t folderID = 0;
        return UNavigation::AskChooseFolder(fFolder, folderID, 0, &fPrompt) ? 1 : 0;
    }

private:
    TCFString fPrompt;
    TFSSpec& fFolder;
};

UVeskoGUI::MainDocument* MainDocumentOfTheWindows()
{
    return dynamic_cast<UVeskoGUI::MainDocument*>(CZivaCommonDoc::GetMain(false));
}

}  // namespace

void CAppAlerts::PostMessage(int16_t list, int16_t index, const QuilvarParams& params)
{
    UMessenger::PostMessage(list, index, ToAlertParams(params));
}

int16_t CAppAlerts::PresentAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams& params)
{
    return UMessenger::PresentAlert(alertID, cancelItem, ToAlertParams(params));
}

bool CAppAlerts::ChooseFolder(const TCFString& prompt, TFSSpec& folder)
{
    ChooseFolderRequest request(prompt, folder);
    return request.RunAsMain(false) == 1;
}

void CAppAlerts::ShowDeviceMessage(int16_t listID, int16_t index, int32_t error)
{
    AlertParams params;
    params[0] = TCFString(QString::number(error));
    UMessenger::PostMessage(listID, index, params);
}

void CAppPrefsServices::UpdateGUI(int32_t flags)
{
    UVeskoGUI::UpdateGUI(flags);
}

void CAppPrefsServices::SendCommandToEachBurnDocument(int32_t command)
{
    CZivaCommonDoc::SendCommandToEachZivaCommonDoc(command);
}

void CAppPrefsServices::SetDitheringActive(bool active)
{
    KRVFQuantizer::sDitheringActive = active;
}

bool CAppPrefsServices::GetUsableScreenArea(Rect& area)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    const QRect available = screen->availableGeometry();
    area = Rect{int16_t(available.top()), int16_t(available.left()), int16_t(available.bottom() + 1),
                int16_t(available.right() + 1)};
    return true;
}

StAppServices::StAppServices()
    : fPreviousAlerts(SetQuilvarAlerts(&fAlerts)), fPreviousMessenger(CDeviceMessenger::Installed())
{
    CDeviceMessenger::Install(&fAlerts);
    CVeskoPrefs::SetServices(&fPrefsServices);
    UVeskoGUI::SetMainDocumentLookup(MainDocumentOfTheWindows);
}

StAppServices::~StAppServices()
{
    UVeskoGUI::SetMainDocumentLookup(nullptr);
    CVeskoPrefs::SetServices(nullptr);
    CDeviceMessenger::Install(fPreviousMessenger);
    SetQuilvarAlerts(fPreviousAlerts);
}
