#pragma once

#include <cstdint>

class CProgressIndicator;
class CRecorder;

// The questions of blanking, which the window layer asks.
class IBlankingQuestions {
public:
    virtual ~IBlankingQuestions() = default;
    // On the main thread: the kind of blanking (0 the whole disc, 1 quickly); false when the user
    // cancels.
    virtual bool AskBlankingType(bool bdFormat, uint8_t& kind) = 0;
};

// Blanks a rewritable disc, or formats a BD, in the current recorder on a worker thread while the main
// thread shows the progress.
class CBlankDiscThread {
public:
    // Asks for the kind, then blanks; without questions installed it blanks quickly. Answers the result
    // code: kErrNoRecorder without a recorder, kErrUnimplemented when it cannot blank, kErrUserCanceled
    // when the user declines or stops it. A drive's failure is raised, with the words and the place that
    // raised it on the erase's thread.
    static int32_t BlankDiscWithProgressDisplayAskForBlankingType(bool bdFormat,
                                                                  CProgressIndicator* progress = nullptr);
    static int32_t BlankDisc(uint8_t kind, bool bdFormat, CProgressIndicator* progress);
    // Whether the erase of the recorder's medium can be broken off once begun.
    static bool EraseCanStop(CRecorder& recorder);
    // The erase itself, on the calling thread: logs its settings and its end, and lets the recorder's
    // failure go on.
    static void Erase(CRecorder& recorder, uint8_t kind, bool bdFormat, CProgressIndicator* progress);

    // Null uninstalls; answers the questions installed before.
    static IBlankingQuestions* SetQuestions(IBlankingQuestions* questions);
};

// The label writer: burns a label image into the disc with the current recorder's label feature.
class UDiscTattoo {
public:
    // kErrNoRecorder without a recorder; kErrUnimplemented, with a message, when it has no label feature.
    static int32_t TattooDisc();
};
