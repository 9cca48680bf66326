#pragma once

// The sound of a TV or radio recording pulled out into a plain sound file, so that an audio or
// video-disc project can use it: MPEG audio as an ".mpa" file (MP3 inside when the MP3 encoder is
// chosen), AC-3 as an ".ac3" file. The frames of the kept ranges are written one after another, with
// nothing around them. The copy runs on a worker while the caller waits.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "export/recordings/RecordingExportJob.h"

#include <cstdint>
#include <functional>
#include <vector>

class CProgressIndicator;

// The free-space message of an extraction: list 8118, ^1 the volume, ^2 the bytes needed, ^3 those free.
constexpr int16_t kExtractRoomList = 8118;
constexpr int16_t kExtractRoomIndex = 23;
// The progress window's title and its text for each recording (^0 its title).
constexpr int16_t kExtractTitleList = 247;
constexpr int16_t kExtractTitleIndex = 27;
constexpr int16_t kExtractStatusList = 8124;
constexpr int16_t kExtractStatusIndex = 180;

class CMPAExporter : public RecordingExportJob {
public:
    // Throws -43 without the recording's index, -50 for an index of too few or too many records.
    // `mp3`: MPEG audio is written as MP3.
    CMPAExporter(const TFSSpec& recording, const TCFString& title, const KavriMarkers* markers, bool mp3);
    ~CMPAExporter() override;

    // Writes the sound into `target`, replacing a file there only once it is whole. Throws -50 with a
    // message for a recording whose sound is neither MPEG audio nor AC-3, the MP3 encoder's or the
    // disk's failure, -128 after a cancel; then no new file is left.
    void DoExport(const TFSSpec& target);

    const RecordingRanges& Ranges() const { return fRanges; }

    // The extension of the file made from sound of that kind ('mpa ' or 'ac-3'); null for any other.
    static const char* ExtensionFor(uint32_t audioKind);

    // One recording, progress from `start` over `range`. Throws -34 with the free-space message when the
    // target's volume has less room than the recording takes.
    static void ConvertTS2MPA(CProgressIndicator* indicator, int64_t start, int64_t range,
                              const TFSSpec& source, const TFSSpec& target, const TCFString& title, bool mp3);

    struct Extraction {
        bool mp3 = false;
        // Where the file of that name goes; by default a free name in the converted-items folder.
        std::function<TFSSpec(const TCFString& name)> place;
        // The progress window for a run of `totalKiB`, with its title; none by default. The extraction
        // destroys what it answers.
        std::function<CProgressIndicator*(const TCFString& title, int64_t totalKiB)> progress;
    };
    // Replaces each recording of `files` with the file of its sound once that is written, in place;
    // with `onlyWithoutVideo` only recordings without a picture are taken. Files that are no recording,
    // or whose sound cannot be extracted, stay as they were. A failure or a cancel is thrown; the entries
    // not yet extracted then stay as they were.
    static void ExtractMPA(std::vector<TFSSpec>& files, bool onlyWithoutVideo, const Extraction& how);

private:
    class Worker;

    TFSSpec fRecording;
    TCFString fTitle;
    bool fMP3 = false;
    RecordingRanges fRanges;
};
