/*
 * Supplies the alerts, file chooser and error messages that the media asset code calls back for
 * once Install has registered them. The question object carries the video's name from AskNoAudio
 * to ChooseAudioFile, so the alert has to come before the chooser for the title to name the right
 * video.
 */
#include "videodisc/ui/VideoAssetQuestions.h"

#include "core/ui/UMessenger.h"
#include "platform/windowing/Choosers.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMPEG.h"

namespace {

// Wait for the user as long as it takes: the file is being added at their request.
constexpr int32_t kWaitForTheUser = -2;

class SoundFileQuestion : public VeskoMediaAssetMPEG::AudioFileQuestion {
public:
    int16_t AskNoAudio(const TCFString& videoName) override
    {
        fVideoName = videoName;
        UMessenger::RequestInteraction(true, kWaitForTheUser);
        const AlertParams params{videoName, {}, {}, {}};
        return UMessenger::PresentAlert(kAlertNoAudioForVideo, kAlertNoAudioContinue, params);
    }

    TFSSpec ChooseAudioFile() override
    {
        const TCFString title =
            TCFString(VideoAssetQuestions::kChooseSoundTitleList, VideoAssetQuestions::kChooseSoundTitleIndex)
                .PlugParams(fVideoName);
        TFSSpec chosen;
        // When the chooser yields no file, the answer is an empty reference rather than an error,
        // so the caller has to check what it gets.
        if (!UNavigation::AskChooseAnyFile(chosen, nullptr, 0, &title, nullptr, nullptr, false))
            return TFSSpec();
        return chosen;
    }

    void TellNoAudioIn(const TCFString& fileName) override
    {
        UMessenger::PostError(kChosenFileHasNoAudioList, kChosenFileHasNoAudioIndex,
                              AlertParams{fileName, {}, {}, {}});
    }

private:
    TCFString fVideoName;
};

void ReportUnusableFile(int16_t stringList, int16_t index, const TCFString& fileName)
{
    UMessenger::RequestInteraction(true, kWaitForTheUser);
    UMessenger::PostError(stringList, index, AlertParams{fileName, {}, {}, {}});
}

}  // namespace

namespace VideoAssetQuestions {

void Install()
{
    // Static because the asset code is handed its address: the object has to outlive this call,
    // and a second Install passes the same one again.
    static SoundFileQuestion question;
    VeskoMediaAssetMPEG::SetAudioFileQuestion(&question);
    UVeskoMediaAsset::SetReportHandler(ReportUnusableFile);
}

}  // namespace VideoAssetQuestions
