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

    // Makes these the flow's dialogs for the rest of the run.
    static void Install();
};
