#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class CDataSound;
class CProgressIndicator;
class CTrackData;

namespace platform::media {
class MovieSound;
}

// A file opened to be converted: the sound the media libraries decode from it, or the music of a
// Standard MIDI File.
struct QTMovie {
    TFSSpec file;
    std::unique_ptr<platform::media::MovieSound> sound;
    bool music = false;

    QTMovie();
    ~QTMovie();
};

// The windows a conversion shows, which the program's window layer provides. Without any installed, a
// conversion runs without them.
class IQTConverterWindows {
public:
    // A window that stays up until it is destroyed.
    class ShownWindow {
    public:
        virtual ~ShownWindow() = default;
        // Keeps it up until then, drawn and answering; the default only waits.
        virtual void StayUntil(std::chrono::steady_clock::time_point deadline);
    };

    virtual ~IQTConverterWindows() = default;
    // The progress window of exporting `displayName`, counting to 1000 and shown: its Stop button makes
    // progress reports throw. Null for none.
    virtual std::unique_ptr<CProgressIndicator> OpenExportProgress(const TCFString& displayName) = 0;
    // The note that a converted file is being moved into place, in front of all windows. Null for none.
    virtual std::unique_ptr<ShownWindow> ShowMovingNote() = 0;
    // The save dialog for a converted copy: `prompt`, `defaultName` first; true with the chosen place.
    virtual bool AskSaveConvertedFile(const TCFString& /*prompt*/, const TCFString& /*defaultName*/,
                                      TFSSpec& /*place*/)
    {
        return false;
    }
    // Entry `index` of string list `list` as a message, ^0 to ^3 the parameters.
    virtual void PostNote(int16_t /*list*/, int16_t /*index*/, const std::array<TCFString, 4>& /*params*/) {}
    // The alert sound of a command that does not apply.
    virtual void Beep() {}
};

// The disc model's sound tracks, as conversions make and move them; the disc layer installs them.
// Without them a conversion gives no track and a copy cannot be saved elsewhere.
class IConvertedSoundTracks {
public:
    virtual ~IConvertedSoundTracks() = default;
    // A new sound track over `copy`, the converted copy of `source`, marked as a copy that still lies in
    // a temporary folder (saving the project moves it). Throws when the copy cannot be read.
    virtual CDataSound* NewConvertedTrack(const TFSSpec& source, const TFSSpec& copy) = 0;
    // The file a sound track reads; none for data that is no sound track, or whose source is not a
    // converted copy. A sound track that names no file throws kErrAssertion.
    virtual std::optional<TFSSpec> ConvertedCopyOf(CTrackData* track) = 0;
    // Moves the track's copy to `place` and reads it from there.
    virtual void MoveCachedSourceTo(CTrackData* track, const TFSSpec* place, bool showDialog) = 0;
};

// What the converter asks about a source on an audio CD, which the disc layer answers. Without an
// answer installed no volume is an audio CD.
class IAudioCDFacts {
public:
    virtual ~IAudioCDFacts() = default;
    virtual bool IsAudioCDVolume(int16_t volume) = 0;
    // The disc's id for the CD database; 0 when unknown.
    virtual uint32_t DiscIDForVolume(int16_t volume) = 0;
    // The track a file of an audio-CD volume plays, 1 to 99; 0 when it is none.
    virtual uint32_t TrackForFile(const TFSSpec& file) = 0;
};

// Copies, as AIFF files the program's own readers take, of sound that only the media libraries read:
// the sound of any movie, and MIDI music played through the synthesizer.
struct UQTAudioConverter {
    static constexpr uint32_t kSoundMediaType = platform::FourCharCode("soun");
    static constexpr uint32_t kMusicMediaType = platform::FourCharCode("musi");
    static constexpr int32_t kExportRate = 44100;
    static constexpr int32_t kProgressTotal = 1000;
    static constexpr int16_t kConverterStrings = 8103;
    static constexpr int16_t kStrConverting = 1;  // ^0 the file's name
    static constexpr int16_t kStrSaveConverted = 2;
    static constexpr int16_t kMovingDialog = 1200;
    static constexpr int16_t kProgressDialog = 7209;
    static constexpr int16_t kNoteStrings = 8144;
    static constexpr int16_t kStrConvertedItemsMoved = 13;
    // A file system id of an audio CD's volume, in either byte order.
    static constexpr int16_t kAudioCDFileSystem = 19016;
    static constexpr int16_t kAudioCDFileSystemSwapped = 18506;
    // The progress procedures' messages.
    static constexpr int16_t kProgressOpen = 0;
    static constexpr int16_t kProgressUpdatePercent = 1;
    static constexpr int16_t kProgressClose = 2;
    static constexpr int32_t kErrExportStopped = -2019;
    static constexpr int32_t kErrNoMusicTrack = -2055;
    static constexpr int32_t kErrNoMovie = -2010;
    static constexpr int32_t kErrNoExporter = -2003;

    // The MIDI progress record: where the song's progress shows within a larger job.
    struct MIDIProgress {
        CProgressIndicator* indicator = nullptr;
        int32_t base = 0;
        int32_t range = 0;
        int32_t lastValue = -1;
    };

    // Answer the ones installed before; null uninstalls. Install at start-up.
    static IQTConverterWindows* SetWindows(IQTConverterWindows* windows);
    static IAudioCDFacts* SetAudioCDFacts(IAudioCDFacts* facts);
    static IConvertedSoundTracks* SetSoundTracks(IConvertedSoundTracks* tracks);

    // The file as a movie with its sound or music; null for an MPEG transport stream, a file that is no
    // movie, and one with neither.
    static std::unique_ptr<QTMovie> OpenMovie(const TFSSpec& file);
    static bool MovieHasMediaTrack(const QTMovie& movie, uint32_t mediaType);
    // "Song.mp3" becomes "Song.aif", "Song" "Song.aif".
    static TCFString ConvertedFileName(const TCFString& name);
    // A new folder of its own in the temporary folder of the cache volume, and the source's converted
    // name in it; kErrDuplicateName when a file is already there.
    static void GetConvertedTargetSpec(const TFSSpec& source, TFSSpec& target);
    // The movie's sound as a stereo 44,100 Hz AIFF file, 32-bit float or 16-bit big-endian, with a
    // progress window. The file is written aside and renamed into place once whole; a failed or stopped
    // export (kErrExportStopped) leaves nothing. 1 when the movie has no track of the media type.
    static void ExportMovie(QTMovie& movie, const TFSSpec& target, const TCFString& displayName,
                            bool floatSamples, uint32_t mediaType);
    // A new sound track over a converted copy of the source, made in a temporary folder. Null with the
    // handled flag false for a file that is no movie with sound or music, or without the disc model's
    // tracks installed; a stopped export throws 1; other failures are shown and give null.
    static CDataSound* ConvertFile(const TFSSpec& source, bool* handled);
    // The converted copy of the source, with its descriptive data, into a place of its own (`target`).
    // False with the handled flag false for a file that is no movie with sound or music; 1, -128 and
    // kErrExportStopped are thrown on; other failures are shown once the file was handled, and false.
    static bool ConvertFileToFile(const TFSSpec& source, TFSSpec& target, bool* handled);
    // A MIDI file as a stereo 16-bit AIFF file at `sampleRate`, its progress shown from `base` over
    // `range` of the indicator. Answers the export's result: kErrNoMovie for a file that is no MIDI file.
    static int32_t ExportMIDIToAIFF(const TFSSpec& source, const TFSSpec& target, int32_t sampleRate,
                                    CProgressIndicator* progress, int32_t base, int32_t range);
    // A sound file as the program's own readers read it, as a stereo 16-bit AIFF file at `sampleRate`:
    // for a song the media libraries cannot decode (32-bit FLAC). Throws what the reader or the write
    // meets, leaving no file.
    static void ExportSoundFileToAIFF(const TFSSpec& source, const TFSSpec& target, int32_t sampleRate);
    // Moves or copies a file into `to`, replacing what is there only once the new file is whole; with
    // the dialog, it stays up at least a second.
    static void MoveOrCopyFile(const TFSSpec& from, const TFSSpec& to, bool showDialog, bool copy);
    // Asks where to keep a sound track's converted copy and moves it there; other data only beeps.
    static void DoSaveAsQTConverted(CTrackData* track);
    // Tells where the converted copies went when the project was saved (note 13, ^1 the copy's
    // folder, ^2 the program's name); nothing for data that is no converted copy.
    static void TellUserAboutVeskoConvertedItemsFolder(CTrackData* track);
    // Every file has a converter.
    static bool BlockAttemptsOnFilesWithNoConverter(const TFSSpec& file, bool ask);

    // The progress procedures. The movie's: the dialog follows the fraction done; -128 once the user
    // asked to stop. The MIDI one: the record's indicator follows; always 0.
    static int16_t MovieProgressProc(int16_t message, double fraction, CProgressIndicator* dialog);
    static int16_t MIDIProgressProc(int16_t message, double fraction, MIDIProgress* record);
};
