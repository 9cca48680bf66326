#pragma once

#include "app/WriteFlowDialogs.h"

// The write flow's questions in the program's windows: the recorder settings sheet before a write,
// the wait for a medium between discs, and the notice at the end of a spanned set. The program
// installs it at start-up; tests put their own answerer in its place.
class CWindowWriteFlowDialogs : public IWriteFlowDialogs {
public:
    bool RunRecorderSettings(CDisc* disc) override;
    EWaitAnswer WaitForRecorder(EWaitKind kind, const WaitTexts& texts) override;
    void DoneSpanning(const TCFString& label1, const TCFString& label2) override;
    void LabelReminder(const TCFString& name, const TCFString& written) override;

    // The recorder settings sheet over the main window; `disc` (may be null) gives and takes the copies.
    // Before a write its button says so. True when the user confirmed.
    static bool RunRecorderSettingsSheet(CDisc* disc, bool beforeWriting);

    // Makes these the flow's dialogs for the rest of the run.
    static void Install();
};
