#pragma once

#include "core/CProgressIndicator.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/TFSSpec.h"
#include "support/TestFiles.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/encoder/MediaAssetEncoderServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VeskoMediaAsset;

namespace encoder_test {

// The window layer as the encoder sees it: it notes every message and alert, answers alerts from a
// script, and hands out the progress indicator the test gives it.
class RecordingServices : public MediaAssetEncoderServices {
public:
    void PostMessage(int16_t list, int16_t index, const EncoderParams& params) override
    {
        messages.emplace_back(list, index);
        messageParams.push_back(params);
    }
    int16_t PresentStopAlert(int16_t alertID, int16_t) override
    {
        alerts.push_back(alertID);
        return answer;
    }
    void UpdateGUI(int32_t) override { ++updates; }
    int64_t SpaceNeeded(int64_t bytes, bool) override
    {
        spaceAskedFor = bytes;
        return bytes;
    }
    void Beep() override { ++beeps; }
    std::unique_ptr<CProgressIndicator> MakeProgressDialog() override { return std::move(dialog); }

    std::vector<std::pair<int16_t, int16_t>> messages;
    std::vector<EncoderParams> messageParams;
    std::vector<int16_t> alerts;
    int16_t answer = 1;
    int updates = 0;
    int beeps = 0;
    int64_t spaceAskedFor = -1;
    std::unique_ptr<CProgressIndicator> dialog;
};

// A progress indicator that runs `onCheck` whenever the job asks whether to stop, once the encode has
// reported a pass-1 status text.
class ScriptedProgress : public CProgressIndicator {
public:
    void SetString(const TCFString&, bool) override { ++statusTexts; }
    void CheckCancelCondition() override
    {
        ++checks;
        if (statusTexts > 0 && onCheck)
            onCheck(*this);
    }
    int statusTexts = 0;
    int checks = 0;
    std::function<void(ScriptedProgress&)> onCheck;
};

// How often `pattern` matches in a tool's listing.
int CountMatches(const std::string& text, const std::string& pattern);

class EncoderTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Footage made by ffmpeg: grainy test picture with a tone, as an MPEG-2 program stream. `sound` and
    // `container` are ffmpeg's output arguments for the tone and the file.
    std::filesystem::path MakeClip(const std::string& name, const std::string& size, const std::string& rate,
                                   double seconds, const std::string& sound = "-c:a mp2 -b:a 192k",
                                   const std::string& container = "-f vob");
    std::filesystem::path MakePictureFolder(const std::string& name, int count);
    // The asset the factory makes of the file; the list owns it.
    VeskoMediaAsset* Add(const std::filesystem::path& file);
    // The bytes of an asset's virtual file, read as the disc writer reads them.
    std::vector<uint8_t> ReadVirtualFile(VeskoMediaAsset& asset, int32_t index);
    // Guard, total and encode, as the video disc runs them; the VIDEO_TS folder it made.
    TFSSpec Encode(CProgressIndicator* progress = nullptr);
    // Encodes the list, whose one movie's title stays virtual, and writes that title out as the disc
    // writer would: the VTS_01_1.VOB in the VIDEO_TS folder.
    std::filesystem::path EncodeOneTitle(VeskoMediaAsset& movie);

    // The named settings live in the preference domain of the configuration folder, which outlives the
    // prefs object: each case has a folder of its own, so that what one case chose (custom encoding, a
    // sound format) is not the next one's starting point.
    SavedHome fSavedHome;
    PrivateHome fHome;
    TempFolder fFolder;
    CVeskoPrefs fPrefs{false};
    RecordingServices fServices;
    VeskoMediaAssetList fList;
};

}  // namespace encoder_test
