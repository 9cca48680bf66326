/*
 * Creates assets from a silent video and from a text file, and checks which alert each one raises.
 * Install connects the questions to the asset code, and an Answerer then stands in for the user:
 * it picks a button by title and records the request. Each block has its own Answerer, so its
 * count of alerts starts at zero.
 */
#include "videodisc/ui/VideoAssetQuestions.h"

#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMPEG.h"

#include <gtest/gtest.h>

namespace {

// Answers every alert with the button of the given title and keeps what it was shown.
class Answerer : public IAlertAnswerer {
public:
    // Takes over as the answerer for as long as the object lives; the destructor puts the previous
    // one back, so these objects must be nested like scopes.
    explicit Answerer(QString button) : fButton(std::move(button)) { fPrevious = SetAlertAnswerer(this); }
    ~Answerer() override { SetAlertAnswerer(fPrevious); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        seen.push_back(request);
        // Buttons are numbered from 1, so a match at index 1 answers 2. With no match the first
        // button is taken.
        for (size_t i = 0; i < request.buttons.size(); ++i)
            if (request.buttons[i].Ref() == fButton)
                return int16_t(i + 1);
        return int16_t(1);
    }
    std::vector<AlertRequest> seen;

private:
    QString fButton;
    IAlertAnswerer* fPrevious = nullptr;
};

TEST(VideoAssetQuestions, AVideoWithoutSoundAsksAndAnUnusableFileIsNamed)
{
    PrivateHome home;
    TempFolder folder;
    VideoAssetQuestions::Install();
    const std::filesystem::path video = folder / "Silent Film.m2v";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001,noise=alls=20:allf=t -t 2 "
        "-c:v mpeg2video -b:v 2M " +
        Quoted(video.string()));
    {
        Answerer answers("Continue Without Sound");
        CFileInfo info(TFSSpec::FromPOSIXPath(video.string()));
        const std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, true);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].alertID, kAlertNoAudioForVideo);
        EXPECT_NE(answers.seen[0].message.Find("Silent Film.m2v").location, -1) << answers.seen[0].message;
        EXPECT_EQ(asset->GetAudioFileInfo(), asset->GetFileInfo()) << "no sound file was taken";
    }
    {
        WriteText(folder / "notes.txt", "not media\n");
        Answerer answers("OK");
        CFileInfo info(TFSSpec::FromPOSIXPath((folder / "notes.txt").string()));
        // The user is told once and the caller still gets the exception, so no asset comes back.
        EXPECT_THROW(UVeskoMediaAsset::CreateMediaAsset(info, true), LException);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].alertID, kAssetFactoryStrings);
        EXPECT_NE(answers.seen[0].message.Find("notes.txt").location, -1) << answers.seen[0].message;
    }
    // Both handlers are set through static calls and would outlast this test, so they are cleared
    // for the tests that follow.
    VeskoMediaAssetMPEG::SetAudioFileQuestion(nullptr);
    UVeskoMediaAsset::SetReportHandler(nullptr);
}

}  // namespace
