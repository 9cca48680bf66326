#pragma once

#include "core/types/TCFString.h"
#include "core/types/Utilities.h"
#include "platform/windowing/Sheets.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QEvent;
class QWidget;

// The four texts that "^0" to "^3" stand for in one message or alert.
using AlertParams = std::array<TCFString, 4>;

// An alert as it is about to be shown: what a test that answers alerts sees.
struct AlertRequest {
    enum class Kind { kMessage, kAlert, kSheet, kStandard };
    Kind kind = Kind::kMessage;
    int16_t alertID = 0;    // the resource id; for a message its string list
    int16_t alertType = 1;  // stop 0, note 1, caution 2, plain 3
    TCFString message;      // with the parameter texts substituted
    TCFString explanation;
    TCFString details;  // for a report of a fault (where a failure was raised), under a disclosure
    std::vector<TCFString> buttons;  // default, cancel, other: standard button 1, 2, 3
    int16_t defaultButton = 1;       // standard button number, 0 for none
    int16_t cancelButton = 0;        // standard button number, 0 for none
};

// What a test installs to answer alerts instead of a user. It answers the standard button number
// (1 default, 2 cancel, 3 other), or nothing to let the alert be shown and answered on screen.
class IAlertAnswerer {
public:
    virtual ~IAlertAnswerer() = default;
    virtual std::optional<int16_t> AnswerAlert(const AlertRequest& request) = 0;
};
// Answers the one installed before; null uninstalls. Main thread.
IAlertAnswerer* SetAlertAnswerer(IAlertAnswerer* answerer);

// The object that shows messages and alerts on the main thread.
class CMessenger {
public:
    CMessenger(int16_t resourceID, int16_t iconFamilyID);
    virtual ~CMessenger();
    CMessenger(const CMessenger&) = delete;
    CMessenger& operator=(const CMessenger&) = delete;

    // Messages and alerts with the parameter texts of the request. These run on the main thread. A
    // message's type gives its icon: kAlertNoteAlert for a notice, kAlertStopAlert for a failure.
    virtual void PostMessage(int16_t stringListID, int16_t index, const AlertParams& params,
                             int16_t alertType = kAlertNoteAlert);
    virtual void PostMessageInternal(int16_t stringListID, int16_t index, const AlertParams& params,
                                     int16_t alertType = kAlertNoteAlert);
    virtual int16_t PresentStopAlert(int16_t alertID, int16_t cancelItem, const AlertParams& params);
    virtual int16_t PresentAlert(int16_t alertID, int16_t cancelItem, const AlertParams& params);
    virtual int16_t PresentSheetAlert(int16_t alertID, int16_t cancelItem, QWidget* window,
                                      const AlertParams& params);

    // Raises the application's windows; gives up after a few seconds instead of spinning.
    virtual void BringToFront();
    // Whether the user can be reached; false makes the next alert answer itself, after 5 seconds,
    // with a button that loses nothing.
    virtual void SetupAlert();
    virtual bool InBackground();
    virtual bool RequestInteraction(bool bringToFront, int32_t timeout);
    virtual bool HandlingAppleEvent();

    // A message of a text as it stands, with an OK button and the explanation under it. Main thread.
    void ShowMessage(int16_t stringListID, const TCFString& text, int16_t alertType = kAlertNoteAlert,
                     const TCFString& explanation = TCFString());

    // The time, in ticks, after which an alert nobody can see answers itself; 0 for never.
    static uint32_t AlertTimeout();

protected:
    int16_t fResourceID = 0;
    int16_t fIconFamilyID = 0;

    static uint32_t cAlertTimeout;
};

struct UMessenger {
    // Each text that is not empty replaces the calling thread's parameter text of its number; the next
    // message or alert the thread requests takes them with it.
    static void ParamText(const TCFString& p0, const TCFString& p1, const TCFString& p2, const TCFString& p3);
    static TCFString Param(int32_t index);
    static AlertParams Params();

    // From any thread: shown by the main thread while the caller waits for the answer.
    static void PostMessage(int16_t stringListID, int16_t index);
    static int16_t PresentAlert(int16_t alertID, int16_t cancelItem);
    static int16_t PresentStopAlert(int16_t alertID, int16_t cancelItem);
    // Answers 1 for the default button, 2 for the other button, 3 for the cancel button.
    static int16_t PresentSheetAlert(int16_t alertID, int16_t cancelItem, QWidget* window = nullptr);
    // The same with the parameter texts given, leaving the thread's own alone; the type gives the icon.
    static void PostMessage(int16_t stringListID, int16_t index, const AlertParams& params,
                            int16_t alertType = kAlertNoteAlert);
    // A message whose text is given as it stands.
    static void PostText(const TCFString& text);
    // The same for a failure: shown with the error icon, not the notice's.
    static void PostError(int16_t stringListID, int16_t index);
    static void PostError(int16_t stringListID, int16_t index, const AlertParams& params);
    static void PostErrorText(const TCFString& text);
    // A failure whose sentence has no words for its code: the code's number goes under the sentence,
    // for a request for help, rather than into it.
    static void PostError(int16_t stringListID, int16_t index, const AlertParams& params, int32_t code);
    // The words that go under such a failure's sentence.
    static TCFString ErrorNumberNote(int32_t code);
    static int16_t PresentAlert(int16_t alertID, int16_t cancelItem, const AlertParams& params);

    static bool RequestInteraction(bool bringToFront, int32_t timeout);
    static bool UsingSheets();
    static CMessenger* DefaultMessenger();

    // Makes the alerts the presenter of the failure routines' error alert, and takes it away.
    static void InstallErrorPresenter();
    static void RemoveErrorPresenter();

    static CMessenger* cMessenger;
};

// Where a log of the messages goes, when something installs one; while one is installed, alerts answer
// themselves as when the user cannot be reached.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void Write(const std::string& text) = 0;
    virtual void EndLine() = 0;
};

struct ULog {
    static bool IsLogging();
    // A length-prefixed text in the default encoding.
    static void LogString(const unsigned char* text, bool);
    static void LogBlank();
    static void FlushLine();
    // Answers the one installed before; null uninstalls. The program installs none.
    static ILogSink* SetSink(ILogSink* sink);
};

// The buttons and texts of an alert resource, with the parameter texts substituted in one pass.
// Throws the resource error when the alert or its item list is missing.
AlertRequest BuildAlertRequest(int16_t alertID, int16_t cancelItem, const AlertParams& params,
                               std::vector<tAlertItemInfo>* sortedButtons = nullptr);
// An alert resource: a readable text file "alerts/<id>.txt" of lines "default: <item>" and, in item
// order, "button: <title>", "text: <text>" and "icon: <id>", with buttons from left to right; and
// "details: <text>", no item, for the details under the disclosure, shown when the parameter texts it
// names are given.
struct AlertResource {
    int16_t alertType = 1;  // as in AlertRequest; "type: stop|note|caution" in the text
    int16_t defaultItem = 1;
    std::vector<tAlertItemInfo> items;
    TCFString details;
};
// kErrResourceNotFound when there is no such alert, kErrResourceMapDamaged for a line it cannot read.
int32_t LoadAlertResource(int16_t alertID, AlertResource& alert);
int32_t ParseAlertResource(const std::string& text, AlertResource& alert);

struct AlertResource;
AlertRequest BuildAlertRequest(const AlertResource& alert, int16_t cancelItem, const AlertParams& params,
                               std::vector<tAlertItemInfo>* sortedButtons = nullptr);

// Hears of every alert just before it shows, and once it is answered (by the user or by an answerer):
// what floats over a window for a while, such as a busy box, goes before an alert comes over it.
class IAlertWatcher {
public:
    virtual ~IAlertWatcher() = default;
    virtual void AlertShowing() = 0;
    virtual void AlertAnswered() = 0;
};
// Installs the watcher (null for none) and answers the one installed before. Main thread.
IAlertWatcher* SetAlertWatcher(IAlertWatcher* watcher);

// Shows a built alert and answers its standard button number; through the answerer when one answers.
// Main thread.
// A filter sees the alert's events first; answering true with an item hit (a standard button number)
// chooses that button.
using AlertEventFilter = std::function<bool(QDialog* dialog, QEvent* event, int16_t* itemHit)>;
int16_t RunAlertDialog(const AlertRequest& request, QWidget* parent, bool selfAnswering,
                       const AlertEventFilter& filter = nullptr);
// The button an alert nobody answers may choose by itself: the cancel button, or the default button
// when it is the only one; 0 when choosing would risk the user's data.
int16_t SafeSelfAnswer(const AlertRequest& request);
