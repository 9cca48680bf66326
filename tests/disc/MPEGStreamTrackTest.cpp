// An MPEG track whose movie is made while the disc is written: its sectors must be those of the same
// movie read from a file, and a stream read once cannot be written again.
#include "disc/CDataMPEG.h"
#include "media/convert/VirtualFileContents.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The movie as the encoder's stream hands it over: opened, read front to back, closed.
class FileStream : public VirtualFileContents {
public:
    // The counter belongs to the test, since the stream itself is moved into the track and can't
    // be asked afterwards.
    explicit FileStream(const fs::path& file, int* closes) : fPath(file), fCloses(closes) {}
    void Open() override { fIn.open(fPath, std::ios::binary); }
    void Read(void* buffer, int64_t length) override
    {
        // A short read sets the stream's fail state: with 100 bytes left, a request for 200 throws
        // instead of passing on a half-filled buffer. There is no seek, so bytes come only in file
        // order.
        if (!fIn.read(static_cast<char*>(buffer), std::streamsize(length)))
            throw LException(kErrEndOfFile);
    }
    void Close() override
    {
        fIn.close();
        ++*fCloses;
    }

private:
    fs::path fPath;
    std::ifstream fIn;
    int* fCloses = nullptr;
};

std::vector<uint8_t> AllSectors(CDataMPEG& track)
{
    // Sector s lands at s times the sector size. Reading one sector at a time in rising order is
    // what a stream that can't go back requires.
    std::vector<uint8_t> bytes(size_t(track.GetNumSectors()) * CDataMPEG::kFormTwoSectorSize);
    for (int64_t s = 0; s < track.GetNumSectors(); ++s)
        track.ReadPayloads(bytes.data() + s * CDataMPEG::kFormTwoSectorSize, s, 1);
    return bytes;
}

}  // namespace

TEST(MPEGStreamTrack, AStreamGivesTheSectorsOfItsFileOnceAndClosesAtItsEnd)
{
    TempFolder folder;
    const fs::path movie = folder / "Harbour.mpg";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i "
                "sine=frequency=500:sample_rate=44100 -vf noise=alls=12:allf=t -t 2 -target pal-vcd " +
                Quoted(movie.string()));
    const TFSSpec spec = TFSSpec::FromPOSIXPath(movie.string());
    CDataMPEG fromFile;
    fromFile.UseFSSpec(&spec, nullptr);

    int closes = 0;
    CDataMPEG streamed;
    // The length is passed along because the track must know its sector count before the stream is
    // opened; the count is checked below, ahead of PrepareToWrite.
    streamed.UseVirtualFile(std::make_unique<FileStream>(movie, &closes), TCFString("Harbour"),
                            int64_t(fs::file_size(movie)), true);
    EXPECT_TRUE(streamed.IsPAL());
    TFSSpec none;
    EXPECT_FALSE(streamed.GetFSSpec(none));
    EXPECT_FALSE(streamed.RequiresFSSpec(spec)) << "no file of the user's is read";
    // Must hold before the bytes are compared, as AllSectors sizes its buffer by this count.
    ASSERT_EQ(streamed.GetNumSectors(), fromFile.GetNumSectors());
    streamed.PrepareToWrite(nullptr);
    EXPECT_EQ(AllSectors(streamed), AllSectors(fromFile));
    // Nobody has called DoneWriting here, so it was reading to the end that closed the stream.
    EXPECT_EQ(closes, 1);

    // The stream is spent: another write of it would have nothing to read.
    EXPECT_EQ(ErrorOf([&] { streamed.PrepareToWrite(nullptr); }), kErrParam);
    std::vector<uint8_t> sector(CDataMPEG::kFormTwoSectorSize);
    EXPECT_EQ(ErrorOf([&] { streamed.ReadPayloads(sector.data(), CDataMPEG::kFrontMargin, 1); }), kErrParam);
    // This track already has its movie from UseFSSpec, and giving it a stream on top ends in
    // kErrParam.
    EXPECT_EQ(ErrorOf([&] {
                  fromFile.UseVirtualFile(std::make_unique<FileStream>(movie, &closes), TCFString("x"), 1,
                                          false);
              }),
              kErrParam);
}

TEST(MPEGStreamTrack, AStreamReadOutOfOrderFailsRatherThanGivingOtherBytes)
{
    TempFolder folder;
    const fs::path movie = folder / "m.mpg";
    // Five whole sectors and 100 bytes more, so the length is no multiple of the sector size.
    // Random bytes do, as nothing here looks at the movie's contents.
    WriteBytes(movie, RandomBytes(5 * CDataMPEG::kFormTwoSectorSize + 100));
    int closes = 0;
    CDataMPEG streamed;
    streamed.UseVirtualFile(std::make_unique<FileStream>(movie, &closes), TCFString("m"),
                            int64_t(fs::file_size(movie)), false);
    std::vector<uint8_t> sector(CDataMPEG::kFormTwoSectorSize);
    // Asks for a sector two past the front margin as the very first read. Serving it would mean
    // skipping stream bytes that could not be fetched later.
    EXPECT_EQ(ErrorOf([&] { streamed.ReadPayloads(sector.data(), CDataMPEG::kFrontMargin + 2, 1); }),
              kErrParam);
    streamed.DoneWriting();
    EXPECT_EQ(closes, 0) << "never opened, never closed";
}
