/*
 * Gives the new-folder command and the new-disc button their DVD wording by overwriting what the
 * base controller sets, and names an MP3 disc's file system with the text of its menu command.
 */
#include "mainwindow/CV5UIControllerDVD.h"

#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"

namespace {
constexpr uint32_t kNewDiscButton = uint32_t(platform::FourCharCode("6NuD"));
}  // namespace

void CV5UIControllerDVD::UpdateMenus()
{
    CV5UIControllerData::UpdateMenus();
    CISOBuilder* builder = GetBuilder();
    // Must follow the base call, which sets the general text.
    if ((builder == nullptr || builder->GetRoot() == nullptr) && gBartender != nullptr)
        gBartender->SetCmdText(cmdNewFolder, TCFString::Res(kMenuStrings, kNewDVDFolderItem));
}

CPane* CV5UIControllerDVD::SwapIn()
{
    SetNewDiscButtonText(kNewDVDFolderItem);
    return CV5UIControllerData::SwapIn();
}

void CV5UIControllerDVD::SwapOut(bool destroy)
{
    CV5UIControllerData::SwapOut(destroy);
    // The button stays in the window after this controller leaves, so the general wording is put
    // back.
    SetNewDiscButtonText(kNewDiscFolderItem);
}

void CV5UIControllerDVD::SetNewDiscButtonText(int16_t item)
{
    if (CHIView button = GetDocument().GetHIView(THIViewID{kNewDiscButton, 0}, false))
        button.SetTitle(TCFString::Res(kMenuStrings, item));
}

TCFString CV5MP3Pane::GetFileSystemOptionName(uint8_t /*type*/)
{
    return gBartender != nullptr ? gBartender->GetCmdText(cmdMP3FileSystem) : TCFString();
}
