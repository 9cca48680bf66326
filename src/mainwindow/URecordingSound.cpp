#include "mainwindow/URecordingSound.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "export/movies/VeskoExportSettings.h"
#include "export/recordings/CMPAExporter.h"
#include "framework/app/Globals.h"
#include "mainwindow/CProgressDLOG.h"
#include "media/convert/codecs/CMP3Encoder.h"
#include "platform/Errors.h"

#include <QWidget>

#include <string>

namespace {

// The extraction asks often whether to stop: each time the window gets a round of events, to draw and to
// hear a click on Stop. It goes when the extraction is done with it.
class ExtractionProgress : public CProgressDLOG {
public:
    void CheckCancelCondition() override
    {
        // No waiting for an event: the extraction goes on meanwhile.
        gSleepTime = 0;
        ProcessOneEvent();
        CProgressDLOG::CheckCancelCondition();
    }
    void Destroy() override
    {
        HideProgressDLOG();
        delete this;
    }
};

CProgressIndicator* ShowProgress(const TCFString& title, int64_t totalKiB)
{
    auto* dialog = new ExtractionProgress;
    dialog->IProgressDLOG(0, true, true);
    if (QWidget* window = dialog->GetWindow() ? dialog->GetWindow()->GetMacWindow() : nullptr)
        window->setWindowTitle(title.Ref());
    dialog->SetTotalToDo(totalKiB);
    dialog->ShowProgressDLOG(true);
    dialog->UseStandardEventProcessing(true);
    return dialog;
}

}  // namespace

void URecordingSound::ExtractFromRecordings(std::vector<TFSSpec>& files, bool onlyWithoutVideo)
{
    CMPAExporter::Extraction how;
    how.progress = ShowProgress;
    how.mp3 = CMP3Encoder::IsAvailable() && VeskoExportSettings::GetUseMP3Encoder();
    try {
        CMPAExporter::ExtractMPA(files, onlyWithoutVideo, how);
    } catch (const LException& failure) {
        const int32_t code = failure.GetErrorCode();
        // A stop, or a failure already told (the free-space message), needs no further word.
        if (code == kErrUserCanceled || code == kErrQuietCancel)
            return;
        if (!failure.GetErrorString().IsEmpty())
            UMessenger::PostErrorText(failure.GetErrorString());
        else
            UMessenger::PostErrorText(TCFString(
                ("The sound of a recording could not be taken out (error " + std::to_string(code) + ").")
                    .c_str()));
    }
}
