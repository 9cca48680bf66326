#pragma once

#include "audio/files/CQTSoundConverter.h"
#include "audio/files/UQTAudioConverter.h"

// The windows of converting sound into AIFF copies: the progress window with Stop, the note shown
// while a copy is moved into place, and the question about a movie's sound edited to another speed.
class CQTConverterWindows : public IQTConverterWindows, public IMovieEditQuestions {
public:
    // Alert 635: ^0 the file's name, ^1 the speed; its item 2 refuses the file.
    static constexpr int16_t kOtherSpeedAlert = 635;
    static constexpr int16_t kItemRefuse = 2;

    std::unique_ptr<CProgressIndicator> OpenExportProgress(const TCFString& displayName) override;
    std::unique_ptr<ShownWindow> ShowMovingNote() override;
    bool ConvertAtOwnSpeed(const TCFString& fileName, double rate) override;
    // The save dialog names AIFF files (chooser code 4261).
    bool AskSaveConvertedFile(const TCFString& prompt, const TCFString& defaultName, TFSSpec& place) override;
    void PostNote(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override;
    void Beep() override;
    static constexpr uint32_t kConvertedFileType = platform::FourCharCode("AIFF");
    static constexpr uint32_t kSaveChooserCode = 4261;

    // Makes these the windows of every conversion; the program calls it at start-up.
    static void Install();
};
