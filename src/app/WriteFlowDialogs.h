#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <string>

class CDisc;

// The dialogs the write flow asks before and between discs. The recorder settings dialog and the
// wait-for-recorder dialog have no window of their own yet: until they do, the installed answerer
// (a test, or the window layer) replies, and without one the flow asks through plain alerts.
class IWriteFlowDialogs {
public:
    // What the wait dialog asks for.
    enum EWaitKind : int32_t { kWaitAnyMedium = 1, kWaitBlankMedium = 3 };
    // Its answers: a medium may be in the recorder now, or no recorder is left to write with. A user
    // who gives up throws kErrQuietCancel.
    enum EWaitAnswer : int32_t { kWaitReady = 0, kWaitNoRecorder = 1 };

    struct WaitTexts {
        TCFString stage;   // "Disc 2 of 3"
        TCFString label1;  // the disc's label lines
        TCFString label2;
        TCFString nextLabel;    // what to write on the next medium
        TCFString problem;      // why the last disc is asked for again; empty when it went well
        bool spanning = false;  // the next disc of a set: giving up leaves the set unfinished
    };

    virtual ~IWriteFlowDialogs() = default;
    // The recorder, speed and copies for `disc`; false when the user cancels.
    virtual bool RunRecorderSettings(CDisc* disc) = 0;
    virtual EWaitAnswer WaitForRecorder(EWaitKind kind, const WaitTexts& texts) = 0;
    // A spanned set is complete: the user may label the last disc.
    virtual void DoneSpanning(const TCFString& label1, const TCFString& label2) = 0;
    // The catalog of the written disc went to the catalog application: the user may label the disc
    // with its name and the time it was written.
    virtual void LabelReminder(const TCFString& name, const TCFString& written) = 0;
};

IWriteFlowDialogs& GetWriteFlowDialogs();
// Answers the answerer installed before; null goes back to the plain alerts.
IWriteFlowDialogs* SetWriteFlowDialogs(IWriteFlowDialogs* dialogs);

// Converting the sound of audio tracks before a write belongs to the audio subsystem, which this version
// does not have: a disc that needs it is refused with kErrUnimplemented and a message that says so.
bool NeedsAudioConversion(CDisc* disc);
void ConvertAudioTracks(CDisc* disc);

// The file name of a catalog for the disc named `discName`: the name with every character that could
// reach another folder replaced, ".veskocat" added. Never empty, never "." or "..".
std::string CatalogFileName(const TCFString& discName);
