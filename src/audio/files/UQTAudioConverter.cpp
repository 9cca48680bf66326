/*
 * Exports the sound of movies, sound files and MIDI songs as AIFF, and moves or saves the
 * converted copies. For an export a decoder is wrapped in a pull socket, and WriteAIFF pushes that
 * socket through the sound pipeline into an aside file, which takes its real name only once it is
 * whole. Progress comes back along the same path: ReportFrames asks a callback, and a refusal
 * becomes a throw that unwinds the export. The user interface, the CD facts and the track list are
 * reached through three shared pointers that may be null, so their users load them once per call
 * and test the result.
 */
#include "audio/files/UQTAudioConverter.h"

#include "audio/files/CQTSoundConverter.h"
#include "audio/files/CSoundFile.h"
#include "audio/files/CSoundFileMetaData.h"
#include "audio/files/SoundMode.h"
#include "audio/pipeline/CAIFFSoundOutputSocket.h"
#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/UFSSpec.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MidiSynth.h"
#include "platform/media/MovieSound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using platform::media::MidiSynth;
using platform::media::MovieSound;

constexpr int32_t kBlockFrames = 16384;
constexpr double kResamplerQuality = 0.5;
// A dialog that flashes past unread is worse than none: the move's note stays up at least this long.
constexpr auto kLeastNoteTime = std::chrono::seconds(1);

// Held without ownership: nothing here deletes what these point to. They are atomic because they
// can be swapped while another thread is exporting.
std::atomic<IQTConverterWindows*> sWindows{nullptr};
std::atomic<IAudioCDFacts*> sCDFacts{nullptr};
std::atomic<IConvertedSoundTracks*> sSoundTracks{nullptr};
constexpr const char* kProgramName = "Quilvar";

// A sound file as the program's readers give it: 16-bit stereo in big-endian order at the rate asked.
class CSoundFileSocket : public CSoundPullSocket {
public:
    CSoundFileSocket(std::unique_ptr<CSoundFile> file, int32_t rate)
        : CSoundPullSocket(CSoundTraits(CSampleType::kSwapped16Bit, 2, rate)), fFile(std::move(file))
    {
    }

    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        // kCurrentPosition means to go on where the last read ended; any other value is a seek.
        if (position != kCurrentPosition)
            fPosition = position;
        // The clamp covers both ends: with 100 frames in the file, a read of 20 at frame 90 gives
        // 10, taken as 40 bytes from byte 360, and a read at or past frame 100 gives 0 without
        // touching the file.
        const auto n = int32_t(std::clamp<int64_t>(fFile->GetOutputFrameCount() - fPosition, 0, frames));
        if (n > 0)
            fFile->ReadCDBytes(static_cast<char*>(buffer), n * kFrameBytes, fPosition * kFrameBytes);
        fPosition += n;
        return n;
    }
    int64_t GetFrameCount() const override { return fFile->GetOutputFrameCount(); }

private:
    static constexpr int32_t kFrameBytes = 4;
    std::unique_ptr<CSoundFile> fFile;
    int64_t fPosition = 0;
};

// The decoded sound of a movie as a source of the sound pipeline: 16-bit stereo in the machine's order at
// the sound's own rate, as long as it decodes. A rate converter reads each block with the end of the block
// before it; the frames decoded last are kept for that, since the decoder goes back only from the start.
class CMovieSoundSocket : public CSoundPullSocket {
public:
    // Four times kBlockFrames, so that the stretch a rate converter reads again is still in
    // memory.
    static constexpr int64_t kKeptFrames = 65536;

    // Keeps a reference only, so the decoder must outlive the socket.
    explicit CMovieSoundSocket(MovieSound& sound)
        : CSoundPullSocket(CSoundTraits(CSampleType::k16Bit, 2, sound.SampleRate())), fSound(sound)
    {
    }

    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        if (position != kCurrentPosition)
            fPosition = position;
        auto* out = static_cast<int16_t*>(buffer);
        int32_t done = 0;
        // A read may be served in two parts. With frames 1000 to 4999 kept, a read of 300 at 4900
        // copies 100 from memory and decodes the other 200 at 5000.
        if (fPosition >= fKeptStart && fPosition < KeptEnd()) {
            const auto n = int32_t(std::min<int64_t>(frames, KeptEnd() - fPosition));
            // Positions count frames while the vector counts samples, two to a frame, hence the
            // doubling.
            std::copy_n(fKept.begin() + std::ptrdiff_t(2 * (fPosition - fKeptStart)), 2 * n, out);
            done = n;
            fPosition += n;
        }
        if (done == frames)
            return done;
        // A position before the kept stretch also comes here, and the decoder then has to go back
        // for it.
        const int32_t got = fSound.Read(fPosition, out + 2 * done, frames - done);
        if (got < 0)
            ThrowError(got);
        // Must run before the position moves on: Keep takes fPosition as the place of the first
        // new frame.
        Keep(out + 2 * done, got);
        fPosition += got;
        return done + got;
    }
    int64_t GetFrameCount() const override { return kOpenLength; }

private:
    int64_t KeptEnd() const { return fKeptStart + int64_t(fKept.size() / 2); }

    // The frames just decoded at the position, after those kept when they follow on.
    void Keep(const int16_t* frames, int32_t count)
    {
        // The kept frames have to be one unbroken stretch, because KeptEnd and the lookup in Read
        // derive every place from fKeptStart. After a jump the old frames are dropped and a new
        // stretch begins.
        if (fPosition != KeptEnd()) {
            fKept.clear();
            fKeptStart = fPosition;
        }
        fKept.insert(fKept.end(), frames, frames + 2 * count);
        const int64_t excess = int64_t(fKept.size() / 2) - kKeptFrames;
        // Trimming waits until more than twice kKeptFrames are held, so the costly shift of the
        // vector does not happen on every read. With 140,000 frames held the excess is 74,464;
        // that many go from the front and 65,536 stay.
        if (excess > kKeptFrames) {
            fKept.erase(fKept.begin(), fKept.begin() + std::ptrdiff_t(2 * excess));
            fKeptStart += excess;
        }
    }

    MovieSound& fSound;
    int64_t fPosition = 0;
    std::vector<int16_t> fKept;
    int64_t fKeptStart = 0;
};

// The synthesizer's song as a source of the sound pipeline: float stereo at the rate it plays at.
class CMidiSynthSocket : public CSoundPullSocket {
public:
    // The rate only labels the samples, so it must be the one the synthesizer was opened with.
    CMidiSynthSocket(MidiSynth& synth, int rate)
        : CSoundPullSocket(CSoundTraits(CSampleType::kFloat32, 2, rate)), fSynth(synth)
    {
    }

    int32_t Read(void* buffer, int32_t frames, int64_t) override
    {
        // The song plays in order only; every read goes on where the last ended.
        return fSynth.Render(static_cast<float*>(buffer), frames);
    }
    int64_t GetFrameCount() const override { return kOpenLength; }

private:
    MidiSynth& fSynth;
};

// Tells a progress procedure the fraction of the expected frames that has gone to the file; a procedure's
// refusal stops the export.
class ExportProgress : public CDataSocket::Progress {
public:
    using Report = std::function<bool(double fraction)>;
    ExportProgress(int64_t expected, Report report) : fExpected(expected), fReport(std::move(report)) {}

    void ReportFrames(int32_t frames) override
    {
        fDone += frames;
        // An expected count of 0 stands for an unknown length and gives a fraction of 0; for songs
        // the callbacks ask the synthesizer for its own fraction instead.
        const double fraction = fExpected > 0 ? std::min(1.0, double(fDone) / double(fExpected)) : 0.0;
        if (!fReport(fraction))
            LException::Throw(UQTAudioConverter::kErrExportStopped);
    }

private:
    int64_t fExpected = 0;
    int64_t fDone = 0;
    Report fReport;
};

// Pushes the whole of `source` into an AIFF file at `target`, written aside and renamed into place once
// finished; on any failure the aside file is removed and the failure passed on.
void WriteAIFF(const TRackPtr<CSoundPullSocket>& source, const TFSSpec& target, const CSoundTraits& traits,
               CDataSocket::Progress* progress)
{
    platform::AsideFile aside;
    if (const int32_t created = aside.Create(target.GetPOSIXPath()))
        LException::Throw(created);
    {
        // The inner block lets go of the output socket before the commit below renames the file it
        // wrote to.
        TRackPtr<CAIFFSoundOutputSocket> file(new CAIFFSoundOutputSocket(aside, traits));
        source->PushSoundTo(file, kResamplerQuality, kBlockFrames, progress);
        file->Finish();
    }
    if (const int32_t renamed = aside.CommitWithoutReplacing())
        LException::Throw(renamed);
}

// The CD database titles of an audio CD's track, else the source's own descriptive data; a copy without
// them is still a copy.
void AddDescriptiveData(const TFSSpec& target, const TFSSpec& source, bool fromAudioCD)
{
    try {
        // Loaded afresh rather than passed in: if the facts were withdrawn during the export, the
        // source's own data is used.
        IAudioCDFacts* facts = sCDFacts.load();
        if (fromAudioCD && facts != nullptr)
            CSoundFileMetaData::AddMetaInfo(target, facts->DiscIDForVolume(source.GetVolume()),
                                            int16_t(facts->TrackForFile(source)));
        else
            CSoundFileMetaData::AddMetaInfo(target, source, 0);
    } catch (const LException&) {
    }
}

// The folder made for a converted copy that never came, when nothing else went into it.
void RemoveEmptyFolder(const TFSSpec& target)
{
    std::error_code ignored;
    // This call removes a directory only when it is empty. A folder that holds something else
    // makes it fail, and that error is deliberately dropped.
    std::filesystem::remove(std::filesystem::path(target.GetPOSIXPath()).parent_path(), ignored);
}

}  // namespace

void IQTConverterWindows::ShownWindow::StayUntil(std::chrono::steady_clock::time_point deadline)
{
    // Blocks the calling thread; a deadline already past returns at once.
    std::this_thread::sleep_until(deadline);
}

QTMovie::QTMovie() = default;
QTMovie::~QTMovie() = default;

// Returns the pointer that was set before, so a caller can put it back. The swap does not wait for
// code that has already loaded the old pointer, so the old object has to outlive such calls; the
// same holds for the two setters below.
IQTConverterWindows* UQTAudioConverter::SetWindows(IQTConverterWindows* windows)
{
    return sWindows.exchange(windows);
}

IAudioCDFacts* UQTAudioConverter::SetAudioCDFacts(IAudioCDFacts* facts)
{
    return sCDFacts.exchange(facts);
}

IConvertedSoundTracks* UQTAudioConverter::SetSoundTracks(IConvertedSoundTracks* tracks)
{
    return sSoundTracks.exchange(tracks);
}

// Null means that nothing here can play the file. A MIDI file is recognised before the movie
// decoder is tried and gets only the `music` flag; its synthesizer is opened later, by the export,
// at the rate wanted there.
std::unique_ptr<QTMovie> UQTAudioConverter::OpenMovie(const TFSSpec& file)
{
    if (IsMPEGTransportStream(file))
        return nullptr;
    const std::string path = file.GetPOSIXPath();
    auto movie = std::make_unique<QTMovie>();
    movie->file = file;
    if (MidiSynth::IsMIDIFile(path)) {
        movie->music = true;
        return movie;
    }
    if (MovieSound::Open(path, movie->sound) != kNoErr)
        return nullptr;
    return movie;
}

bool UQTAudioConverter::MovieHasMediaTrack(const QTMovie& movie, uint32_t mediaType)
{
    if (mediaType == kSoundMediaType)
        return movie.sound != nullptr;
    if (mediaType == kMusicMediaType)
        return movie.music;
    return false;
}

TCFString UQTAudioConverter::ConvertedFileName(const TCFString& name)
{
    QString base = name.Ref();
    // A leading dot names a hidden file; it is no suffix.
    const qsizetype dot = base.lastIndexOf('.');
    // "a.b.wav" becomes "a.b.aif", "Song" becomes "Song.aif", and ".hidden", whose only dot is at
    // 0, becomes ".hidden.aif".
    if (dot > 0)
        base.truncate(dot);
    return TCFString(base + QStringLiteral(".aif"));
}

// The copy gets a folder of its own, so it can carry the source's name with the new suffix.
// Callers that fail later have to remove that folder, which is why they note when this has
// returned.
void UQTAudioConverter::GetConvertedTargetSpec(const TFSSpec& source, TFSSpec& target)
{
    const int16_t volume = gPrefs != nullptr ? gPrefs->GetDiskCacheVolume() : int16_t(0);
    TFSSpec folder = UFSSpec::TempFileSpec(volume, TCFString());
    UFSSpec::CreateFolder(folder);
    target = TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/" + ConvertedFileName(source.GetName()).UTF8());
    if (target.Exists())
        LException::Throw(kErrDuplicateName);
}

// Throws 1 when the movie lacks the track asked for and kErrExportStopped when the user stops it;
// callers tell these two codes apart from real failures.
void UQTAudioConverter::ExportMovie(QTMovie& movie, const TFSSpec& target, const TCFString& displayName,
                                    bool floatSamples, uint32_t mediaType)
{
    if (!MovieHasMediaTrack(movie, mediaType))
        LException::Throw(1);
    // Declared before `source`, whose socket refers to the synthesizer, so that the socket is
    // destroyed first.
    std::unique_ptr<MidiSynth> synth;
    TRackPtr<CSoundPullSocket> source;
    int64_t expected = 0;
    if (mediaType == kSoundMediaType) {
        source = new CMovieSoundSocket(*movie.sound);
        expected = movie.sound->Frames();
    } else {
        if (const int32_t opened = MidiSynth::Open(movie.file.GetPOSIXPath(), kExportRate, synth))
            LException::Throw(opened);
        source = new CMidiSynthSocket(*synth, kExportRate);
    }
    // The file is stereo at kExportRate whatever the source's rate; the push converts between the
    // two.
    const CSoundTraits traits(floatSamples ? CSampleType::kSwappedFloat32 : CSampleType::kSwapped16Bit, 2,
                              kExportRate);

    IQTConverterWindows* windows = sWindows.load();
    // Without windows there is no dialog; MovieProgressProc then returns 0 every time and the
    // export cannot be stopped from there.
    const std::unique_ptr<CProgressIndicator> dialog =
        windows ? windows->OpenExportProgress(displayName) : nullptr;
    MidiSynth* song = synth.get();
    const int64_t rate = source->GetSampleRate();
    ExportProgress progress(expected, [&](double fraction) {
        if (song != nullptr)
            fraction = song->Fraction();
        else if (expected > 0)
            fraction = std::min(1.0, fraction * double(rate) / double(kExportRate));
        return MovieProgressProc(kProgressUpdatePercent, fraction, dialog.get()) == 0;
    });
    WriteAIFF(source, target, traits, &progress);
}

// A null result has several causes, and `handled` separates them: it turns true once a playable
// track is found and stays true if the conversion then fails. A user's stop is thrown as 1 instead
// of returned.
CDataSound* UQTAudioConverter::ConvertFile(const TFSSpec& source, bool* handled)
{
    if (handled != nullptr)
        *handled = false;
    IConvertedSoundTracks* tracks = sSoundTracks.load();
    if (tracks == nullptr)
        return nullptr;
    // Until this is set the file may simply be none of ours, so a failure gives null without an
    // alert.
    bool known = false;
    TFSSpec target;
    bool placed = false;
    // Whatever fails after the copy was begun leaves neither the copy nor its folder behind.
    const auto removeCopy = [&] {
        // Before GetConvertedTargetSpec has returned there is nothing of this call's to delete.
        if (!placed)
            return;
        std::error_code ignored;
        // The file goes first, since RemoveEmptyFolder leaves a folder that still holds it.
        std::filesystem::remove(target.GetPOSIXPath(), ignored);
        RemoveEmptyFolder(target);
    };
    try {
        std::unique_ptr<QTMovie> movie = OpenMovie(source);
        if (!movie)
            return nullptr;
        // Sound is preferred and music is the fallback; the test below then turns away a movie
        // with neither.
        const uint32_t type = MovieHasMediaTrack(*movie, kSoundMediaType) ? kSoundMediaType : kMusicMediaType;
        if (!MovieHasMediaTrack(*movie, type))
            return nullptr;
        known = true;
        if (handled != nullptr)
            *handled = true;
        GetConvertedTargetSpec(source, target);
        placed = true;
        ExportMovie(*movie, target, source.GetName(), false, type);
        AddDescriptiveData(target, source, false);
    } catch (const LException& failure) {
        removeCopy();
        const int32_t code = failure.GetErrorCode();
        if (known)
            ErrorAlert(failure);
        // Both codes leave as 1, so a caller has one value to check for a stopped or impossible
        // export; other failures end in null.
        if (code == kErrExportStopped || code == 1)
            LException::Throw(1);
        return nullptr;
    }
    // A separate block, because the copy is complete by now: a failure to make the track still
    // removes it, but is only shown and never thrown on.
    try {
        return tracks->NewConvertedTrack(source, target);
    } catch (const LException& failure) {
        removeCopy();
        ErrorAlert(failure);
        return nullptr;
    }
}

// Returns true once the copy is whole, with `target` naming it; from then on it is the caller's.
// Unlike ConvertFile this adds no track, and a stop is thrown on with its code unchanged.
bool UQTAudioConverter::ConvertFileToFile(const TFSSpec& source, TFSSpec& target, bool* handled)
{
    if (handled != nullptr)
        *handled = false;
    IAudioCDFacts* facts = sCDFacts.load();
    const bool fromAudioCD = facts != nullptr && facts->IsAudioCDVolume(source.GetVolume());
    bool converted = false;
    bool placed = false;
    // A failed export leaves no folder of its own behind.
    const auto removeFolder = [&] {
        // Only the folder needs removing here, as a failed WriteAIFF leaves no file under the
        // target's name.
        if (placed && !converted)
            RemoveEmptyFolder(target);
    };
    try {
        std::unique_ptr<QTMovie> movie = OpenMovie(source);
        if (!movie)
            return false;
        const uint32_t type = MovieHasMediaTrack(*movie, kSoundMediaType) ? kSoundMediaType : kMusicMediaType;
        if (!MovieHasMediaTrack(*movie, type))
            return false;
        if (handled != nullptr)
            *handled = true;
        GetConvertedTargetSpec(source, target);
        placed = true;
        // A CD's samples are 16-bit already; anything else keeps what its decoder gives.
        ExportMovie(*movie, target, source.GetName(), !fromAudioCD, type);
        // Set before the titles are added, so that nothing after the export can cost the finished
        // copy its folder.
        converted = true;
        AddDescriptiveData(target, source, fromAudioCD);
    } catch (const LException& failure) {
        const int32_t code = failure.GetErrorCode();
        removeFolder();
        // These codes go to the caller without an alert from here.
        if (code == 1 || code == kErrUserCanceled || code == kErrExportStopped)
            throw;
        // A caller that passes no `handled` gets no alert and learns of the failure only from the
        // false result.
        if (handled != nullptr && *handled)
            ErrorAlert(failure);
    }
    return converted;
}

// Reports failure in two ways: a file that cannot be opened or is not music is thrown, while
// errors of the synthesizer, of the writing and of a cancel come back as the result.
int32_t UQTAudioConverter::ExportMIDIToAIFF(const TFSSpec& source, const TFSSpec& target, int32_t sampleRate,
                                            CProgressIndicator* indicator, int32_t base, int32_t range)
{
    // The last value starts at -1, so that the first value, 0, counts as a rise and is shown.
    MIDIProgress record{indicator, base, range, -1};
    const std::unique_ptr<QTMovie> movie = OpenMovie(source);
    if (!movie)
        LException::Throw(kErrNoMovie);
    if (!movie->music)
        LException::Throw(kErrNoMusicTrack);
    std::unique_ptr<MidiSynth> synth;
    if (const int32_t opened = MidiSynth::Open(source.GetPOSIXPath(), sampleRate, synth))
        return opened;
    const TRackPtr<CSoundPullSocket> song(new CMidiSynthSocket(*synth, sampleRate));
    ExportProgress progress(0, [&](double) {
        // A cancel does not use the return value: the indicator throws through the push, and the
        // handler below turns that into the returned code.
        MIDIProgressProc(kProgressUpdatePercent, synth->Fraction(), &record);
        return true;
    });
    try {
        MIDIProgressProc(kProgressOpen, 0, &record);
        WriteAIFF(song, target, CSoundTraits(CSampleType::kSwapped16Bit, 2, sampleRate), &progress);
        MIDIProgressProc(kProgressClose, 1, &record);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    return kNoErr;
}

void UQTAudioConverter::ExportSoundFileToAIFF(const TFSSpec& source, const TFSSpec& target,
                                              int32_t sampleRate)
{
    // Has to agree with CSoundFileSocket, which labels the bytes as 16-bit big-endian stereo and
    // counts 4 to a frame. The reader already delivers `sampleRate`, so source and output have the
    // same rate.
    const AudioStreamBasicDescription mode =
        CreateSoundMode(sampleRate, 2, 16, kSoundFlagSigned | kSoundFlagPacked | kSoundFlagBigEndian);
    std::unique_ptr<CSoundFile> file = CSoundFile::OpenSoundFile(source, mode);
    if (!file)
        LException::Throw(kErrBadFileFormat);
    const TRackPtr<CSoundPullSocket> song(new CSoundFileSocket(std::move(file), sampleRate));
    WriteAIFF(song, target, CSoundTraits(CSampleType::kSwapped16Bit, 2, sampleRate), nullptr);
}

void UQTAudioConverter::MoveOrCopyFile(const TFSSpec& from, const TFSSpec& to, bool showDialog, bool copy)
{
    // Taken before the work, so its duration counts: a move of 0.3 seconds holds the note about
    // 0.7 seconds longer, a copy of 5 seconds not at all.
    const auto deadline = std::chrono::steady_clock::now() + kLeastNoteTime;
    IQTConverterWindows* windows = sWindows.load();
    const std::unique_ptr<IQTConverterWindows::ShownWindow> note =
        showDialog && windows != nullptr ? windows->ShowMovingNote() : nullptr;
    const auto keepNoteUp = [&] {
        if (note)
            note->StayUntil(deadline);
    };
    try {
        // A rename cannot cross volumes, so such a move is a copy followed by a delete.
        if (copy || from.GetVolume() != to.GetVolume()) {
            // The copy is made aside and renamed into place once whole: what was there gives way only then.
            UFSSpec::Copy(from, to, true);
            // Reached only when the copy did not throw, so a failed move keeps its source.
            if (!copy)
                UFSSpec::Delete(from, false, false);
        } else if (!to.Exists()) {
            UFSSpec::MoveRename(from, to);
        } else {
            // One rename, replacing what was there in the same step.
            if (const int32_t moved = platform::RenameItem(from.GetPOSIXPath(), to.GetPOSIXPath()))
                LException::Throw(moved);
        }
    } catch (...) {
        // The note gets its least time on failure too, before the error goes on to the caller.
        keepNoteUp();
        throw;
    }
    keepNoteUp();
}

void UQTAudioConverter::DoSaveAsQTConverted(CTrackData* track)
{
    IConvertedSoundTracks* tracks = sSoundTracks.load();
    IQTConverterWindows* windows = sWindows.load();
    const std::optional<TFSSpec> copy = tracks != nullptr ? tracks->ConvertedCopyOf(track) : std::nullopt;
    if (!copy) {
        // A track without a converted copy has nothing to save; the beep is the only answer.
        if (windows != nullptr)
            windows->Beep();
        return;
    }
    TFSSpec place;
    // With no windows nobody can be asked for a place, and a dismissed dialog ends the same way:
    // nothing is moved.
    if (windows == nullptr || !windows->AskSaveConvertedFile(TCFString(kConverterStrings, kStrSaveConverted),
                                                             copy->GetName(), place))
        return;
    tracks->MoveCachedSourceTo(track, &place, true);
}

void UQTAudioConverter::TellUserAboutVeskoConvertedItemsFolder(CTrackData* track)
{
    IConvertedSoundTracks* tracks = sSoundTracks.load();
    IQTConverterWindows* windows = sWindows.load();
    const std::optional<TFSSpec> copy = tracks != nullptr ? tracks->ConvertedCopyOf(track) : std::nullopt;
    // A missing copy is passed over in silence here, where DoSaveAsQTConverted beeps.
    if (!copy || windows == nullptr)
        return;
    const std::string folder = std::filesystem::path(copy->GetPOSIXPath()).parent_path().string();
    windows->PostNote(kNoteStrings, kStrConvertedItemsMoved,
                      {TCFString(), TCFString(folder, kCFStringEncodingUTF8),
                       TCFString(kProgramName, kCFStringEncodingUTF8), TCFString()});
}

bool UQTAudioConverter::BlockAttemptsOnFilesWithNoConverter(const TFSSpec&, bool)
{
    // No file is ever blocked, whatever the arguments.
    return false;
}

// Returns 0 to go on and anything else to stop. The fraction runs from 0 to 1 and is scaled to
// kProgressTotal.
int16_t UQTAudioConverter::MovieProgressProc(int16_t message, double fraction, CProgressIndicator* dialog)
{
    if (message != kProgressUpdatePercent || dialog == nullptr)
        return 0;
    // A stop asked in the dialog shows as a throw of the indicator.
    try {
        dialog->SetProgress(int64_t(std::lround(fraction * kProgressTotal)));
        dialog->CheckCancelCondition();
    } catch (const LException&) {
        // The value only has to differ from 0: ExportMovie turns it into a refusal, and
        // ReportFrames then throws kErrExportStopped, so this code itself does not reach the
        // callers.
        return int16_t(kErrUserCanceled);
    }
    return 0;
}

// Maps the song onto the part of the indicator from `base` to `base + range`. Unlike
// MovieProgressProc it lets the indicator's throw pass to the caller.
int16_t UQTAudioConverter::MIDIProgressProc(int16_t message, double fraction, MIDIProgress* record)
{
    if (record == nullptr || record->indicator == nullptr)
        return 0;
    const double done = message == kProgressUpdatePercent ? fraction : message == kProgressClose ? 1.0 : 0.0;
    // With base 10, range 50 and a fraction of 0.25, 12.5 rounds to 13 and the indicator is set to
    // 23. The closing message gives the full range, and the minimum keeps a fraction above 1 from
    // passing it.
    const auto value = int32_t(std::min<double>(record->range, std::round(record->range * done)));
    // Only a rise is sent on, so the bar never runs backwards and equal values cost nothing.
    if (value > record->lastValue) {
        record->indicator->SetProgress(record->base + value);
        record->lastValue = value;
    }
    // Asked on every call, even when the value has not changed, so a cancel is noticed during slow
    // stretches.
    record->indicator->CheckCancelCondition();
    return 0;
}
