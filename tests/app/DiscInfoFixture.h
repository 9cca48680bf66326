#pragma once

#include "AppFixture.h"

#include "app/CVeskoApp.h"
#include "platform/Errors.h"
#include "platform/scsi/CdSector.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/UDeviceList.h"
#include "recording/devices/UMMC.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cdsec = platform::scsi::cd;

// The stream bytes of a Mode 2 Form 2 sector, and the sectors after a Video CD stream in its track.
constexpr size_t kVideoCDStreamBytes = 2324;
constexpr size_t kVideoCDTrackTail = 152;

// A whole Mode 2 Form 2 sector of `lba` carrying `data` (at most 2,324 bytes, the rest zero).
inline std::vector<uint8_t> Form2Sector(uint32_t lba, std::span<const uint8_t> data)
{
    std::vector<uint8_t> sector(cdsec::kSectorLength, 0);
    std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
    const uint32_t frames = lba + cdsec::kPregapFrames;
    const auto bcd = [](uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); };
    sector[12] = bcd(frames / (60 * 75));
    sector[13] = bcd(frames / 75 % 60);
    sector[14] = bcd(frames % 75);
    sector[15] = 2;
    // File 1, channel 1, a real-time video sector of form 2; the subheader is written twice.
    const uint8_t subheader[4] = {1, 1, 0x62, 0x0F};
    std::copy_n(subheader, 4, sector.begin() + 16);
    std::copy_n(subheader, 4, sector.begin() + 20);
    std::copy(data.begin(), data.end(), sector.begin() + 24);
    const uint32_t edc = cdsec::Edc(std::span<const uint8_t>(sector).subspan(16, 8 + kVideoCDStreamBytes));
    for (int i = 0; i < 4; ++i)
        sector[24 + kVideoCDStreamBytes + size_t(i)] = uint8_t(edc >> (8 * i));
    return sector;
}

// One written track of a simulated disc: its session and an ISO image that genisoimage makes.
struct tFixtureTrack {
    uint32_t session = 1;
    std::string volume;  // the volume name; the image holds one small file
    bool udf = false;    // an ISO 9660 and UDF bridge
};

// A simulated drive whose medium the test lays out sector by sector.
class DiscInfoDrive : public testing::Test {
protected:
    // More folders in the root of the volume of that name.
    std::map<std::string, std::vector<std::string>> fFolders;

    void SetUp() override
    {
        fSavedWait = UMMC::GetBusyWait();
        UMMC::SetBusyWait({5000, 1});
    }
    void TearDown() override
    {
        fRecorder.reset();
        UMMC::SetBusyWait(fSavedWait);
        ForgetSimulatedDrives();
    }

    // A volume image of `name`, padded to whole sectors.
    std::vector<uint8_t> MakeVolume(const tFixtureTrack& track)
    {
        const auto content = fFolder / ("content-" + track.volume);
        std::filesystem::create_directories(content);
        WriteText(content / "readme.txt", "what " + track.volume + " holds\n");
        for (const std::string& folder : fFolders[track.volume])
            WriteText(content / folder / "INFO.TXT", folder + "\n");
        const auto image = fFolder / (track.volume + ".iso");
        const std::string command = "genisoimage -quiet " + std::string(track.udf ? "-udf " : "") + "-V " +
                                    Quoted(track.volume) + " -o " + Quoted(image.string()) + " " +
                                    Quoted(content.string()) + " 2>&1";
        const ShellResult made = Shell(command);
        EXPECT_EQ(made.status, 0) << made.output;
        return ReadBytes(image);
    }

    // Loads a medium of `kind` holding `tracks` one after another; the disc stays appendable when
    // `appendable`, with the open track of a new session after them.
    // `adjust` may change the medium's state before the drive is opened on it.
    void Load(platform::scsi::MediumKind kind, const std::vector<tFixtureTrack>& tracks, bool appendable,
              uint64_t capacity = 40000,
              const std::function<void(platform::scsi::SimulatedState&)>& adjust = {})
    {
        fRecorder.reset();
        const std::string state = fState.string();
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(state, kind, capacity), kNoErr);
        platform::scsi::SimulatedState s;
        ASSERT_EQ(platform::scsi::ReadStateFile(state, s), kNoErr);
        if (!tracks.empty()) {
            s.tracks.clear();
            std::ofstream medium(state + platform::scsi::kMediumSuffix, std::ios::binary | std::ios::in);
            uint64_t at = 0;
            for (const auto& track : tracks) {
                const std::vector<uint8_t> bytes = MakeVolume(track);
                const uint64_t sectors = (bytes.size() + 2047) / 2048;
                medium.seekp(std::streamoff(at * 2048));
                medium.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                platform::scsi::SimulatedState::Track t;
                t.session = track.session;
                t.start = at;
                t.size = sectors;
                t.next = at + sectors;
                t.state = platform::scsi::SimulatedState::TrackState::kClosed;
                s.tracks.push_back(t);
                at += sectors;
            }
            if (appendable) {
                platform::scsi::SimulatedState::Track open;
                open.session = tracks.back().session + 1;
                open.start = open.next = at;
                s.tracks.push_back(open);
            }
            s.status =
                appendable ? platform::scsi::DiscStatus::kAppendable : platform::scsi::DiscStatus::kComplete;
            s.written = at;
            fUsed = int32_t(at);
        }
        if (adjust)
            adjust(s);
        ASSERT_EQ(platform::scsi::WriteStateFile(state, s), kNoErr);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
        ASSERT_EQ(UDeviceList::Scan(nullptr, kScanAll), kNoErr);
        ASSERT_GE(UDeviceList::NumDevices(), 1);
        fRecorder = CMMCDrive::Create(UDeviceList::NthDevicePtr(0)->fDevice);
        ASSERT_NE(fRecorder, nullptr);
    }

    // A simulated Video CD: a volume laid out as one (its first track) and MPEG tracks whose sectors
    // carry the given streams, each followed by the sectors that end such a track.
    // An MPEG-1 program stream of `seconds` that ffmpeg makes, padded with zeros to whole sectors.
    std::vector<uint8_t> MakeStream(int seconds, const char* pattern)
    {
        const auto file = fFolder / ("stream-" + std::string(pattern) + ".mpg");
        const ShellResult made =
            Shell("ffmpeg -v error -y -f lavfi -i " + std::string(pattern) + "=size=352x240:rate=25 -t " +
                  std::to_string(seconds) + " -c:v mpeg1video -b:v 600k -f mpeg " + Quoted(file.string()) +
                  " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        std::vector<uint8_t> bytes = ReadBytes(file);
        bytes.resize((bytes.size() + kVideoCDStreamBytes - 1) / kVideoCDStreamBytes * kVideoCDStreamBytes, 0);
        return bytes;
    }

    void LoadVideoCD(const std::vector<std::vector<uint8_t>>& streams)
    {
        fFolders["MY_VCD"] = {"VCD", "MPEGAV"};
        const std::vector<uint8_t> volume = MakeVolume({1, "MY_VCD", false});
        const std::string state = fState.string();
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(state, platform::scsi::MediumKind::kCdR, 20000),
                  kNoErr);
        platform::scsi::SimulatedState s;
        ASSERT_EQ(platform::scsi::ReadStateFile(state, s), kNoErr);
        s.tracks.clear();
        std::vector<uint8_t> medium;
        auto addTrack = [&](uint64_t start) {
            platform::scsi::SimulatedState::Track t;
            t.start = start;
            t.size = medium.size() / cdsec::kSectorLength - start;
            t.next = start + t.size;
            t.state = platform::scsi::SimulatedState::TrackState::kClosed;
            s.tracks.push_back(t);
        };
        for (size_t at = 0; at < volume.size(); at += cdsec::kUserDataLength) {
            std::vector<uint8_t> sector(cdsec::kSectorLength);
            std::vector<uint8_t> data(cdsec::kUserDataLength, 0);
            std::copy(volume.begin() + ptrdiff_t(at),
                      volume.begin() + ptrdiff_t(std::min(volume.size(), at + cdsec::kUserDataLength)),
                      data.begin());
            cdsec::MakeMode1Sector(uint32_t(medium.size() / cdsec::kSectorLength), data, sector);
            medium.insert(medium.end(), sector.begin(), sector.end());
        }
        addTrack(0);
        for (const auto& stream : streams) {
            const uint64_t start = medium.size() / cdsec::kSectorLength;
            for (size_t at = 0; at < stream.size() + kVideoCDTrackTail * kVideoCDStreamBytes;
                 at += kVideoCDStreamBytes) {
                const auto data = at < stream.size()
                                      ? std::span<const uint8_t>(stream).subspan(at, kVideoCDStreamBytes)
                                      : std::span<const uint8_t>();
                const auto sector = Form2Sector(uint32_t(medium.size() / cdsec::kSectorLength), data);
                medium.insert(medium.end(), sector.begin(), sector.end());
            }
            addTrack(start);
        }
        {
            std::ofstream out(state + platform::scsi::kMediumSuffix, std::ios::binary | std::ios::in);
            out.write(reinterpret_cast<const char*>(medium.data()), std::streamsize(medium.size()));
        }
        s.status = platform::scsi::DiscStatus::kComplete;
        s.written = medium.size() / cdsec::kSectorLength;
        ASSERT_EQ(platform::scsi::WriteStateFile(state, s), kNoErr);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
        ASSERT_EQ(UDeviceList::Scan(nullptr, kScanAll), kNoErr);
        fRecorder = CMMCDrive::Create(UDeviceList::NthDevicePtr(0)->fDevice);
        ASSERT_NE(fRecorder, nullptr);
    }

    platform::scsi::SimulatedState State()
    {
        platform::scsi::SimulatedState s;
        EXPECT_EQ(platform::scsi::ReadStateFile(fState.string(), s), kNoErr);
        return s;
    }

    TempFolder fFolder;
    std::filesystem::path fState = fFolder / "drive.state";
    std::unique_ptr<CMMCDrive> fRecorder;
    int32_t fUsed = 0;
    UMMC::tBusyWait fSavedWait{};
};

// The simulated drive as the current recorder of an application started after its medium was loaded.
class DiscInfoApp : public DiscInfoDrive {
protected:
    // The fixture's own drive object goes first: the application opens the drive itself.
    void StartApp()
    {
        fRecorder.reset();
        fApp = std::make_unique<StartedApp<CVeskoApp>>();
        (*fApp)->InitRecorders();
        ASSERT_NE(gRecorder, nullptr);
    }
    void TearDown() override
    {
        URecorder::SetCurrentRecorder(nullptr);
        fApp.reset();
        DiscInfoDrive::TearDown();
    }
    std::unique_ptr<StartedApp<CVeskoApp>> fApp;
};
