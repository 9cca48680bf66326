#pragma once

// A TV recording whose video is already MPEG-4 Part 2 or H.264 copied into an MP4 (or, for MPEG-4
// Part 2, an AVI) file without re-encoding the picture: only the kept ranges of its markers, the sound
// passed through or MPEG audio turned into AAC or MP3, and silence where the sound starts late or ends
// early so that it stays with the picture. The copy runs on a worker while the caller waits.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "export/recordings/RecordingExportJob.h"

#include <cstdint>
#include <memory>

class CMPEG4Exporter : public RecordingExportJob {
public:
    struct Settings {
        bool avi = false;
        bool avcPacking = true;  // H.264 as length-prefixed frames ('avc1'); an MP4 always packs
        bool mp3 = false;        // MPEG audio becomes MP3
        bool aac = true;         // MPEG audio becomes AAC; wins over MP3 and the lock
        // AVI: the sound of each picture goes into the chunk before it, cut to the picture's length.
        bool audioLock = false;
        // The sound goes as it is into a file of its own beside the copy, named after it with ".mpa",
        // ".mp3", ".ac3" or ".aac"; the copy holds the picture alone.
        bool companion = false;
        int32_t audioBitRate = 128000;
        int32_t usage = 0;  // 1 a media library's video (M4V), 2 the portable player
    };
    // The settings of an AVI copy: MP3 sound, the form other players expect of such files.
    static Settings AVISettings();
    // The settings the export settings choose: for an AVI copy its sound lock, H.264 packing and sound
    // encoder, for an MP4 AAC sound; the use of the MP4 either way.
    static Settings FromExportSettings(bool avi);

    // Throws -43 without the recording's index, -50 for an index of too few or too many records.
    CMPEG4Exporter(const TFSSpec& recording, const TCFString& title, const KavriMarkers* markers,
                   const Settings& settings);
    ~CMPEG4Exporter() override;

    // Writes the copy into `target`, replacing a file there only once the copy is whole. Throws -50
    // for a recording whose video cannot be copied (with a message), the failure of a transcoder or of
    // the disk, -128 after a cancel; then no new file is left.
    void DoExport(const TFSSpec& target);

    const RecordingRanges& Ranges() const { return fRanges; }
    // The sound's file of the last export with a companion; invalid when there was none.
    const TFSSpec& Companion() const { return fCompanion; }
    // The target's extension for these settings.
    const char* Extension() const { return fSettings.avi ? ".avi" : ".mp4"; }

private:
    class Worker;

    TFSSpec fRecording;
    TFSSpec fCompanion;
    TCFString fTitle;
    Settings fSettings;
    RecordingRanges fRanges;
};
