/*
 * Asks for a choice of 0, 1 or 2 in a modal dialog and hands it back through the caller's
 * variable. Inside the dialog the choice travels as a station, the item number of its radio: it is
 * converted on the way in, set on the radio group, then read back and converted again only after
 * OK. Cancel leaves the variable as it was.
 */
#include "mainwindow/MultiSessionDLOG.h"

#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/controls/CRadioControl.h"
#include "framework/controls/CRadioGroupPane.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "mainwindow/IDialogAnswerer.h"
#include "mainwindow/UControlState.h"
#include "mainwindow/UPaneFactory.h"
#include "platform/Errors.h"

#include <memory>

namespace {

using namespace multisession;

// The radios of the choices 0, 1 and 2.
constexpr int32_t kFirstStation = 4;
// A session name longer than this loses its middle in the message.
constexpr int kLongestName = 48;

// Choices 0 to 2 become items 4 to 6. Any other value throws, and the caller runs this before it
// builds the dialog.
int32_t StationOfChoice(int16_t choice)
{
    if (choice < kFirstChoice || choice > kLastChoice)
        LException::Throw(kErrParam);
    return kFirstStation + choice;
}

int16_t ChoiceOfStation(int32_t station)
{
    // A station that is none of the three radios throws too: station 3, for example, gives -1.
    const int32_t choice = station - kFirstStation;
    if (choice < kFirstChoice || choice > kLastChoice)
        LException::Throw(kErrParam);
    return int16_t(choice);
}

QString ShownName(const TCFString& name)
{
    if (name.IsEmpty())
        return QStringLiteral("??");
    const QString& text = name.Ref();
    if (text.size() <= kLongestName)
        return text;
    // 47 / 2 gives 23 characters on each side of the ellipsis, so a name of 60 characters is shown
    // as 47 and stays within the limit.
    const int half = (kLongestName - 1) / 2;
    return text.left(half) + QChar(0x2026) + text.right(half);
}

}  // namespace

bool RunMultiSessionDLOG(const TCFString& lastSessionName, int16_t& choice)
{
    // Nobody to ask: the caller's choice stands.
    if (ULog::IsLogging() || !UMessenger::RequestInteraction(false, -2))
        return true;
    const int32_t station = StationOfChoice(choice);
    UPaneFactory::Install();
    auto director = std::make_unique<CDLOGDirector>();
    director->IDLOGDirector(kDLOG, gApplication, false);
    CDLOGDialog* dialog = director->GetDLOGDialog();
    auto* group = dynamic_cast<CRadioGroupPane*>(dialog->FindViewByID(kItemRadios));
    auto* message = dynamic_cast<CStaticTextControl*>(dialog->FindViewByID(kItemMessage));
    if (group == nullptr || message == nullptr)
        LException::Throw(kErrResourceNotFound);
    // Items 4, 5 and 6 must all be radios; if one is missing, this fails before the dialog can be
    // shown with a choice lacking.
    for (int32_t each = kFirstStation; each <= kFirstStation + kLastChoice; ++each) {
        auto* radio = dynamic_cast<CRadioControl*>(dialog->FindViewByID(each));
        if (radio == nullptr)
            LException::Throw(kErrResourceNotFound);
        group->DependUpon(radio);
    }
    QString text = message->GetTitle().Ref();
    text.replace(QStringLiteral("^0"), ShownName(lastSessionName));
    message->SetTitle(TCFString(text));
    group->SetStationID(station);
    // The chosen radio has the keyboard: Tab moves along the choices, Space takes one, Return confirms.
    if (CRadioControl* current = group->GetCurrentRadio())
        FocusOnceShown(current->GetWidget());

    if (RunSourceDialog(kDLOG, *director) != cmdOK)
        return false;
    choice = ChoiceOfStation(group->GetStationID());
    return true;
}
