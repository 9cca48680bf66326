/*
 * Gives CDataBinCue a function that asks for the image in a file chooser, passing on the filter it
 * is called with.
 */
#include "mainwindow/UBinCueChooser.h"

#include "disc/CDataBinCue.h"
#include "platform/windowing/Choosers.h"

void UBinCueChooser::Install()
{
    CDataBinCue::SetImageChooser([](TFSSpec& chosen, CNavigationFilter& filter) {
        const TCFString title(QStringLiteral("Choose the bin/cue image of the data track"));
        return UNavigation::AskChooseAnyFile(chosen, nullptr, 0, &title, &filter, nullptr, false);
    });
}
