/*
 * Brings messages and alerts from whichever thread asks to dialogs on the main thread. The static
 * functions wrap each request in a closure that runs there against the default messenger, which
 * builds an AlertRequest from a string list, a plain text or a parsed alert file and passes it to
 * RunAlertDialog. Requests share three things: the calling thread's parameter texts, the one
 * registered messenger, and the self-answer time. SetupAlert has to run before each dialog, since
 * it sets that time anew. An installed log sink also changes how alerts behave, because it makes
 * them answer themselves.
 */
#include "core/ui/UMessenger.h"

#include "core/Failure.h"
#include "core/Log.h"
#include "core/threads/EventRecord.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "core/ui/UCarbon.h"
#include "core/ui/UStandardAlerts.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/media/LibraryLog.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>

CMessenger* UMessenger::cMessenger = nullptr;
// Set anew by SetupAlert before each messenger dialog. The code here only tests it against zero,
// to choose between waiting for the user and self-answering.
uint32_t CMessenger::cAlertTimeout = 0;

namespace {

// BuildAlertRequest picks out items by these values. An icon item takes up an item number like the
// others but does not reach the request.
constexpr int16_t kItemButton = 4;
constexpr int16_t kItemStaticText = 8;
constexpr int16_t kItemIcon = 32;

// Each thread's parameter texts; a request carries a copy, so that two threads never mix theirs.
thread_local AlertParams tParams;

// At 60 ticks a second, 300 ticks are 5 seconds.
constexpr uint32_t kSelfAnswerTicks = 300;

// The main thread's side of a request: the operation of the default messenger.
class MessengerRequest : public LXMainThreadSwitcher {
public:
    explicit MessengerRequest(std::function<int16_t(CMessenger&)> body) : fBody(std::move(body)) {}
    // The messenger is looked up when the request runs, not when it is made, so one registered in
    // between is the one used.
    int Run() override { return fBody(*UMessenger::DefaultMessenger()); }

private:
    // The closures given here capture their caller's locals by reference, so they may run only
    // while that caller still waits inside RunAsMain.
    std::function<int16_t(CMessenger&)> fBody;
};

// Returns the body's answer to the calling thread. A body without an answer returns 0, which its
// caller ignores.
int16_t OnMainThread(std::function<int16_t(CMessenger&)> body)
{
    LXThreadResetLException();
    MessengerRequest request(std::move(body));
    return static_cast<int16_t>(request.RunAsMain(false));
}

// No other worker's alert starts while one is up: the main thread serves no requests meanwhile.
class StMessenger {
public:
    StMessenger() : fInhibit(true) {}

private:
    // Held for the lifetime of the scope, so a StMessenger must be a named local that outlives the
    // dialog; a temporary would release it at once.
    StXInhibitRunAsMain fInhibit;
};

// Translates the dialog's button position back to what the caller knows: an item number for an
// alert, a fixed 1 to 3 for a sheet. With "button: No" as item 1 and "button: Yes" as item 2, Yes
// is sorted first, so hit 1 answers item 2.
int16_t PresentFromResource(CMessenger& messenger, AlertRequest::Kind kind, int16_t alertID,
                            int16_t cancelItem, QWidget* window, const AlertParams& params)
{
    std::vector<tAlertItemInfo> buttons;
    // Built before SetupAlert, so a missing or damaged resource throws before any window is
    // brought forward.
    AlertRequest request = BuildAlertRequest(alertID, cancelItem, params, &buttons);
    request.kind = kind;
    // Has to come before AlertTimeout is read below, or the dialog would follow the previous
    // alert's setting.
    messenger.SetupAlert();
    const int16_t hit = RunAlertDialog(request, window, CMessenger::AlertTimeout() != 0);
    // Sheet callers number the buttons differently from the dialog, so 2 and 3 change places;
    // whatever else comes back counts as the default.
    if (kind == AlertRequest::Kind::kSheet) {
        // Default 1, other 2, cancel 3.
        if (hit == 2)
            return 3;
        if (hit == 3)
            return 2;
        return 1;
    }
    // A hit without a matching button, as when the resource lists none, falls through to 1.
    if (hit >= 1 && hit <= static_cast<int16_t>(buttons.size()))
        return buttons[size_t(hit - 1)].itemNumber;
    return 1;
}

// The failure routines' error alert, shown as our alerts.
class AlertErrorPresenter : public IErrorPresenter {
public:
    bool EventLoopRunning() const override { return LXThread::MainEventLoopDepth() > 0; }
    void PresentErrorAlert(int16_t alertID, const TCFString& message, const TCFString& code) override
    {
        PresentErrorAlert(alertID, message, code, TCFString());
    }
    void PresentErrorAlert(int16_t alertID, const TCFString& message, const TCFString& code,
                           const TCFString& details) override
    {
        // The alert's texts name these by position: ^0 is the message, ^1 the code, ^2 the
        // details. When details is empty, a details line naming ^2 is left out.
        const AlertParams params{message, code, details, TCFString()};
        try {
            // Item numbers start at 1, so a cancel item of 0 matches no button and the alert has
            // none for cancelling.
            UMessenger::PresentAlert(alertID, 0, params);
        } catch (...) {
            LogCaught();
            // Without its resources the error still reaches the user, in a plain alert.
            try {
                OnMainThread([&](CMessenger&) {
                    return UStandardAlerts::StandardAlert(kAlertStopAlert, message,
                                                          TCFString("Error " + code.UTF8()), false, nullptr,
                                                          false, 0, nullptr);
                });
            } catch (...) {
                LogCaught();
                // Reached when the plain alert has thrown too; stderr needs neither a dialog nor
                // the main thread.
                std::fprintf(stderr, "%s (%s)\n", message.UTF8().c_str(), code.UTF8().c_str());
            }
        }
    }
    bool AbortInQueue() override { return UEvents::AbortInQueue(); }
    bool PresentMessage(const TCFString& text) override
    {
        // A failure to show the text becomes false, so the caller learns of it without having to
        // catch anything.
        try {
            UMessenger::PostErrorText(text);
            return true;
        } catch (...) {
            LogCaught();
            return false;
        }
    }
};

// Its address also serves as its identity: RemoveErrorPresenter compares against it.
AlertErrorPresenter sErrorPresenter;

}  // namespace

// ---- Parameter texts --------------------------------------------------------------------------------

void UMessenger::ParamText(const TCFString& p0, const TCFString& p1, const TCFString& p2, const TCFString& p3)
{
    // Empty texts are skipped, so earlier ones survive from call to call: ("a", "b") followed by
    // ("c", "") leaves "c" and "b". A text cannot be cleared this way, only replaced.
    const TCFString* const given[4] = {&p0, &p1, &p2, &p3};
    for (size_t i = 0; i < 4; ++i)
        if (!given[i]->IsEmpty())
            tParams[i] = *given[i];
}

TCFString UMessenger::Param(int32_t index)
{
    if (index < 0 || index > 3)
        return TCFString();
    return tParams[size_t(index)];
}

AlertParams UMessenger::Params()
{
    return tParams;
}

// ---- Alert resources ----------------------------------------------------------------------------------

int32_t ParseAlertResource(const std::string& text, AlertResource& alert)
{
    // Clears whatever a reused alert held. After an error it contains the lines read before the
    // bad one, so the result must be checked before the alert is used.
    alert = AlertResource();
    const QStringList lines = QString::fromUtf8(text.data(), qsizetype(text.size())).split(u'\n');
    // Counts button, text and icon lines only; type, details and default lines continue before the
    // increment. "default: 2", "text: Save?", "button: No", "button: Yes" gives the text number 1,
    // No number 2 and Yes number 3, so No is the default.
    int16_t item = 0;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the first colon separates, so a value may contain more of them: "text: Note: full"
        // has the value "Note: full".
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return kErrResourceMapDamaged;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == u"type") {
            // The icon: a stop for errors, a caution for warnings and questions that can lose
            // something, a note for the rest.
            static const QStringList kTypes{QStringLiteral("stop"), QStringLiteral("note"),
                                            QStringLiteral("caution")};
            // The position in the list is the alert type itself, so the order of the names must
            // match stop 0, note 1, caution 2.
            const qsizetype type = kTypes.indexOf(value);
            if (type < 0)
                return kErrResourceMapDamaged;
            alert.alertType = int16_t(type);
            continue;
        }
        if (key == u"details") {
            alert.details = TCFString(value);
            continue;
        }
        if (key == u"default") {
            bool ok = false;
            const int number = value.toInt(&ok);
            // Only the range is checked. The item may come later in the file, and a number that
            // belongs to no button leaves the request without a default.
            if (!ok || number < 1 || number > 255)
                return kErrResourceMapDamaged;
            alert.defaultItem = int16_t(number);
            continue;
        }
        tAlertItemInfo info;
        info.itemNumber = ++item;
        if (key == u"button") {
            info.type = kItemButton;
            info.text = TCFString(value);
            // The bounds serve only for sorting. They grow with the item number, so the file's
            // order becomes the order from left to right.
            info.bounds.left = int16_t(item * 100);  // buttons are written from left to right
        } else if (key == u"text") {
            info.type = kItemStaticText;
            info.text = TCFString(value);
            // Likewise, a text further down the file lies lower in the alert.
            info.bounds.top = int16_t(item * 20);
        } else if (key == u"icon") {
            bool ok = false;
            info.type = kItemIcon;
            info.iconID = int16_t(value.toInt(&ok));
            if (!ok)
                return kErrResourceMapDamaged;
        } else {
            return kErrResourceMapDamaged;
        }
        alert.items.push_back(info);
    }
    return kNoErr;
}

int32_t LoadAlertResource(int16_t alertID, AlertResource& alert)
{
    // Alert 128 is read from "alerts/128.txt". When there is no such file, the caller's alert is
    // left untouched.
    const std::optional<std::vector<uint8_t>> file =
        platform::GetCompiledFile("alerts/" + std::to_string(alertID) + ".txt");
    if (!file)
        return kErrResourceNotFound;
    return ParseAlertResource(std::string(file->begin(), file->end()), alert);
}

AlertRequest BuildAlertRequest(int16_t alertID, int16_t cancelItem, const AlertParams& params,
                               std::vector<tAlertItemInfo>* sortedButtons)
{
    AlertResource alert;
    // Turns an error result into an exception, so the lines below see only a fully parsed alert.
    FailOSErr(LoadAlertResource(alertID, alert));
    AlertRequest request = BuildAlertRequest(alert, cancelItem, params, sortedButtons);
    // The overload that takes a parsed alert does not know the id, so it is filled in here.
    request.alertID = alertID;
    return request;
}

AlertRequest BuildAlertRequest(const AlertResource& alert, int16_t cancelItem, const AlertParams& params,
                               std::vector<tAlertItemInfo>* sortedButtons)
{
    std::vector<tAlertItemInfo> buttons;
    std::vector<tAlertItemInfo> texts;
    for (const tAlertItemInfo& item : alert.items) {
        if (item.type == kItemButton)
            buttons.push_back(item);
        else if (item.type == kItemStaticText)
            texts.push_back(item);
    }
    // Sorts from right to left, so the rightmost button, the last one in the file, becomes
    // standard button 1 whether or not it is the default.
    std::stable_sort(buttons.begin(), buttons.end(), [](const tAlertItemInfo& a, const tAlertItemInfo& b) {
        return a.bounds.left > b.bounds.left;
    });
    std::stable_sort(texts.begin(), texts.end(), [](const tAlertItemInfo& a, const tAlertItemInfo& b) {
        return a.bounds.top < b.bounds.top;
    });

    AlertRequest request;
    request.kind = AlertRequest::Kind::kAlert;
    request.alertType = alert.alertType;
    // The topmost text is the message and the next one the explanation; further texts are not
    // shown.
    if (!texts.empty())
        request.message = SubstituteParams(texts[0].text, params);
    if (texts.size() > 1)
        request.explanation = SubstituteParams(texts[1].text, params);
    // Details that name a text not given ("Raised at ^2" of a failure without a place) say nothing.
    bool detailsGiven = !alert.details.IsEmpty();
    for (size_t n = 0; n < params.size(); ++n)
        if (params[n].IsEmpty() && alert.details.UTF8().find("^" + std::to_string(n)) != std::string::npos)
            detailsGiven = false;
    if (detailsGiven)
        request.details = SubstituteParams(alert.details, params);
    // A new request has button 1 as its default, so this has to be cleared for an alert whose
    // default item matches no button.
    request.defaultButton = 0;
    request.cancelButton = 0;
    for (size_t n = 0; n < buttons.size(); ++n) {
        request.buttons.push_back(buttons[n].text);
        // Standard button numbers count from 1. With Yes (item 3) sorted before No (item 2), a
        // default item of 2 is found at n = 1 and gives default button 2.
        if (buttons[n].itemNumber == alert.defaultItem)
            request.defaultButton = int16_t(n + 1);
        if (buttons[n].itemNumber == cancelItem)
            request.cancelButton = int16_t(n + 1);
    }
    // A cancel button may be the default one too, as before a question whose other answers destroy:
    // Return and Escape both choose it then.
    if (sortedButtons)
        *sortedButtons = std::move(buttons);
    return request;
}

// ---- The messenger --------------------------------------------------------------------------------------

CMessenger::CMessenger(int16_t resourceID, int16_t iconFamilyID)
    : fResourceID(resourceID), fIconFamilyID(iconFamilyID)
{
    // The newest messenger becomes the default one. The one it displaces is neither deleted nor
    // remembered.
    UMessenger::cMessenger = this;
}

CMessenger::~CMessenger()
{
    // Destroying a displaced messenger must leave its successor registered. Once the pointer is
    // null, DefaultMessenger makes a new one when next asked.
    if (UMessenger::cMessenger == this)
        UMessenger::cMessenger = nullptr;
}

uint32_t CMessenger::AlertTimeout()
{
    return cAlertTimeout;
}

void CMessenger::PostMessage(int16_t stringListID, int16_t index, const AlertParams& params,
                             int16_t alertType)
{
    // The closure ignores the messenger it is given and calls this object, so the overrides of the
    // messenger that was asked are the ones that run.
    OnMainThread([&](CMessenger&) {
        PostMessageInternal(stringListID, index, params, alertType);
        return int16_t(0);
    });
}

void CMessenger::PostMessageInternal(int16_t stringListID, int16_t index, const AlertParams& params,
                                     int16_t alertType)
{
    ShowMessage(stringListID, SubstituteParams(TCFString(stringListID, index), params), alertType);
}

void CMessenger::ShowMessage(int16_t stringListID, const TCFString& text, int16_t alertType,
                             const TCFString& explanation)
{
    // Lives until the dialog has returned, which keeps other threads' requests waiting behind this
    // message.
    const StMessenger oneAtATime;
    SetupAlert();
    AlertRequest request;
    request.kind = AlertRequest::Kind::kMessage;
    request.alertID = stringListID;
    request.alertType = alertType;
    request.message = text;
    request.explanation = explanation;
    // As the only button and the default, OK can also be chosen by SafeSelfAnswer when nobody
    // answers.
    request.buttons = {TCFString("OK")};
    request.defaultButton = 1;
    RunAlertDialog(request, nullptr, cAlertTimeout != 0);
}

int16_t CMessenger::PresentStopAlert(int16_t alertID, int16_t cancelItem, const AlertParams& params)
{
    // The icon comes from the resource's type line, so a stop alert differs from a plain one only
    // where a subclass overrides this.
    return PresentAlert(alertID, cancelItem, params);
}

int16_t CMessenger::PresentAlert(int16_t alertID, int16_t cancelItem, const AlertParams& params)
{
    const StMessenger oneAtATime;
    return PresentFromResource(*this, AlertRequest::Kind::kAlert, alertID, cancelItem, nullptr, params);
}

int16_t CMessenger::PresentSheetAlert(int16_t alertID, int16_t cancelItem, QWidget* window,
                                      const AlertParams& params)
{
    // Without a window given, the sheet goes to the active one. That is null too while the program
    // is not in front, and the request then has no parent.
    if (!window)
        window = QApplication::activeWindow();
    return PresentFromResource(*this, AlertRequest::Kind::kSheet, alertID, cancelItem, window, params);
}

void CMessenger::BringToFront()
{
    // The window manager decides; asking again and again would only spin. The window the user has in
    // front stays in front: only without one does another of the program's windows come forward.
    QWidget* front = QApplication::activeWindow();
    if (front == nullptr) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                front = window;
                break;
            }
        }
    }
    if (front != nullptr) {
        front->raise();
        front->activateWindow();
    }
}

void CMessenger::SetupAlert()
{
    // Brings a window forward first, so the interaction request below can pass false for
    // bringToFront.
    if (!HandlingAppleEvent())
        BringToFront();
    const bool granted = RequestInteraction(false, -2);
    StopSpinning();
    // Zero, for waiting, needs both a reachable user and no log sink. Otherwise the time is 300
    // ticks from now: at tick 1000 it becomes 1300.
    cAlertTimeout = granted && !ULog::IsLogging() ? 0 : TickCount() + kSelfAnswerTicks;
}

// ---- The log ----------------------------------------------------------------------------------------------

namespace {

// Held but not owned: SetSink gives the previous sink back to its caller. It is atomic because it
// can be read while another thread replaces it.
std::atomic<ILogSink*> sLogSink{nullptr};

// A line of the media libraries' own, in the log beside the program's.
void LogLibraryLine(const char* line)
{
    // Loaded once, so that the test and both calls use the same sink even if it is replaced
    // meanwhile.
    if (ILogSink* const sink = sLogSink.load()) {
        sink->Write(std::string("media: ") + line);
        sink->EndLine();
    }
}

}  // namespace

bool ULog::IsLogging()
{
    return sLogSink.load() != nullptr;
}

void ULog::LogString(const unsigned char* text, bool)
{
    // The first byte is the length and the text starts after it: the bytes 2, 'O', 'K' write "OK".
    // The length being one byte, a text has at most 255.
    if (ILogSink* const sink = sLogSink.load(); sink && text)
        sink->Write(TCFString::WithBytes(text + 1, text[0], TCFString::DefaultEncoding(), false).UTF8());
}

void ULog::LogBlank()
{
    if (ILogSink* const sink = sLogSink.load())
        sink->Write(" ");
}

void ULog::FlushLine()
{
    if (ILogSink* const sink = sLogSink.load())
        sink->EndLine();
}

ILogSink* ULog::SetSink(ILogSink* sink)
{
    // Set before the sink is exchanged. When a first sink is installed, a library line arriving in
    // between finds none and is dropped.
    platform::media::SetLibraryLog(sink ? LogLibraryLine : nullptr);
    return sLogSink.exchange(sink);
}

bool CMessenger::InBackground()
{
    return QApplication::applicationState() != Qt::ApplicationActive;
}

// This version answers true in every case and ignores the timeout, so only an override can make
// SetupAlert treat the user as out of reach.
bool CMessenger::RequestInteraction(bool bringToFront, int32_t)
{
    // A window shows on this desktop whether or not the program is in front.
    if (InBackground() && bringToFront)
        BringToFront();
    return true;
}

bool CMessenger::HandlingAppleEvent()
{
    return false;
}

// ---- The static face ------------------------------------------------------------------------------------

CMessenger* UMessenger::DefaultMessenger()
{
    // The result of new is not stored here because the constructor registers the object in
    // cMessenger, which the return then reads.
    if (!cMessenger)
        new CMessenger(128, 128);
    return cMessenger;
}

void UMessenger::PostMessage(int16_t stringListID, int16_t index)
{
    // tParams is bound here, on the calling thread. The closure further down uses this reference,
    // so it sees the caller's texts and not the main thread's.
    PostMessage(stringListID, index, tParams);
}

void UMessenger::PostMessage(int16_t stringListID, int16_t index, const AlertParams& params,
                             int16_t alertType)
{
    DefaultMessenger()->PostMessage(stringListID, index, params, alertType);
}

void UMessenger::PostText(const TCFString& text)
{
    OnMainThread([&](CMessenger& messenger) {
        // The text skips SubstituteParams, so a "^0" in it is shown literally. The 0 stands in the
        // place of a string list id, as there is none.
        messenger.ShowMessage(0, text);
        return int16_t(0);
    });
}

void UMessenger::PostError(int16_t stringListID, int16_t index)
{
    PostError(stringListID, index, tParams);
}

void UMessenger::PostError(int16_t stringListID, int16_t index, const AlertParams& params)
{
    PostMessage(stringListID, index, params, kAlertStopAlert);
}

void UMessenger::PostError(int16_t stringListID, int16_t index, const AlertParams& params, int32_t code)
{
    // Both texts are made on the calling thread, so the main thread only has to show them.
    const TCFString text = SubstituteParams(TCFString(stringListID, index), params);
    const TCFString details = ErrorNumberNote(code);
    OnMainThread([&](CMessenger& messenger) {
        messenger.ShowMessage(stringListID, text, kAlertStopAlert, details);
        return int16_t(0);
    });
}

TCFString UMessenger::ErrorNumberNote(int32_t code)
{
    return TCFString::CFPrintf("If this keeps happening, note the error number (%s) when you ask for help.",
                               ErrorNumberText(code).UTF8().c_str());
}

void UMessenger::PostErrorText(const TCFString& text)
{
    OnMainThread([&](CMessenger& messenger) {
        messenger.ShowMessage(0, text, kAlertStopAlert);
        return int16_t(0);
    });
}

int16_t UMessenger::PresentAlert(int16_t alertID, int16_t cancelItem)
{
    return PresentAlert(alertID, cancelItem, tParams);
}

int16_t UMessenger::PresentAlert(int16_t alertID, int16_t cancelItem, const AlertParams& params)
{
    return OnMainThread(
        [&](CMessenger& messenger) { return messenger.PresentAlert(alertID, cancelItem, params); });
}

int16_t UMessenger::PresentStopAlert(int16_t alertID, int16_t cancelItem)
{
    // The copy is needed: tParams named inside the closure would be the main thread's array,
    // because a thread_local is looked up by the thread that runs the code.
    const AlertParams params = tParams;
    return OnMainThread(
        [&](CMessenger& messenger) { return messenger.PresentStopAlert(alertID, cancelItem, params); });
}

int16_t UMessenger::PresentSheetAlert(int16_t alertID, int16_t cancelItem, QWidget* window)
{
    // Copied for the same reason as in PresentStopAlert.
    const AlertParams params = tParams;
    return OnMainThread([&](CMessenger& messenger) {
        return messenger.PresentSheetAlert(alertID, cancelItem, window, params);
    });
}

bool UMessenger::RequestInteraction(bool bringToFront, int32_t timeout)
{
    return OnMainThread([&](CMessenger& messenger) {
               // Bodies answer an int16_t, so the bool travels as 1 or 0 and is turned back by the
               // comparison.
               return int16_t(messenger.RequestInteraction(bringToFront, timeout) ? 1 : 0);
           }) != 0;
}

bool UMessenger::UsingSheets()
{
    return UCarbon::RunningOnX();
}

void UMessenger::InstallErrorPresenter()
{
    SetErrorPresenter(&sErrorPresenter);
}

void UMessenger::RemoveErrorPresenter()
{
    // Setting null is how the current presenter is learned. If someone else's was installed, it is
    // put back, so this removes only our own.
    IErrorPresenter* const before = SetErrorPresenter(nullptr);
    if (before != &sErrorPresenter)
        SetErrorPresenter(before);
}
