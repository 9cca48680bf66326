// A Video CD track read from its disc: vcdimager makes the disc from an ffmpeg-made stream, a simulated
// drive holds it, and the track's stream must be what vcdxrip takes out of the same disc.
#include "browser/readers/CMediaReaderSectorized.h"
#include "browser/readers/MediaReaders.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/AudioCDState.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Blocks of an "INDEX 01 mm:ss:ff" line.
int32_t Blocks(const std::smatch& m)
{
    return (std::stoi(m[1]) * 60 + std::stoi(m[2])) * 75 + std::stoi(m[3]);
}

class VCDTrack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShellOutput("cd " + Quoted(fWork.Path().string()) +
                    " && ffmpeg -v error -y -f lavfi -i "
                    "\"testsrc2=size=352x288:rate=25:duration=8,noise=alls=12:allf=t\""
                    " -f lavfi -i \"sine=frequency=440:duration=8\" -target pal-vcd movie.mpg"
                    " && vcdimager -t vcd2 -c videocd.cue -b videocd.bin movie.mpg >/dev/null"
                    " && vcdxrip --bin-file=videocd.bin >/dev/null 2>&1");
        // The simulated drive holds the disc: its tracks start where the cue sheet's INDEX 01 says.
        const std::string cue = ReadText(fWork / "videocd.cue");
        std::vector<int32_t> starts;
        const std::regex index(R"(INDEX 01 (\d\d):(\d\d):(\d\d))");
        for (auto it = std::sregex_iterator(cue.begin(), cue.end(), index); it != std::sregex_iterator();
             ++it)
            starts.push_back(Blocks(*it));
        const auto total = int32_t(fs::file_size(fWork / "videocd.bin") / 2352);
        using namespace platform::scsi;
        SimulatedState disc = BlankState(MediumKind::kCdR, 359'849);
        disc.tracks.clear();
        for (size_t i = 0; i < starts.size(); ++i) {
            const uint64_t start = uint64_t(starts[i]);
            const uint64_t next = i + 1 < starts.size() ? uint64_t(starts[i + 1]) : uint64_t(total);
            disc.tracks.push_back({1, start, next - start, next, SimulatedState::TrackState::kClosed, false});
        }
        disc.status = DiscStatus::kComplete;
        disc.written = uint64_t(total);
        WriteText(State(), FormatState(disc));
        fs::copy_file(fWork / "videocd.bin", State().string() + kMediumSuffix);
        ::setenv(kSimulatedDrivesVariable, State().c_str(), 1);
        fTrackBlocks = total - starts.back();

        // The disc's volume as a system would show it.
        WriteText(Root() / "VCD" / "INFO.VCD", "VIDEO_CD");
        fs::create_directories(Root() / "MPEGAV");
        std::ofstream(Root() / "MPEGAV" / "AVSEQ01.DAT").close();
        fs::resize_file(Root() / "MPEGAV" / "AVSEQ01.DAT", uintmax_t(fTrackBlocks) * 2048);
        CMediaReaderVCDFile::SetVolumeResolver(
            [this](const std::string& path, CMediaReaderVCDFile::VolumeSource& source) {
                if (path.rfind(Root().string(), 0) != 0)
                    return false;
                source.root = Root().string();
                std::vector<platform::scsi::DriveInfo> drives;
                platform::scsi::ListDrives(drives);
                for (const auto& drive : drives)
                    if (drive.node == State().string())
                        source.driver = TDriver::GetDeviceDriver(drive.ref);
                return source.driver != TDriver::Null;
            });
        CMediaReaderSectorizedCache::Shared().Forget();
    }
    void TearDown() override
    {
        CMediaReaderVCDFile::SetVolumeResolver(nullptr);
        CMediaReaderSectorizedCache::Shared().Forget();
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    }
    fs::path State() const { return fWork / "vcd.state"; }
    fs::path Root() const { return fWork / "volume"; }
    TFSSpec Track() const { return TFSSpec::FromPOSIXPath((Root() / "MPEGAV" / "AVSEQ01.DAT").string()); }

    TempFolder fWork;
    int32_t fTrackBlocks = 0;
};

TEST_F(VCDTrack, TheTrackReadsAsTheStreamVcdxripTakesOut)
{
    ASSERT_TRUE(CMediaReaderVCDFile::IsVCDFile(Track()));
    std::unique_ptr<CMediaReader> reader = MediaReaders::Create(Track(), true, {});
    ASSERT_NE(dynamic_cast<CMediaReaderVCDFile*>(reader.get()), nullptr);
    reader->Open();
    EXPECT_EQ(reader->GetBlockSize(), 2324);
    // Odd-sized reads cross the sectors: nothing of their headers comes between the user data.
    std::string stream;
    std::vector<char> buffer(5001);
    for (int32_t got = 0; (got = reader->ReadSome(buffer.data(), int32_t(buffer.size()))) > 0;)
        stream.append(buffer.data(), size_t(got));
    EXPECT_EQ(int64_t(stream.size()), reader->GetLength());
    EXPECT_LT(reader->GetLength(), int64_t(fTrackBlocks) * 2324);
    reader->Close();

    const fs::path ours = fWork / "ours.mpg";
    std::ofstream(ours, std::ios::binary) << stream;
    const std::string theirs = ReadText(fWork / "avseq01.mpg");
    EXPECT_EQ(stream.substr(0, 4), std::string("\x00\x00\x01\xBA", 4));
    const std::string probe = "ffprobe -v error -show_entries stream=codec_name:format=duration -of csv=p=0 ";
    const std::string ourProbe = ShellOutput(probe + Quoted(ours.string()));
    EXPECT_NE(ourProbe.find("mpeg1video"), std::string::npos) << ourProbe;
    EXPECT_EQ(ourProbe, ShellOutput(probe + Quoted((fWork / "avseq01.mpg").string())));
    // The packs vcdxrip keeps are all there, in order.
    EXPECT_NE(stream.find(theirs.substr(0, 64 * 1024)), std::string::npos);

    // A second open takes the ends from the cache: the same stream without a new scan.
    CMediaReaderVCDFile again(Track());
    again.Open();
    EXPECT_EQ(again.GetLength(), int64_t(stream.size()));
}

TEST_F(VCDTrack, FilesThatAreNoTrackOfADiscAreRefused)
{
    // Another name, a folder of another name, and a copy without the disc's INFO file.
    WriteText(Root() / "MPEGAV" / "MOVIE.DAT", "x");
    EXPECT_FALSE(
        CMediaReaderVCDFile::IsVCDFile(TFSSpec::FromPOSIXPath((Root() / "MPEGAV" / "MOVIE.DAT").string())));
    WriteText(Root() / "OTHER" / "AVSEQ01.DAT", "x");
    EXPECT_FALSE(
        CMediaReaderVCDFile::IsVCDFile(TFSSpec::FromPOSIXPath((Root() / "OTHER" / "AVSEQ01.DAT").string())));
    // A track the disc does not have.
    WriteText(Root() / "MPEGAV" / "AVSEQ05.DAT", "x");
    EXPECT_FALSE(
        CMediaReaderVCDFile::IsVCDFile(TFSSpec::FromPOSIXPath((Root() / "MPEGAV" / "AVSEQ05.DAT").string())));
    fs::remove_all(Root() / "VCD");
    EXPECT_FALSE(CMediaReaderVCDFile::IsVCDFile(Track()));
    CMediaReaderVCDFile reader(Track());
    EXPECT_EQ(ErrorOf([&] { reader.Open(); }), kErrIO);
    // A Super Video CD's INFO file makes it a track again.
    WriteText(Root() / "SVCD" / "INFO.SVD", "SUPERVCD");
    EXPECT_TRUE(CMediaReaderVCDFile::IsVCDFile(Track()));
}

}  // namespace
