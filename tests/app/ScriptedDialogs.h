#pragma once

#include "app/WriteFlowDialogs.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <functional>
#include <string>
#include <vector>

// The answers a user gives to the flow's questions, and what the flow asked.
class ScriptedDialogs : public IWriteFlowDialogs {
public:
    ScriptedDialogs() { fPrevious = SetWriteFlowDialogs(this); }
    ~ScriptedDialogs() override { SetWriteFlowDialogs(fPrevious); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    bool RunRecorderSettings(CDisc* /*disc*/) override
    {
        ++fSettingsShown;
        return true;
    }
    EWaitAnswer WaitForRecorder(EWaitKind kind, const WaitTexts& texts) override
    {
        fWaits.push_back({kind, texts.stage.UTF8(), texts.problem.UTF8(), texts.spanning});
        if (!fOnWait)
            LException::Throw(kErrQuietCancel);  // the user gives up
        return fOnWait() ? kWaitReady : kWaitNoRecorder;
    }
    void DoneSpanning(const TCFString&, const TCFString&) override { ++fDoneSpanning; }
    void LabelReminder(const TCFString& name, const TCFString& written) override
    {
        fLabelReminders.push_back(name.UTF8() + "\n" + written.UTF8());
    }

    struct Wait {
        EWaitKind kind = kWaitAnyMedium;
        std::string stage;
        std::string problem;
        bool spanning = false;
    };
    std::vector<Wait> fWaits;
    std::function<bool()> fOnWait;  // loads a medium; false: no recorder is left
    int fSettingsShown = 0;
    int fDoneSpanning = 0;
    std::vector<std::string> fLabelReminders;  // name and time of writing of each

private:
    IWriteFlowDialogs* fPrevious = nullptr;
};
