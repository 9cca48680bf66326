#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/remux/VobuList.h"
#include "dvdengine/streams/CFileStream.h"

#include "../remux/RemuxFixtures.h"
#include "BuildProgress.h"

#include "support/ProcessorTime.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace dvdengine;

namespace {

// A compilation of one title made from a video file; the compilation is the caller's to cancel.
CCachedTitle& BeginVideoTitleCompilation(void*& compilation)
{
    BeginCompilation(&compilation);
    void* cached = nullptr;
    CacheVideo(kVideoKindAVI, L"movie.avi", false, &cached);
    AddTitleToCompilation(compilation, cached, 0x1FF, 0xFF, ~0u, 0, 0);
    DeleteCachedTitle(cached);
    return *static_cast<CCompiler*>(compilation)->titles[0];
}

std::vector<uint8_t> Pack(uint8_t streamId)
{
    std::vector<uint8_t> pack(2048, 0);
    pack[2] = 1;
    pack[3] = 0xBA;
    pack[16] = 1;
    pack[17] = streamId;
    pack[22] = 0;  // PES header data length
    return pack;
}

struct Learned {
    BulkAlloc nodes;
    CVOBUExt* head = nullptr;
    CVOBUExt* tail = nullptr;
    CDVDATR attributes;
    bool video = false;

    void Add(const std::vector<uint8_t>& pack)
    {
        AddMPEGPacket(pack.data(), nodes, head, tail, attributes, video);
    }
};

// A video pack starting with a sequence header of the given size, aspect and frame-rate codes.
std::vector<uint8_t> Sequence(uint32_t width, uint32_t height, uint8_t aspect, uint8_t rate, bool mpeg1)
{
    auto pack = Pack(0xE0);
    uint8_t* h = &pack[23];
    const uint8_t header[] = {0,
                              0,
                              1,
                              0xB3,
                              uint8_t(width >> 4),
                              uint8_t((width & 15) << 4 | height >> 8),
                              uint8_t(height),
                              uint8_t(aspect << 4 | rate),
                              0,
                              0,
                              0,
                              0};
    std::memcpy(h, header, sizeof header);
    const uint8_t next[] = {0, 0, 1, uint8_t(mpeg1 ? 0xB8 : 0xB5)};
    std::memcpy(h + 12, next, 4);
    return pack;
}

}  // namespace

TEST(MenuAnalysis, VideoAttributesComeFromTheFirstSequenceHeader)
{
    Learned pal;
    pal.Add(Sequence(720, 576, 2, 3, false));
    pal.Add(Sequence(352, 240, 3, 4, false));
    EXPECT_EQ(pal.attributes.resolution, 0);
    EXPECT_EQ(pal.attributes.standard, 1);
    EXPECT_EQ(pal.attributes.codingMode, 1);
    EXPECT_EQ(pal.attributes.aspect, 0);
    EXPECT_EQ(pal.attributes.displayProhibit, 3);

    // 288 lines with the NTSC frame rate: a resolution but no standard.
    Learned odd;
    odd.Add(Sequence(352, 288, 8, 4, true));
    EXPECT_EQ(odd.attributes.resolution, 3);
    EXPECT_EQ(odd.attributes.displayProhibit, 0);
}

TEST(MenuAnalysis, AudioSubpicturesAndNavigationPacks)
{
    Learned menu;
    auto ac3 = Pack(0xBD);
    ac3[23] = 0x80;
    ac3[26] = 1;  // first access unit: the frame starts at 23 + 3 + 1
    ac3[27] = 0x0B;
    ac3[28] = 0x77;
    ac3[27 + 6] = 2 << 5;  // stereo
    menu.Add(ac3);
    auto subpicture = Pack(0xBD);
    subpicture[23] = 0x22;
    menu.Add(subpicture);
    auto nav = Pack(0xBB);
    nav[48] = 9;    // PCI sector
    nav[1042] = 4;  // VOBU_EA
    menu.Add(nav);
    EXPECT_EQ(menu.attributes.audioCount, 1);
    EXPECT_EQ(menu.attributes.audio[0].channelsMinusOne, 2);
    EXPECT_EQ(menu.attributes.audio[0].quantization, 3);
    EXPECT_EQ(menu.attributes.subpictureCount, 3);
    ASSERT_TRUE(menu.head);
    EXPECT_EQ(menu.head->sector, 9u);
    EXPECT_EQ(menu.head->lastSectorOffset, 4);
    // A pack without a pack header is not looked at.
    auto stray = Pack(0xBB);
    stray[3] = 0xB9;
    menu.Add(stray);
    EXPECT_EQ(menu.head, menu.tail);
}

TEST(MenuAnalysis, PalButtonsMoveToTheTallerPicture)
{
    void* compilation = nullptr;
    BeginCompilation(&compilation);
    SetCompilationMenuButton(compilation, 10, 100, 50, 40, 1, 2, 0);
    const uint32_t palette[16] = {};
    SetCompilationMenuBitmap(compilation, nullptr, nullptr, palette, 1);
    auto* compiler = static_cast<CCompiler*>(compilation);
    IStream* patcher = nullptr;
    // No one wrote the menu file: no patcher, but the buttons are moved.
    EXPECT_TRUE(FAILED(compiler->CreateMenuPatcher(&patcher)));
    EXPECT_EQ(patcher, nullptr);
    EXPECT_EQ(compiler->buttons[0].y, 120);
    EXPECT_EQ(compiler->buttons[0].height, 48);
    CancelCompilation(compilation);
}

TEST(VideoTitle, EstimatesFromTheAviHeader)
{
    TempFolder temp;
    const fs::path avi = temp / "movie.avi";
    // An outside writer makes the header: RIFF/AVI, LIST/hdrl, avih with 40,000 us a frame, 90,000 frames.
    ShellOutput(
        "python3 -c \"import struct,sys; h=struct.pack('<14I',40000,0,0,0,90000,0,0,0,720,576,0,0,0,0); "
        "open(sys.argv[1],'wb').write(b'RIFF'+struct.pack('<I',0)+b'AVI LIST'+struct.pack('<I',0)+"
        "b'hdrlavih'+struct.pack('<I',56)+h)\" " +
        Quoted(avi.string()));
    void* cached = nullptr;
    ASSERT_EQ(CacheVideo(kVideoKindAVI, avi.wstring().c_str(), false, &cached), S_OK);
    auto* title = static_cast<CCachedTitle*>(cached);
    uint32_t size = 0, play = 0, rate = 0, aspect = 0, frame = 0;
    ASSERT_EQ(title->GetVideoInfo(size, play, rate, aspect, frame), S_OK);
    EXPECT_EQ(frame, 3600u);
    EXPECT_EQ(aspect, 36u);
    EXPECT_EQ(play, 324000000u);
    EXPECT_EQ(size, 1856250u);
    EXPECT_EQ(title->keepEnd, 324000000u);
    title->keepEnd = 90000000;
    ASSERT_EQ(title->GetVideoInfo(size, play, rate, aspect, frame), S_OK);
    EXPECT_EQ(play, 90000000u);
    title->kind = 2;
    size = 7;
    EXPECT_EQ(title->GetVideoInfo(size, play, rate, aspect, frame), E_FAIL);
    EXPECT_EQ(size, 7u);
    title->Release();

    WriteText(temp / "not.avi", "RIFF....WAVE");
    ASSERT_EQ(CacheVideo(kVideoKindAVI, (temp / "not.avi").wstring().c_str(), false, &cached), S_OK);
    title = static_cast<CCachedTitle*>(cached);
    EXPECT_EQ(title->GetVideoInfo(size, play, rate, aspect, frame), E_FAIL);
    title->Release();
}

TEST(VideoTitle, FinishingBuildsOneChainFromTheWrittenVobus)
{
    void* compilation = nullptr;
    CCachedTitle& title = BeginVideoTitleCompilation(compilation);
    auto* compiler = static_cast<CCompiler*>(compilation);
    title.frameDuration = 3600;
    title.aspectCode = 48;

    struct Record {
        uint32_t sector;
        uint8_t cell;
    };
    _TAG_VOBULIST* previous = nullptr;
    for (const Record r : {Record{0, 1}, Record{10, 1}, Record{20, 2}, Record{30, 2}}) {
        auto* record = new _TAG_VOBULIST;
        record->outputSector = r.sector;
        record->vobId = 1;
        record->cellId = r.cell;
        record->startTime = r.sector * 900;
        record->endTime = r.sector * 900 + 9000;
        if (previous) {
            previous->next = record;
            record->previous = previous;
        } else {
            compiler->reencodedVobus = record;
        }
        previous = record;
    }
    ASSERT_EQ(CompFinishVTS(compilation, 1, 1024, 0, 1088, 1118, S_OK), S_OK);
    EXPECT_EQ(title.scheduledSize, 30u);
    EXPECT_FALSE(title.compressible);
    const CVTSI* set = compiler->dvd.GetVTSI(1);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->titles.pgcs.size(), 1u);
    const CPGCI& pgc = set->titles.pgcs[0]->pgc;
    ASSERT_EQ(pgc.cells.size(), 2u);
    EXPECT_EQ(pgc.programs, 2);
    EXPECT_EQ(pgc.cells[1].chapter, 2);
    EXPECT_EQ(pgc.audioControl[0], 0x8000);
    EXPECT_EQ(set->mat.titleAttributes.standard, 1);
    EXPECT_EQ(set->mat.titleAttributes.aspect, 3);
    EXPECT_EQ(set->mat.titleAttributes.audio[0].Channels(), 2u);
    uint32_t sectors = 0;
    ASSERT_EQ(CompGetIFO(compilation, 1, nullptr, &sectors), S_OK);
    std::vector<uint8_t> ifo(size_t(sectors) * 2048);
    ASSERT_EQ(CompGetIFO(compilation, 1, ifo.data(), &sectors), S_OK);
    EXPECT_EQ(std::string(ifo.begin(), ifo.begin() + 12), "DVDVIDEO-VTS");
    CancelCompilation(compilation);
}

TEST(VideoTitle, AFailedWriteIsHandedBack)
{
    void* compilation = nullptr;
    BeginCompilation(&compilation);
    void* cached = nullptr;
    CacheVideo(kVideoKindAVI, L"movie.avi", false, &cached);
    AddTitleToCompilation(compilation, cached, 0x1FF, 0xFF, ~0u, 0, 0);
    DeleteCachedTitle(cached);
    EXPECT_EQ(CompFinishVTS(compilation, 1, 1024, 0, 1088, 1118, STG_E_MEDIUMFULL), STG_E_MEDIUMFULL);
    EXPECT_EQ(static_cast<CCompiler*>(compilation)->dvd.GetVTSI(1), nullptr);
    CancelCompilation(compilation);
}

namespace {

// The MPEG file a video file was converted into.
class FileConversion : public IVideoConversion {
public:
    explicit FileConversion(const fs::path& file) : fFile(file) {}
    IStream* Stream() override
    {
        HRESULT opened = E_FAIL;
        auto* stream = new CFileStream(fFile.wstring().c_str(), 0, &opened);
        if (opened == S_OK)
            return stream;
        stream->Release();
        return nullptr;
    }
    void Stop() override {}

private:
    fs::path fFile;
};

// Says stop from the first count told at or past `stopAt`, and keeps the work the process had done
// from its making until then.
class StopAtProgress : public QuietBuildProgress {
public:
    explicit StopAtProgress(int32_t stopAt) : fStopAt(stopAt), fMade(ProcessorTime()) {}
    bool SetCurrent(int32_t value) override
    {
        if (value < fStopAt && !fStopped)
            return true;
        if (!fStopped)
            fStopped = ProcessorTime();
        return false;
    }
    std::chrono::nanoseconds WorkBeforeStop() const { return *fStopped - fMade; }
    std::optional<std::chrono::nanoseconds> fStopped;

private:
    int32_t fStopAt;
    std::chrono::nanoseconds fMade;
};

}  // namespace

// A title made from a video file is re-quantised from its conversion's MPEG file; a stop told while
// it shrinks ends its stream, as stopped, without re-quantising the rest of the rate-control step it
// fell in, and nothing of the title comes out after the stop.
TEST(VideoTitle, AStopWhileAVideoFileTitleShrinksEndsItsStreamAtOnce)
{
    TempFolder temp;
    // Grain keeps the video from shrinking by the level alone, so that the rate control steps.
    const std::vector<uint8_t> mpeg = MakeDvdStream(temp.Path(), 40, "-b:v 8M -maxrate 9M -bufsize 1835008",
                                                    "testsrc2=size=720x576:rate=25,noise=alls=14:allf=t");
    const uint32_t sectors = uint32_t(mpeg.size() / remux::kPackSize);
    const fs::path converted = temp / "converted.mpg";
    WriteBytes(converted, mpeg);
    void* compilation = nullptr;
    CCachedTitle& title = BeginVideoTitleCompilation(compilation);
    FileConversion conversion(converted);
    title.conversion.store(&conversion);
    title.size = sectors;
    title.scheduledSize = sectors * 6 / 10;

    // Stopped half way through the source: 512 sectors a count.
    StopAtProgress progress(int32_t(sectors / 2 / 512));
    TComPtr<IStream> stream(CompGetVTSStream(compilation, &progress, 1));
    ASSERT_TRUE(stream);
    std::vector<uint8_t> buffer(64 * remux::kPackSize);
    uint64_t afterStop = 0;
    HRESULT result = S_OK;
    for (;;) {
        ULONG got = 0;
        result = stream->Read(buffer.data(), ULONG(buffer.size()), &got);
        if (progress.fStopped)
            afterStop += got;
        if (FAILED(result) || got == 0)
            break;
    }
    const auto ended = ProcessorTime();
    stream.Reset();
    title.conversion.store(nullptr);
    CancelCompilation(compilation);
    ASSERT_TRUE(progress.fStopped.has_value())
        << "the progress was never told half way: " << std::hex << result;
    EXPECT_EQ(result, E_ABORT);
    // The work after the stop, on every thread: the pictures the workers had in hand. A step that
    // was re-quantised to its end before the stop was seen would cost a good part of the work that
    // shrank the first half.
    EXPECT_LT(ended - *progress.fStopped, progress.WorkBeforeStop() / 8);
    EXPECT_EQ(afterStop, 0u);
}
