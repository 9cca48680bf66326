/*
 * Runs the copy front end on a small generated disc: opening it, adding titles to a compilation,
 * copying one title to a file, and fetching a chapter's picture. ffmpeg and ffprobe judge the
 * written video, so the engine is not measured by its own reading. A disc handle from OpenDVDPath
 * is needed before a title can be cached, while CopyTitle takes plain paths and GetTitleBitmap
 * takes the record that ReadDvdDisc fills. The picture decoder is shared state outside the front
 * end, so the test that sets one puts the earlier one back.
 */
#include "dvdcopy/CDvdTranscode.h"

#include "dvdengine/compiler/CompilerRecords.h"
#include "dvdengine/remux/RemuxResults.h"
#include "platform/media/PictureDecoder.h"

#include "CopyDiscs.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// A copy of a disc's VIDEO_TS files under other names, in a folder of its own.
void CopyRenamed(const fs::path& videoTs, const fs::path& to,
                 const std::function<std::string(std::string)>& rename)
{
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(videoTs)) {
        const std::string name = rename(entry.path().filename().string());
        // An empty new name leaves the file out of the copy.
        if (!name.empty())
            fs::copy_file(entry.path(), to / name);
    }
}

// Opens the folder and closes it again, returning what OpenDVDPath answered. `mainTitles` is
// written only on success, and a failed open has to leave the handle null, so there is nothing to
// close then.
HRESULT Open(const fs::path& folder, int32_t* mainTitles = nullptr)
{
    CDvdTranscode front;
    DvdHandle* dvd = nullptr;
    const HRESULT result = front.OpenDVDPath(folder.wstring().c_str(), &dvd);
    if (result == S_OK) {
        // GetMainTitles is given no capacity, so the array has the full kMaxMainTitles entries.
        int32_t titles[kMaxMainTitles] = {};
        int32_t count = 0;
        EXPECT_EQ(front.GetMainTitles(dvd, &count, titles), S_OK);
        if (mainTitles != nullptr)
            *mainTitles = count;
        EXPECT_EQ(front.CloseDVD(dvd), S_OK);
    } else {
        EXPECT_EQ(dvd, nullptr);
    }
    return result;
}

const fs::path& TwoChapters()
{
    return TestDisc(TwoShortTitles());
}

// Hands back what it was given, and a picture of 2 × 2.
class Collecting : public platform::media::IPictureDecoder {
public:
    int32_t DecodeFirstPicture(std::span<const uint8_t> video,
                               platform::media::DecodedPicture& picture) override
    {
        // The bytes are copied because a span does not own them. Each call replaces those of the
        // call before.
        given.assign(video.begin(), video.end());
        picture.width = 2;
        picture.height = 2;
        // One value for each pixel of the 2 × 2 picture.
        picture.pixels.assign(4, 0xFF000000u);
        return 0;
    }
    std::vector<uint8_t> given;
};

// The picture types an outside decoder finds in video elementary bytes.
std::string PictureTypes(const std::vector<uint8_t>& video)
{
    TempFolder temp;
    WriteBytes(temp / "video.m2v", video);
    // The bytes are a bare video stream without a container, so the format is named outright. Only
    // the first picture's type is kept, with its line end, hence "I\n" in the comparisons.
    return ShellOutput("ffprobe -v error -f mpegvideo -show_entries frame=pict_type -of default=nw=1:nk=1 " +
                       Quoted((temp / "video.m2v").string()) + " | head -1");
}

}  // namespace

TEST(FrontEnd, OpenDVDPathFindsTheContentAtEitherLevel)
{
    const fs::path& disc = TwoChapters();
    TempFolder temp;
    int32_t mains = 0;
    EXPECT_EQ(Open(disc, &mains), S_OK);
    EXPECT_GE(mains, 1);
    EXPECT_EQ(Open(disc / "VIDEO_TS/"), S_OK);

    // Names in lower case are names all the same.
    CopyRenamed(disc / "VIDEO_TS", temp / "lower", [](std::string name) {
        // The lambda takes an unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return name;
    });
    EXPECT_EQ(Open(temp / "lower"), S_OK);

    // An information file must be named V*.IFO.
    CopyRenamed(disc / "VIDEO_TS", temp / "other", [](const std::string& name) {
        // Only the information file is copied, with its content unchanged, so the refusal below
        // comes from its name or from the files left out.
        return name == "VIDEO_TS.IFO" ? std::string("A.IFO") : std::string();
    });
    EXPECT_EQ(Open(temp / "other"), kCopyNotDvd);
    fs::create_directories(temp / "empty");
    EXPECT_EQ(Open(temp / "empty"), kCopyNotDvd);
    // A source is never created.
    EXPECT_EQ(Open(temp / "missing"), kCopyNotDvd);
    EXPECT_FALSE(fs::exists(temp / "missing"));

    CDvdTranscode front;
    EXPECT_EQ(front.OpenDVDPath(L"/", nullptr), E_POINTER);
    EXPECT_EQ(front.AddCompilationVideo(nullptr, L"x", 0, 0, 0), E_NOTIMPL);
}

TEST(FrontEnd, CompilationTitlesTakeTheChosenStreamsAndAngles)
{
    const fs::path& disc = TwoChapters();
    CDvdTranscode front;
    CDvdCheck checker;
    DvdCheckDisc record;
    ASSERT_EQ(checker.ReadDvdDisc(&record, disc.wstring().c_str()), S_OK);
    DvdHandle* dvd = nullptr;
    ASSERT_EQ(front.OpenDVDPath(disc.wstring().c_str(), &dvd), S_OK);
    void* compilation = nullptr;
    ASSERT_EQ(front.BeginCompilation(&compilation), S_OK);
    // One chosen audio stream takes five integers: the count passed with this array is 1, not 5.
    // The fourth packs the language "en" into two bytes, 0x656E.
    const std::vector<int32_t> english = {0, 0x80, 1, ('e' << 8) | 'n', 0};
    struct Case {
        uint32_t angles;
        const std::vector<int32_t>* audio;
        uint16_t angleMask;
        uint8_t audioMask;
    };
    // No choice means everything: nine angle bits and eight audio bits are set. In the second case
    // 3 is binary 11, the first two angles, and the English choice leaves only the lowest audio
    // bit.
    const Case cases[] = {{0, nullptr, 0x1FF, 0xFF}, {3, &english, 3, 0x01}};
    for (const Case& c : cases) {
        void* cached = nullptr;
        // Each case caches the title afresh, so the masks set by the one before cannot carry over.
        ASSERT_EQ(front.CacheDVDTitle(dvd, 1, nullptr, 0, 0, &cached), S_OK);
        int32_t kind = 0;
        EXPECT_EQ(front.CacheGetType(cached, &kind), S_OK);
        ASSERT_EQ(front.AddCompilationTitle(compilation, cached, &record, c.angles,
                                            c.audio != nullptr ? c.audio->data() : nullptr,
                                            c.audio != nullptr ? 1 : 0, nullptr, 0, 0, 0),
                  S_OK);
        // The masks are read through the caller's own pointer: adding the title to the compilation
        // writes them into the cached title itself.
        const auto* title = static_cast<const CCachedTitle*>(cached);
        EXPECT_EQ(title->angleMask, c.angleMask);
        EXPECT_EQ(title->audioMask, c.audioMask);
        EXPECT_EQ(title->subpictureMask, 0xFFFFFFFFu);
        // The title is deleted while the compilation is still open; its masks must be read before
        // this.
        EXPECT_EQ(front.DeleteCachedTitle(cached), S_OK);
    }
    EXPECT_EQ(front.CacheDVDTitle(dvd, 0, nullptr, 0, 0, nullptr), E_POINTER);
    EXPECT_EQ(front.CancelCompilation(compilation), S_OK);
    EXPECT_EQ(front.CloseDVD(dvd), S_OK);
    checker.RemoveStruct(&record);
}

TEST(FrontEnd, CopyTitleWritesOneFinishedFile)
{
    const fs::path& disc = TwoChapters();
    TempFolder temp;
    CDvdTranscode front;
    const fs::path copy = temp / "title.vob";
    ASSERT_EQ(front.CopyTitle(disc.wstring().c_str(), copy.wstring().c_str(), 0, 0), S_OK);
    // Error output is joined to the normal output, so an empty string means that ffmpeg decoded
    // the whole video without a complaint.
    EXPECT_EQ(ShellOutput("ffmpeg -v error -xerror -i " + Quoted(copy.string()) + " -map 0:v -f null - 2>&1"),
              "");
    const std::string frames = "ffprobe -v error -count_frames -select_streams v -show_entries "
                               "stream=nb_read_frames -of default=nw=1:nk=1 ";
    // Six seconds of 25 frames.
    EXPECT_EQ(ShellOutput(frames + Quoted(copy.string())), "150\n");

    const fs::path half = temp / "half.vob";
    const auto sectors = static_cast<int>(fs::file_size(copy) / 2048);
    // The last argument is the target in sectors. With a full copy of 1,000 sectors it would be
    // 750, and the check below allows up to 800.
    ASSERT_EQ(front.CopyTitle(disc.wstring().c_str(), half.wstring().c_str(), 1, sectors * 3 / 4), S_OK);
    EXPECT_LE(fs::file_size(half), fs::file_size(copy) * 8 / 10);
    // The same 150 frames as in the full copy: shrinking makes pictures smaller but drops none.
    EXPECT_EQ(ShellOutput(frames + Quoted(half.string())), "150\n");
    // Only the finished file is left.
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(temp.Path().string())), "half.vob\ntitle.vob\n");

    // Failures leave nothing behind, and no success is reported for nothing.
    EXPECT_EQ(front.CopyTitle((temp / "nowhere").wstring().c_str(), (temp / "a.vob").wstring().c_str(), 0, 0),
              kCopyNotDvd);
    // The parent folder `no` does not exist, and this gives a write error, not the code for a
    // source that is no DVD.
    EXPECT_EQ(front.CopyTitle(disc.wstring().c_str(), (temp / "no/folder.vob").wstring().c_str(), 0, 0),
              kCopyWriteFailed);
    EXPECT_EQ(front.CopyTitle(disc.wstring().c_str(), (temp / "a.vob").wstring().c_str(), 9, 0),
              E_INVALIDARG);
    // A target inside the source's own VIDEO_TS is refused, so the disc that is being read is not
    // written to.
    EXPECT_EQ(front.CopyTitle(disc.wstring().c_str(), (disc / "VIDEO_TS" / "x.vob").wstring().c_str(), 0, 0),
              kCopySameFolder);
    // `ls -A` shows hidden names too, so a temporary file left by a failed copy would appear here.
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(temp.Path().string())), "half.vob\ntitle.vob\n");
}

// The title is written aside under a name nobody could plant: links at the names writers have used
// beside the target are never followed, and ffprobe counts every frame of the finished copy.
TEST(FrontEnd, CopyTitleNeverWritesThroughAPlantedLink)
{
    const fs::path& disc = TwoChapters();
    TempFolder temp;
    // The links must be in place before the copy starts, and the object then tells whether they
    // were touched.
    const PlantedLinks planted(temp.Path(), "title.vob");
    CDvdTranscode front;
    const fs::path copy = temp / "title.vob";
    ASSERT_EQ(front.CopyTitle(disc.wstring().c_str(), copy.wstring().c_str(), 0, 0), S_OK);
    EXPECT_TRUE(planted.Untouched());
    // One name more than was planted: the finished title. A leftover working file would make it
    // two.
    EXPECT_EQ(SortedNames(temp.Path()).size(), planted.Names().size() + 1);
    EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                          "stream=nb_read_frames -of default=nw=1:nk=1 " +
                          Quoted(copy.string())),
              "150\n");
}

TEST(FrontEnd, TitleBitmapDecodesTheChaptersFirstIntraPicture)
{
    TempFolder temp;
    CDvdTranscode front;
    CDvdCheck checker;
    DvdCheckDisc record;
    ASSERT_EQ(checker.ReadDvdDisc(&record, TwoChapters().wstring().c_str()), S_OK);
    // The record counts titles from 0, while GetTitleBitmap counts them from 1. The second chapter
    // is needed further down.
    ASSERT_GE(record.titles.at(0).chapters.size(), 2u);

    platform::media::DecodedPicture picture;
    // With no decoder set the call reports that none is available. Without a picture to fill, as
    // in the next call, it succeeds even so.
    EXPECT_EQ(front.GetTitleBitmap(&record, 1, 0, 0, &picture),
              platform::media::kErrPictureDecoderNotAvailable);
    EXPECT_EQ(front.GetTitleBitmap(&record, 1, 0, 0, nullptr), S_OK);

    Collecting decoder;
    // The call returns the decoder that was set before, which is kept for the end of the test.
    platform::media::IPictureDecoder* before = platform::media::SetPictureDecoder(&decoder);
    EXPECT_EQ(front.GetTitleBitmap(&record, 1, 0, 0, &picture), S_OK);
    EXPECT_EQ(picture.width, 2);
    // A copy is needed, as the next call overwrites `given`.
    const std::vector<uint8_t> first = decoder.given;
    ASSERT_GE(first.size(), 4u);
    // 00 00 01 B3 is the start code of an MPEG sequence header, which carries the picture size a
    // decoder needs before the first picture.
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0xB3}));
    EXPECT_EQ(PictureTypes(first), "I\n");

    // The low 16 bits hold the title and the high 16 bits the chapter: title 1, chapter 2 is
    // 0x20001.
    EXPECT_EQ(front.GetTitleBitmap(&record, 1 | (2 << 16), 0, 0, &picture), S_OK);
    EXPECT_EQ(PictureTypes(decoder.given), "I\n");
    // Different bytes show that the chapter number was really used and the first picture not
    // simply given again.
    EXPECT_NE(decoder.given, first);

    // Titles, chapters and cells that the disc does not have.
    EXPECT_EQ(front.GetTitleBitmap(&record, 9, 0, 0, &picture), E_INVALIDARG);
    EXPECT_EQ(front.GetTitleBitmap(&record, 1 | (40 << 16), 0, 0, &picture), E_INVALIDARG);
    // With 0x1000 added, the high half names a cell instead of a chapter.
    EXPECT_EQ(front.GetTitleBitmap(&record, 1 | ((0x1000 + 1 + 200) << 16), 0, 0, &picture), E_INVALIDARG);
    EXPECT_EQ(front.GetTitleBitmap(nullptr, 1, 0, 0, &picture), E_POINTER);
    // `decoder` is a local object, so the shared pointer must not go on pointing at it after the
    // test.
    platform::media::SetPictureDecoder(before);
    checker.RemoveStruct(&record);
}

TEST(FrontEnd, InertPartsAnswerAsTheySay)
{
    TComPtr<IStream> stream(new CTovaskStream());
    // Starts at 7 so that the 0 found afterwards must have been written by the call.
    ULONG written = 7;
    EXPECT_EQ(stream->Write("x", 1, &written), kCopyOnTheFlyWrite);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(stream->Commit(0), S_OK);
    ULONG read = 7;
    char byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1, &read), E_NOTIMPL);
    void* same = nullptr;
    EXPECT_EQ(stream->QueryInterface(IID_IStream, &same), S_OK);
    // A successful QueryInterface adds a reference, which is given back here; the refused one
    // below adds none.
    static_cast<IStream*>(same)->Release();
    EXPECT_EQ(stream->QueryInterface(IID_IStorage, &same), E_NOINTERFACE);

    // The moments are given, so that a busy machine's time between the calls changes nothing.
    const StepTimer start = std::chrono::steady_clock::now();
    StepTimer timer = start;
    // An empty label gives the standard words, and a block count of 0 leaves out the speed.
    EXPECT_EQ(PrintTimeDiff(timer, "", 0, start + std::chrono::seconds(4)),
              CString("Time for last step 4 s"));
    EXPECT_EQ(timer, start + std::chrono::seconds(4));
    // The time runs from the moment of the last call: 6 − 4 = 2 seconds, and 100 blocks / 2 =
    // 50.00.
    EXPECT_EQ(PrintTimeDiff(timer, "Copy ", 100, start + std::chrono::seconds(6)),
              CString("Copy 2 s  Speed: 50.00  Blocks/sec"));
    // Under a second counts as one.
    EXPECT_EQ(PrintTimeDiff(timer, "Copy ", 100, start + std::chrono::milliseconds(6400)),
              CString("Copy 0 s  Speed: 100.00  Blocks/sec"));
    // Without a moment it is the clock's: the timer moves on to it.
    timer = start;
    // The text depends on the machine's speed, so only the timer is checked.
    PrintTimeDiff(timer, "", 0);
    EXPECT_GT(timer, start);
}
