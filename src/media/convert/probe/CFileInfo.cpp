/*
 * Identifies a media file and holds its description: format, duration, video, audio tracks and a
 * preview picture. Constructing a CFileInfo runs GatherInfo, which tries the format probes in a
 * fixed order until one recognises the file, falls back to the movie reader, and lets
 * FinishProbing apply stored browser settings and size rules. Copies take over the results without
 * probing again. The preview is made on demand and kept under mPreviewLock, and one shared
 * description of the default audio picture is built lazily under its own lock.
 */
#include "media/convert/probe/CFileInfo.h"

#include "core/LException.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "media/convert/MovieReadFailure.h"
#include "media/convert/probe/CMediaBrowserFileInfo.h"
#include "media/convert/probe/CMediaReader.h"
#include "media/convert/probe/MPEGParsers.h"
#include "platform/ByteStream.h"
#include "platform/media/MovieProbe.h"

#include <QImageReader>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace {

// GatherInfo compares the first three 32-bit words, 12 of these bytes; a file shorter than 16
// bytes is not checked by signature.
constexpr int kHeadBytes = 16;
constexpr uint32_t kRIFF = platform::FourCharCode("RIFF");
constexpr uint32_t kAVI = platform::FourCharCode("AVI ");
constexpr uint32_t kWAVE = platform::FourCharCode("WAVE");
constexpr uint32_t kFORM = platform::FourCharCode("FORM");
constexpr uint32_t kAIFF = platform::FourCharCode("AIFF");
constexpr uint32_t kAIFC = platform::FourCharCode("AIFC");
constexpr uint32_t kSD2FileType = platform::FourCharCode("Sd2f");
constexpr uint32_t kAC3FileType = platform::FourCharCode("AC-3");
// Atoms that open a movie file.
constexpr uint32_t kMovieAtoms[] = {
    platform::FourCharCode("moov"), platform::FourCharCode("ftyp"), platform::FourCharCode("mdat"),
    platform::FourCharCode("free"), platform::FourCharCode("skip"), platform::FourCharCode("wide"),
};
// A movie with video, no sound and no longer than this is a still picture.
constexpr int64_t kLongestStill = 8999;
constexpr double kWideScreen = 16.0 / 9.0;
// Sizes that are shown 16:9 whatever their stream says.
constexpr std::array<std::pair<int32_t, int32_t>, 4> kHDSizes = {
    {{1280, 720}, {1440, 1080}, {1920, 1080}, {1920, 1088}}};
// Ticks are 1/90000 second: 3600 x 90000 = 324000000 for an hour, 60 x 90000 = 5400000 for a
// minute.
constexpr int64_t kTicksPerHour = 324000000;
constexpr int64_t kTicksPerMinute = 5400000;
constexpr int32_t kDefaultFrameRate = 30 * kFixedOne;

std::string LowerName(const TFSSpec& file)
{
    std::string name = file.GetName().UTF8();
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // the bytes of a UTF-8 name can be where char is signed.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

bool EndsWith(const std::string& text, std::string_view end)
{
    // The size test must come first: without it the subtraction would wrap for a name shorter than
    // the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The picture formats that the picture probe is offered by name.
constexpr std::string_view kGraphicsExtensions[] = {
    ".png", ".jpg", ".jpeg", ".jpe", ".gif", ".bmp", ".tif", ".tiff", ".pict", ".pct",
    ".psd", ".tga", ".webp", ".svg", ".jp2", ".ico", ".xpm", ".pbm",  ".pgm",  ".ppm"};
constexpr std::string_view kFlacExtensions[] = {".flac", ".fla"};
constexpr std::string_view kOggExtensions[] = {".ogg", ".oga"};

template <size_t N>
bool HasExtension(const std::string& lowerName, const std::string_view (&list)[N])
{
    return std::any_of(std::begin(list), std::end(list),
                       [&](std::string_view e) { return EndsWith(lowerName, e); });
}

// The default audio picture: its file, set by the application, and its description, made once.
std::mutex sDefaultAudioLock;
TFSSpec sDefaultAudioImageSpec;
std::unique_ptr<CFileInfo> sDefaultAudioImageInfo;
// Set on the thread that makes the default picture's description, which is itself a CFileInfo.
thread_local bool sProcessingDefault = false;

}  // namespace

bool CFileInfoHasGraphicsExtension(const TFSSpec& file)
{
    return HasExtension(LowerName(file), kGraphicsExtensions);
}

void SetDefaultAudioImageSpec(const TFSSpec& file)
{
    const std::lock_guard lock(sDefaultAudioLock);
    sDefaultAudioImageSpec = file;
    // Dropping the old description makes the next GetDefaultAudioImageInfo call build one for the
    // new file.
    sDefaultAudioImageInfo.reset();
    // The picture family shows the same file's picture for it.
    UQTUtilsPictures::SetDefaultAudioImageSpec(file);
}

// Builds the description on first use and returns null while no existing default file is set;
// nothing is stored then, so a later call tries again. The object stays owned here, and the
// pointer is good until SetDefaultAudioImageSpec replaces the file.
const CFileInfo* GetDefaultAudioImageInfo()
{
    const std::lock_guard lock(sDefaultAudioLock);
    if (!sDefaultAudioImageInfo && sDefaultAudioImageSpec.IsValid() && sDefaultAudioImageSpec.Exists()) {
        // The CFileInfo constructor would otherwise call back into this function and lock the
        // mutex this thread already holds. The flag is per thread, so other threads still come
        // here and wait for the lock.
        sProcessingDefault = true;
        try {
            sDefaultAudioImageInfo = std::make_unique<CFileInfo>(sDefaultAudioImageSpec);
        } catch (...) {
            // Cleared on failure too, or later CFileInfo objects on this thread would skip the
            // default-picture check.
            sProcessingDefault = false;
            throw;
        }
        sProcessingDefault = false;
    }
    return sDefaultAudioImageInfo.get();
}

bool CFileInfo::IsProcessingDefaultAudioImage()
{
    return sProcessingDefault;
}

// Resolves an alias first, so the comparison with the default picture and the probing both use the
// file it points to. The default picture's own description is copied rather than gathered again.
CFileInfo::CFileInfo(const TFSSpec& file) : mFSSpec(UFSSpec::ResolveAlias(file, false))
{
    SetEmpty();
    const CFileInfo* defaultInfo = nullptr;
    bool isDefault = false;
    if (!sProcessingDefault) {
        defaultInfo = GetDefaultAudioImageInfo();
        isDefault = defaultInfo != nullptr && defaultInfo->mFSSpec == mFSSpec;
    }
    if (isDefault)
        TakeOver(*defaultInfo);
    else
        GatherInfo();
}

CFileInfo::CFileInfo(const CFileInfo& other)
{
    TakeOver(other);
}

CFileInfo& CFileInfo::operator=(const CFileInfo& other)
{
    // Assigning to itself would lose the cached movie, since TakeOver resets mCachedMovie before
    // it looks at the other object's.
    if (this != &other) {
        ClearCachedQTMovie();
        TakeOver(other);
    }
    return *this;
}

CFileInfo::~CFileInfo() = default;

void CFileInfo::SetEmpty()
{
    mPreview = QImage();
    mPreviewReadFailure = TCFString();
    // One second is the starting preview time; ProbeAsMovie and GetPreview may replace it later.
    mPreviewTime = kTicksPerSecond;
    mEnablePreview = true;
    mGathered = false;
    mAudioCount = 0;
    mCurrentAudio = 0;
    mMediaInfo = {};
    mAudioInfos = {};
    mAudioPastList.clear();
    mSubtitleLanguages.clear();
    mCachedMovie.reset();
}

void CFileInfo::TakeOver(const CFileInfo& other)
{
    mFSSpec = other.mFSSpec;
    mMediaInfo = other.mMediaInfo;
    mAudioCount = other.mAudioCount;
    mAudioInfos = other.mAudioInfos;
    mAudioPastList = other.mAudioPastList;
    mSubtitleLanguages = other.mSubtitleLanguages;
    mCurrentAudio = other.mCurrentAudio;
    mGathered = other.mGathered;
    mVideoDescription = other.mVideoDescription;
    mAudioDescription = other.mAudioDescription;
    {
        // GetPreview changes these fields under the same lock, so holding the source's lock copies
        // a picture and time that belong together.
        const std::lock_guard lock(other.mPreviewLock);
        mPreview = other.mPreview;
        mPreviewReadFailure = other.mPreviewReadFailure;
        mPreviewTime = other.mPreviewTime;
        mEnablePreview = other.mEnablePreview;
    }
    // A movie is reopened rather than shared: each description owns its own.
    mCachedMovie.reset();
    if (other.mCachedMovie)
        platform::media::MediaFile::Open(mFSSpec.GetPOSIXPath(), mCachedMovie);
}

// Runs the probes once per object. Signatures are read from the head of the file, while names and
// file types decide where no signature is checked. Every path that gets past the mGathered test
// ends in FinishProbing, unless an error is thrown.
void CFileInfo::GatherInfo()
{
    if (mGathered)
        return;
    mGathered = true;
    const std::string lowerName = LowerName(mFSSpec);
    const bool graphicsExtension = HasExtension(lowerName, kGraphicsExtensions);
    const bool exists = mFSSpec.Exists() && !mFSSpec.IsFolder();
    const int64_t dataLength = exists ? UFSSpec::GetLength(mFSSpec, false) : 0;
    std::array<uint8_t, kHeadBytes> head{};
    bool haveHead = false;
    if (exists && dataLength >= kHeadBytes) {
        CBigFile file(mFSSpec, false);
        file.Open(kFileReadPermission);
        file.Read(head.data(), kHeadBytes, 0);
        file.Close();
        haveHead = true;
    }
    // An unread head stays zeros: its words are 0 and match no signature.
    platform::BigEndianReader words(head);
    const uint32_t word0 = words.U32();
    const uint32_t word1 = words.U32();
    const uint32_t word2 = words.U32();
    // A movie atom starts with a 4-byte size and then its type, so the type is the second word: 00
    // 00 00 20 followed by "ftyp" matches.
    const bool quickTimeContainer =
        haveHead && std::find(std::begin(kMovieAtoms), std::end(kMovieAtoms), word1) != std::end(kMovieAtoms);
    // RIFF files carry their size in the second word and their kind in the third, so "RIFF", size,
    // "AVI " is an AVI file and "WAVE" in the third word is a sound file.
    const bool aviFile = haveHead && word0 == kRIFF && word2 == kAVI;
    const bool movieContainer = quickTimeContainer || aviFile;
    uint32_t creator = 0;
    uint32_t type = 0;
    if (exists)
        UFSSpec::GetCreatorAndType(mFSSpec, creator, type);

    // Set by the first probe that accepts the file; the later format probes are then skipped, so
    // their order decides between formats that could both match.
    bool recognised = false;
    // Video CD tracks: on a disc's volume, or wherever a RIFF CDXA file is found.
    if (exists && !quickTimeContainer &&
        (UHFS::IsISOFileSystem(mFSSpec.GetVolume()) || CMediaReader::IsVCDFile(mFSSpec)))
        recognised = GetInfoFromVCDFile();
    // Movie and AVI containers pass over the sound probes and go to the movie reader below.
    if (!recognised && exists && !movieContainer) {
        if (word0 == kFORM && (word2 == kAIFF || word2 == kAIFC))
            recognised = GetInfoFromAIFFFile();
        if (!recognised &&
            (EndsWith(lowerName, ".sd2") || EndsWith(lowerName, ".sd2f") || type == kSD2FileType))
            recognised = GetInfoFromSD2File();
        if (!recognised && word0 == kRIFF && word2 == kWAVE)
            recognised = GetInfoFromWaveFile();
    }
    if (!recognised && exists) {
        bool tryMovie = movieContainer;
        if (!movieContainer) {
            if (EndsWith(lowerName, ".ac3") || type == kAC3FileType)
                recognised = GetInfoFromAC3File();
            if (!recognised && HasExtension(lowerName, kFlacExtensions))
                recognised = GetInfoFromFlacFile();
            if (!recognised && HasExtension(lowerName, kOggExtensions))
                recognised = GetInfoFromOggVorbisFile();
            if (!recognised && graphicsExtension)
                recognised = GetInfoFromGraphicsFile();
            if (!recognised) {
                // The MPEG probe does not depend on a name and comes last of the format probes. An
                // empty file is not offered to it, and whatever it turns down goes to the movie
                // reader.
                recognised = dataLength > 0 && GetInfoFromMPEGFile();
                tryMovie = !recognised;
            }
        }
        // A Layer III stream must also be a playable MP3 file; otherwise the movie reader may know it.
        if (recognised &&
            (mMediaInfo.mMediaFormat == kMediaMPEG1Audio || mMediaInfo.mMediaFormat == kMediaMPEG2Audio) &&
            mMediaInfo.mAudio.mLayer == 3 && !MP3FileIsValid()) {
            mMediaInfo.mHasAudio = 0;
            tryMovie = true;
        }
        if (tryMovie) {
            // ProbeAsMovie can fail after GetInfoFromMovie has worked on mMediaInfo, so a
            // recognised file gets its earlier result back. The copy is taken after mHasAudio was
            // cleared above, so a Layer III stream that neither check accepts stays without audio.
            const FileMediaInfo kept = mMediaInfo;
            if (!ProbeAsMovie(aviFile) && recognised)
                mMediaInfo = kept;
        }
    }
    FinishProbing();
}

// Returns false when the file is no usable movie, leaving the caller to restore mMediaInfo; a read
// error is thrown instead. On success it overrides the format and MPEG flags that an earlier probe
// may have set.
bool CFileInfo::ProbeAsMovie(bool aviFile)
{
    platform::media::MovieDescription movie;
    const int32_t probed = platform::media::ProbeMovie(mFSSpec.GetPOSIXPath(), movie);
    // A movie whose bytes could not be read is no file of an unknown kind.
    if (probed == kErrIO)
        ThrowMovieFailure(probed, mFSSpec.GetPOSIXPath());
    if (probed != kNoErr || !GetInfoFromMovie(movie))
        return false;
    mMediaInfo.mIsMovie = 1;
    mMediaInfo.mIsMPEG = 0;
    mMediaInfo.mMediaFormat = aviFile ? kMediaAVI : kMediaMovie;
    // The default preview of a movie is taken from its start, in place of the one second that
    // SetEmpty chose.
    mPreviewTime = 0;
    // The limit lies one tick under a tenth of a second: a single frame of 3003 ticks becomes a
    // picture, while 9000 ticks stay a movie. Clearing mIsMovie also makes MakePreview read the
    // file as an image.
    if (mMediaInfo.mHasVideo && !mMediaInfo.mHasAudio && mMediaInfo.mDuration <= kLongestStill) {
        mMediaInfo.mIsMovie = 0;
        mMediaInfo.mHasVideo = 0;
        mMediaInfo.mHasPicture = 1;
    }
    return true;
}

// The order matters: browser settings may set the aspect from a stored choice, and the HD rule
// after them overrides it for the listed sizes.
void CFileInfo::FinishProbing()
{
    CMediaBrowserFileInfo browserInfo;
    if (browserInfo.LoadTrustedFromXMLFile(mFSSpec))
        UpdateSettingsFromMediaBrowserFileInfo(browserInfo);
    FileVideoInfo& video = mMediaInfo.mVideo;
    const bool hdSize = std::any_of(kHDSizes.begin(), kHDSizes.end(), [&](const auto& size) {
        return size.first == video.mWidth && size.second == video.mHeight;
    });
    if (hdSize) {
        video.mDisplayAspect = kWideScreen;
        // This is the stored shape divided by the displayed one: 1440 x 1080 gives 1.333 / 1.778 =
        // 0.75, and 1280 x 720 gives 1.
        video.mPelAspectRatio = (double(video.mWidth) / video.mHeight) / kWideScreen;
    }
    // Some probes may fill in just mAudio; it is then entered as track 0, so that the track list
    // and the current track agree.
    if (mMediaInfo.mHasAudio && mAudioCount == 0) {
        mAudioCount = 1;
        mAudioInfos[0] = mMediaInfo.mAudio;
        mCurrentAudio = 0;
    }
    mMediaInfo.mIsTivo = IsTivoFile(mFSSpec) ? 1 : 0;
}

// Overlays stored values on what the probe found. Video and audio fields are touched only if the
// probe found that kind of stream, so the stored information cannot add one.
void CFileInfo::UpdateSettingsFromMediaBrowserFileInfo(const CMediaBrowserFileInfo& info)
{
    mMediaInfo.mFileSize = info.size;
    mMediaInfo.mDuration = info.duration;
    FileVideoInfo& video = mMediaInfo.mVideo;
    if (mMediaInfo.mHasVideo) {
        video.mDuration = info.duration;
        video.mDisplayAspect =
            info.aspectRatio == CMediaBrowserFileInfo::kAspect16x9 ? kWideScreen : 4.0 / 3.0;
        // A height of 0 would divide by zero. With 720 x 480 shown at 16:9 the result is 1.5 /
        // 1.778 = 0.84.
        if (video.mHeight > 0)
            video.mPelAspectRatio = (double(video.mWidth) / video.mHeight) / video.mDisplayAspect;
    }
    if (!mMediaInfo.mHasAudio)
        return;
    mMediaInfo.mAudio.mDuration = info.duration;
    // Bounded by the codes given, the tracks known and the array size; the clamp also keeps a
    // negative count from turning into a huge size_t.
    const size_t languages =
        std::min(info.audioLanguageCodes.size(), size_t(std::clamp(mAudioCount, 0, kMaxAudioStreams)));
    for (size_t i = 0; i < languages; ++i)
        mAudioInfos[i].mLanguage = info.audioLanguageCodes[i];
    if (info.audioStreams.empty())
        return;
    // Full stream entries replace the whole track record, including a language set just above.
    for (size_t i = 0; i < info.audioStreams.size() && i < size_t(kMaxAudioStreams); ++i)
        mAudioInfos[i] = info.audioStreams[i].ToFileAudioInfo();
    // When the stored list differs in length from the probed one, the count follows the list,
    // capped at the array size, and its first stream becomes the audio shown.
    if (int32_t(info.audioStreams.size()) != mAudioCount) {
        mAudioCount = int32_t(std::min<size_t>(info.audioStreams.size(), size_t(kMaxAudioStreams)));
        mMediaInfo.mAudio = mAudioInfos[0];
    }
}

bool CFileInfo::IsDivX() const
{
    if (mMediaInfo.mMediaFormat != kMediaAVI)
        return false;
    // Lowers the codec's four characters one at a time from the top byte, so "DIVX", "DivX" and
    // "divx" compare equal; digits, as in "DX50", are unchanged.
    uint32_t lower = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        lower = lower << 8 | uint32_t(std::tolower(int((mMediaInfo.mVideo.mCodec >> shift) & 0xFF)));
    return lower == platform::FourCharCode("divx") || lower == platform::FourCharCode("dx50") ||
           lower == platform::FourCharCode("xvid");
}

bool CFileInfo::IsMPEG4TS(uint32_t* codec) const
{
    const bool transport = mMediaInfo.mMediaFormat == kMediaMPEG2Transport;
    // For a transport stream the codec is reported even when the answer is false, so a caller can
    // tell which other codec it carries; for other formats it is 0.
    if (codec)
        *codec = transport ? mMediaInfo.mVideo.mCodec : 0;
    return transport &&
           (mMediaInfo.mVideo.mCodec == kCodecMPEG4Visual || mMediaInfo.mVideo.mCodec == kCodecH264);
}

int64_t CFileInfo::GetPreviewTime() const
{
    const std::lock_guard lock(mPreviewLock);
    // PreviewTimeWithin takes no lock itself, because GetPreview calls it with mPreviewLock
    // already held.
    return PreviewTimeWithin();
}

int64_t CFileInfo::PreviewTimeWithin() const
{
    // A second in shows a movie past its opening black, but a movie of a second or less has no picture
    // there: its middle is shown instead.
    const int64_t duration = mMediaInfo.mDuration;
    // With a preview time of 90000 and a duration of 60000 ticks the answer is 30000. A duration
    // of 0 gives no bound, so the time is returned as it is.
    return duration > 0 && mPreviewTime >= duration ? duration / 2 : mPreviewTime;
}

// Asks the file system on each call, so a description turns invalid when its file disappears; one
// without a positive duration is invalid as well.
bool CFileInfo::IsValid() const
{
    return mFSSpec.IsValid() && mFSSpec.Exists() && mMediaInfo.mDuration > 0;
}

// Splits the duration into clock fields, with a negative one counted as 0 and the hours capped at
// 255 to fit the byte. A frame rate under one per second, including an unset 0, is replaced by 30.
HMSF CFileInfo::GetDurationHMSF() const
{
    const int64_t d = std::max<int64_t>(mMediaInfo.mDuration, 0);
    const int32_t rate =
        mMediaInfo.mVideo.mFrameRate < kFixedOne ? kDefaultFrameRate : mMediaInfo.mVideo.mFrameRate;
    HMSF hmsf;
    hmsf.hours = uint8_t(std::min<int64_t>(d / kTicksPerHour, 255));
    int64_t rest = d % kTicksPerHour;
    hmsf.minutes = uint8_t(rest / kTicksPerMinute);
    rest %= kTicksPerMinute;
    hmsf.seconds = uint8_t(rest / kTicksPerSecond);
    rest %= kTicksPerSecond;
    // The rate is a fixed-point number, and multiplying before dividing keeps its fraction. At 25
    // frames per second, 135000 ticks are 1 second and 45000 ticks left over: 45000 x 25 / 90000 =
    // 12.5, cut to frame 12.
    hmsf.frames = uint8_t(rest * rate / kFixedOne / kTicksPerSecond);
    return hmsf;
}

// Pass null to get just the count. Otherwise `out` needs room for that count, at most
// kMaxAudioStreams. With no track list the answer is still 1, and the entry is mAudio as it
// stands.
int32_t CFileInfo::GetAudioInfos(FileAudioInfo* out) const
{
    if (mAudioCount <= 0) {
        if (out)
            out[0] = mMediaInfo.mAudio;
        return 1;
    }
    const int32_t count = std::min(mAudioCount, kMaxAudioStreams);
    if (out)
        std::copy_n(mAudioInfos.begin(), count, out);
    return count;
}

bool CFileInfo::SetCurrentAudioInfo(int32_t index)
{
    // Without a track list there is nothing to choose, so any index is accepted and mAudio stays
    // as it is.
    if (mAudioCount <= 0)
        return true;
    if (index < 0 || index >= std::min(mAudioCount, kMaxAudioStreams))
        return false;
    mMediaInfo.mAudio = mAudioInfos[size_t(index)];
    mCurrentAudio = index;
    // What the file's rows and sheets show is the track chosen, not the one the probe found first.
    UpdateAudioFormatDescription();
    return true;
}

void CFileInfo::SetEnablePreview(bool enable)
{
    const std::lock_guard lock(mPreviewLock);
    mEnablePreview = enable;
}

// Returns the kept picture or makes one for `time`, holding the lock throughout, so a second
// caller waits for the result instead of decoding too. If making it fails, the previous picture,
// possibly null, is returned.
QImage CFileInfo::GetPreview(int64_t time)
{
    const std::lock_guard lock(mPreviewLock);
    if (!mMediaInfo.mHasPicture && !mMediaInfo.mHasVideo)
        return mPreview;
    // The movie's end is past its last picture.
    const int64_t duration = mMediaInfo.mDuration;
    // A time outside the movie means the default one. Since a successful preview stores its time,
    // asking for -1 after a preview at 450000 uses 450000 again and returns the kept picture.
    if (time < 0 || time > duration || (duration > 0 && time == duration))
        time = PreviewTimeWithin();
    if (mEnablePreview && (mPreview.isNull() || time != mPreviewTime)) {
        QImage picture;
        const int32_t made = MakePreview(time, picture);
        if (made == kNoErr) {
            mPreview = picture;
            mPreviewTime = time;
        } else if (made == kErrIO) {
            // Only a read error leaves a text for GetPreviewReadFailure; other failures leave the
            // stored text alone.
            mPreviewReadFailure = TakeMovieReadFailure(mFSSpec.GetPOSIXPath()).value_or(TCFString());
        }
    }
    return mPreview;
}

TCFString CFileInfo::GetPreviewReadFailure() const
{
    const std::lock_guard lock(mPreviewLock);
    return mPreviewReadFailure;
}

// Leaves the members untouched, so GetPreview decides what to keep. Both ways fit the picture into
// kThumbnailBox; the movie reader takes its time in seconds, so ticks are divided by
// kTicksPerSecond.
int32_t CFileInfo::MakePreview(int64_t time, QImage& picture) const
{
    const std::string path = mFSSpec.GetPOSIXPath();
    if (mMediaInfo.mHasPicture && !mMediaInfo.mIsMovie) {
        // Turned as its orientation tag says, as the slides the encoder makes of it are: a camera held
        // upright stores the picture sideways.
        QImageReader reader(QString::fromStdString(path));
        reader.setAutoTransform(true);
        if (!reader.read(&picture))
            return kErrBadFileFormat;
        picture =
            picture.scaled(platform::media::kThumbnailBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return kNoErr;
    }
    return platform::media::MovieThumbnail(path, double(time) / kTicksPerSecond,
                                           platform::media::kThumbnailBox, picture);
}

void CFileInfo::SetCachedQTMovie(std::unique_ptr<platform::media::MediaFile> movie)
{
    // The movie is passed by value, so when the description is invalid it is destroyed on return
    // and the one already cached stays.
    if (!IsValid())
        return;
    mCachedMovie = std::move(movie);
}

void CFileInfo::ClearCachedQTMovie()
{
    // Does nothing while the description is invalid; the movie then stays until TakeOver replaces
    // the contents or the object is destroyed.
    if (IsValid())
        mCachedMovie.reset();
}

// Probes the file afresh instead of using the gathered results. For an invalid description both
// outputs are left unwritten, so callers should go by the return value first.
bool CFileInfo::CanOpenWithQuickTime(uint8_t* asGraphic, uint8_t* asMovie) const
{
    if (!IsValid())
        return false;
    const std::string path = mFSSpec.GetPOSIXPath();
    platform::media::PictureDescription picture;
    const bool graphic = platform::media::ProbePicture(path, picture) == kNoErr;
    platform::media::MovieDescription movie;
    // The movie reader is asked only if the picture probe refused the file, so the two outputs are
    // never both 1.
    const bool isMovie = !graphic && platform::media::ProbeMovie(path, movie) == kNoErr;
    if (asGraphic)
        *asGraphic = graphic ? 1 : 0;
    if (asMovie)
        *asMovie = isMovie ? 1 : 0;
    return graphic || isMovie;
}
