#pragma once

// What the copy's back end needs of the window layer: messages, alerts and a progress sheet. The window
// layer installs an implementation; without one, messages are dropped and every alert answers its
// cancel item, so nothing is lost when nobody can be asked.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CProgressIndicator;

// The string lists of the copy: its messages and the names of new discs.
constexpr int16_t kQuilvarMessagesList = 8124;
constexpr int16_t kQuilvarDiscNamesList = 8117;

// Alerts of the copy.
constexpr int16_t kAlertCopyDoesNotFit = 511;        // ^0 needed, ^1 free
constexpr int16_t kAlertImageSize = 4422;            // 1 single layer, 2 two layers, 3 cancel
constexpr int16_t kAlertTooMuchFixedContent = 4429;  // menus and audio leave too little room
constexpr int16_t kAlertTooMuchCompression = 4430;   // the video would lose too much
constexpr int16_t kImageSizeSingleLayer = 1;
constexpr int16_t kImageSizeTwoLayers = 2;
constexpr int16_t kImageSizeCancel = 3;

using QuilvarParams = std::array<TCFString, 4>;

class IQuilvarAlerts {
public:
    virtual ~IQuilvarAlerts() = default;
    // Shows entry `index` of a string list with ^0 to ^3 replaced; may be called from any thread.
    virtual void PostMessage(int16_t list, int16_t index, const QuilvarParams& params) = 0;
    // The same for a failure that has no words for its code: the number is the window's to show
    // beside the sentence, for a request for help.
    virtual void PostFailure(int16_t list, int16_t index, const QuilvarParams& params, int32_t /*code*/)
    {
        PostMessage(list, index, params);
    }
    // The same for a failure raised at `place` (its file and line, as an exception tells its place):
    // the place goes to the log, and the message's details say where that log is. `code` as for PostFailure;
    // 0 when the sentence says all the user needs.
    virtual void PostFailureAt(int16_t list, int16_t index, const QuilvarParams& params, int32_t code,
                               const std::string& /*place*/)
    {
        if (code != 0)
            PostFailure(list, index, params, code);
        else
            PostMessage(list, index, params);
    }
    // Shows an alert and answers the item the user chose.
    virtual int16_t PresentAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams& params) = 0;
    // A progress sheet of its own for a build that was given no indicator; null for none.
    virtual std::unique_ptr<CProgressIndicator> MakeProgressSheet() = 0;
    // Lets the user choose a folder; false when there is nobody to ask or the user cancelled.
    virtual bool ChooseFolder(const TCFString& /*prompt*/, TFSSpec& /*folder*/) { return false; }
};

// Answers the one installed before; null uninstalls.
IQuilvarAlerts* SetQuilvarAlerts(IQuilvarAlerts* alerts);
IQuilvarAlerts* GetQuilvarAlerts();

// Through the installed alerts, or their quiet defaults; with a place, as the failure raised there.
void PostQuilvarMessage(int16_t index, const QuilvarParams& params = {}, const std::string& place = {});
void PostQuilvarFailure(int16_t index, int32_t code, const std::string& place = {});
int16_t PresentQuilvarAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams& params = {});
