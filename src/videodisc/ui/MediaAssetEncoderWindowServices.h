#pragma once

#include "videodisc/encoder/MediaAssetEncoderServices.h"

// The encoder's messages, alerts and progress dialog through the application's windows: messages and
// stop alerts through the messenger, the interface refresh through the window notifications, the
// free-space question of the converted-items folder, and the encoder's own progress dialog.
class MediaAssetEncoderWindowServices : public MediaAssetEncoderServices {
public:
    void PostMessage(int16_t list, int16_t index, const EncoderParams& params) override;
    void PostError(int16_t list, int16_t index, const EncoderParams& params) override;
    int16_t PresentStopAlert(int16_t alertID, int16_t cancelItem) override;
    void UpdateGUI(int32_t flags) override;
    int64_t SpaceNeeded(int64_t bytes, bool ask) override;
    void Beep() override;
    void ProcessOneEvent() override;
    std::unique_ptr<CProgressIndicator> MakeProgressDialog() override;
};

// Installs the window services for its lifetime and puts back what was there before.
class StMediaAssetEncoderWindowServices {
public:
    StMediaAssetEncoderWindowServices();
    ~StMediaAssetEncoderWindowServices();
    StMediaAssetEncoderWindowServices(const StMediaAssetEncoderWindowServices&) = delete;
    StMediaAssetEncoderWindowServices& operator=(const StMediaAssetEncoderWindowServices&) = delete;

private:
    MediaAssetEncoderWindowServices fServices;
    MediaAssetEncoderServices* fPrevious = nullptr;
};
