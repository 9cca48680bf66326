/*
 * Sends optical drive commands to a simulated drive whose medium lives in a state file and a
 * companion file of bytes, and compares the answers, the sense codes and the files with what is
 * expected. The fixture creates the medium, opens a transport on it and puts a command helper on
 * top; tests talk to the helper and read the state file separately to see what was stored. The
 * helper is built on the transport, so it is dropped first when the two are replaced. Long
 * operations leave the drive busy, which is why writes and closes are often followed by a wait.
 * Sector parity, CD-Text and a written image are also checked by separate code or outside tools,
 * so that an encoder's mistake does not confirm itself.
 */
#include "DriveCommands.h"

#include "platform/Errors.h"
#include "platform/scsi/CdSector.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <atomic>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace platform::scsi;
namespace mmc = platform::mmc;

namespace {

// Gives a test its own temporary folder, one state file in it and one open drive. The path stays
// the same through the test, so a second Make replaces the medium under the same name.
class SimulatedDrive : public ::testing::Test {
protected:
    // The environment belongs to the process and outlives the test: a pace left set would make
    // formats in later tests run on in the background.
    void TearDown() override { ::unsetenv(kSimulatedFormatPaceVariable); }
    // Creates the medium and opens it. The capacity counts sectors of 2,048 bytes, so the default
    // is 8 MB. The extra text is appended to the state file as further "name=value" lines, each
    // with its own line end; it has to be in the file before Open, which is when the drive is set
    // up from it.
    void Make(MediumKind kind, uint64_t capacity = 4096, const std::string& extra = "")
    {
        ASSERT_EQ(CreateSimulatedMedium(fState.string(), kind, capacity), kNoErr);
        if (!extra.empty())
            WriteText(fState, ReadText(fState) + extra);
        ::setenv(kSimulatedDrivesVariable, fState.string().c_str(), 1);
        Open();
    }
    // Opens without exclusive access, so that a test may open a second transport on the same path.
    // The helper goes first because it works on the transport that is about to be replaced.
    void Open()
    {
        fDrive.reset();
        ASSERT_EQ(OpenTransport(fState.string(), false, fTransport), kNoErr);
        fDrive = std::make_unique<DriveCommands>(*fTransport);
    }
    // Unlike Open, lets go of the old transport before it opens the next one. Transports open on
    // one path at the same time share a model of the drive, so an old one still alive could answer
    // from memory and the files would go untested.
    void Reopen()
    {
        fDrive.reset();
        fTransport.reset();
        Open();
    }
    // Parses the state file afresh instead of asking the drive, so a test sees what has been
    // stored, even while the drive is open. The check is an EXPECT because the fatal form cannot
    // be used in a function that returns a value.
    SimulatedState State()
    {
        SimulatedState state;
        EXPECT_EQ(ReadStateFile(fState.string(), state), kNoErr);
        return state;
    }

    // The order of these members matters: fState is initialised from fFolder, and destruction runs
    // in reverse, so the helper goes before its transport and the folder is removed last.
    TempFolder fFolder;
    std::filesystem::path fState = fFolder / "drive.state";
    std::unique_ptr<Transport> fTransport;
    std::unique_ptr<DriveCommands> fDrive;
};

// The same, for tests that run threads.
class SimulatedDriveThread : public SimulatedDrive {};

// One command and the answer it must get. A refusal has to match both the sense key and the code,
// which holds ASC and ASCQ in one number. Key 0 can stand for success because it is the key for
// "no sense", which no refusal in the tables expects.
struct Step {
    std::function<Result(DriveCommands&)> action;
    uint8_t key = 0;  // 0: the command succeeds
    uint16_t code = 0;
};

// Steps that run in order on one fresh medium. What a step may expect depends on the steps before
// it, so moving or adding one can change the right answers of those that follow.
struct Sequence {
    const char* name;
    MediumKind kind;
    std::vector<Step> steps;
};

constexpr uint8_t kIllegal = mmc::kIllegalRequest;

// Leaves key and code at 0, so that the tables spell out a sense code just where a refusal is
// expected.
Step Good(std::function<Result(DriveCommands&)> action)
{
    return {std::move(action), 0, 0};
}

}  // namespace

// Two kinds of wrong address are told apart here. After write(0, 32) on the DVD+R the next
// writable address is 32: write(64, 16) starts elsewhere and is an invalid address for a write,
// while write(32, 4096) starts rightly but would end at 4128, beyond the 4,096 sectors, and is out
// of range. On the DVD+RW, which has no fixed next address, write(4090, 16) would end at 4106 and
// is out of range too.
TEST_F(SimulatedDrive, EachMediumRefusesWhatARealDriveRefuses)
{
    using D = DriveCommands;
    // These helpers return a command to be run later. The inner lambda copies the numbers with [=]
    // because it runs in the loop at the end of the test, long after the helper's arguments are
    // gone; capturing them by reference would leave it with dangling ones. The 7 is the byte the
    // sectors are filled with.
    const auto write = [](uint32_t lba, uint32_t count) {
        return [=](D& d) { return d.Write(lba, count, 7); };
    };
    const auto read = [](uint32_t lba, uint32_t count) {
        return [=](D& d) {
            std::vector<uint8_t> data;
            return d.Read(lba, count, data);
        };
    };
    // Track 0 is for the close functions that concern the session or the whole disc and need no
    // track number.
    const auto close = [](uint8_t function, uint16_t track = 0) {
        return [=](D& d) { return d.Close(function, track); };
    };
    // The dual-layer rows rest on some arithmetic. 1000 is no multiple of 16 and is refused as a
    // layer break, while 1024 is taken; two layers of that length hold 2048 sectors, so a write of
    // 2048 + 16 is out of range although the medium has 4,096. A reservation of 100 sectors grows
    // to 112, the next multiple of 16: a write of 128 does not fit into it, one of 112 fills it,
    // and the next write goes on at 112.
    const std::vector<Sequence> sequences = {
        {"dvd+r",
         MediumKind::kDvdPlusR,
         {Good(write(0, 32)),
          {write(64, 16), kIllegal, mmc::kAscInvalidAddressForWrite},
          {write(32, 4096), kIllegal, mmc::kAscLbaOutOfRange},
          {read(32, 1), kIllegal, mmc::kAscLbaOutOfRange},
          // The track being written reads back only once it is closed.
          {read(0, 32), kIllegal, mmc::kAscLbaOutOfRange},
          {[](D& d) { return d.Blank(); }, kIllegal, mmc::kAscCannotWriteIncompatibleFormat},
          {[](D& d) { return d.Format(mmc::kFormatDvdPlusRw, 0); }, kIllegal,
           mmc::kAscCannotWriteIncompatibleFormat},
          Good(close(mmc::kCloseTrack, 1)),
          Good(read(0, 32)),
          Good(close(mmc::kCloseFinalize)),
          {write(32, 16), kIllegal, mmc::kAscCannotWriteIncompatibleFormat},
          {close(mmc::kCloseSession), kIllegal, mmc::kAscSessionFixationError}}},
        {"dvd-r, test write leaves it blank",
         MediumKind::kDvdMinusR,
         {Good([](D& d) { return d.WriteParameters(mmc::kWriteTypeSessionAtOnce, true); }),
          Good(write(0, 16)),
          Good(write(16, 16)),
          Good(close(mmc::kCloseSession)),
          {read(0, 1), kIllegal, mmc::kAscLbaOutOfRange},
          Good([](D& d) { return d.WriteParameters(mmc::kWriteTypeSessionAtOnce, false); }),
          {write(16, 16), kIllegal, mmc::kAscInvalidAddressForWrite},
          Good(write(0, 16)),
          {[](D& d) { return d.WriteParameters(mmc::kWriteTypeTrackAtOnce, false); }, kIllegal,
           mmc::kAscInvalidFieldInParameterList},
          {close(mmc::kCloseTrack, 2), kIllegal, mmc::kAscInvalidFieldInCdb},
          Good(close(mmc::kCloseSession)),
          {write(16, 16), kIllegal, mmc::kAscCannotWriteIncompatibleFormat}}},
        {"dvd-rw is blanked and written again",
         MediumKind::kDvdMinusRw,
         {Good(write(0, 64)),
          Good(close(mmc::kCloseSession)),
          {write(64, 16), kIllegal, mmc::kAscCannotWriteIncompatibleFormat},
          Good([](D& d) { return d.Blank(mmc::kBlankMinimal); }),
          {read(0, 1), kIllegal, mmc::kAscLbaOutOfRange},
          Good(write(0, 16)),
          Good(close(mmc::kCloseTrack, 1)),
          Good(read(0, 16))}},
        {"dvd-rw formatted for restricted overwrite",
         MediumKind::kDvdMinusRw,
         {Good([](D& d) { return d.Format(mmc::kFormatDvdMinusRwQuick, 0); }),
          Good(write(200, 16)),
          Good(write(0, 16)),
          Good(read(0, 200)),
          Good([](D& d) { return d.Blank(mmc::kBlankFull); }),
          {write(200, 16), kIllegal, mmc::kAscInvalidAddressForWrite}}},
        {"dvd+rw writes anywhere",
         MediumKind::kDvdPlusRw,
         {Good(write(100, 16)),
          Good(write(0, 16)),
          Good(read(0, 116)),
          {read(116, 1), kIllegal, mmc::kAscLbaOutOfRange},
          {write(4090, 16), kIllegal, mmc::kAscLbaOutOfRange},
          {[](D& d) { return d.Blank(); }, kIllegal, mmc::kAscCannotWriteIncompatibleFormat},
          {[](D& d) { return d.Format(mmc::kFormatBdWithSpare, 0); }, kIllegal,
           mmc::kAscInvalidFieldInParameterList},
          Good([](D& d) { return d.Format(mmc::kFormatDvdPlusRw, 4096); }),
          Good(read(4000, 96)),
          Good([](D& d) {
              // The 12-byte forms carry 32-bit counts.
              std::vector<uint8_t> data(16 * mmc::kSectorSize, 0x5A);
              // Built by hand to reach the 12-byte forms: the address goes into bytes 2 to 5 and
              // the block count into bytes 6 to 9. The count of 16 has to agree with the 16 *
              // 2,048 bytes of the buffer.
              Command write = Command::Make(mmc::kWrite12, platform::scsi::Direction::kToDevice, data);
              write.Put32(2, 4000);
              write.Put32(6, 16);
              // A refused write is returned as it stands, so the failure shows the write's own
              // sense and not that of the read after it.
              const Result written = d.Send(write);
              if (!written.Ok())
                  return written;
              std::vector<uint8_t> back(data.size());
              Command read = Command::Make(mmc::kRead12, platform::scsi::Direction::kFromDevice, back);
              read.Put32(2, 4000);
              read.Put32(6, 16);
              Result result = d.Send(read);
              // A step can report through its Result alone. Wrong bytes are therefore turned into
              // a busy status, which makes Ok() false and fails the step even though the read
              // itself went through.
              if (back != data)
                  result.status = mmc::kStatusBusy;
              return result;
          })}},
        {"dvd+r dl moves its layer break only before writing",
         MediumKind::kDvdPlusRDualLayer,
         {{[](D& d) { return d.SetLayerBreak(1000); }, kIllegal, mmc::kAscInvalidFieldInParameterList},
          {[](D& d) { return d.SetLayerBreak(4096); }, kIllegal, mmc::kAscInvalidFieldInParameterList},
          Good([](D& d) { return d.SetLayerBreak(1024); }),
          {write(0, 2048 + 16), kIllegal, mmc::kAscLbaOutOfRange},
          Good(write(0, 16)),
          {[](D& d) { return d.SetLayerBreak(2048); }, kIllegal, mmc::kAscCommandSequenceError}}},
        {"dvd-r dl takes a reservation",
         MediumKind::kDvdMinusRDualLayer,
         {Good([](D& d) { return d.Reserve(100); }),
          {write(0, 128), kIllegal, mmc::kAscLbaOutOfRange},
          Good(write(0, 112)),
          Good(write(112, 16)),
          {[](D& d) { return d.Reserve(100); }, kIllegal, mmc::kAscNoMoreTrackReservations}}},
        {"dvd-ram reads everywhere", MediumKind::kDvdRam, {Good(read(4000, 16)), Good(write(17, 3))}},
        {"bd-r is sequential",
         MediumKind::kBdR,
         {Good(write(0, 32)),
          {write(0, 32), kIllegal, mmc::kAscInvalidAddressForWrite},
          Good(write(32, 32))}},
        {"bd-re is formatted before writing",
         MediumKind::kBdRe,
         {{write(0, 32), kIllegal, mmc::kAscIncompatibleMedium},
          Good([](D& d) { return d.Format(mmc::kFormatBdWithoutSpare, 0); }),
          Good(write(0, 32))}},
        {"cd-r has an ATIP and no DVD structure",
         MediumKind::kCdR,
         {Good([](D& d) {
              std::vector<uint8_t> data;
              return d.Toc(mmc::kTocFormatAtip, data);
          }),
          {[](D& d) {
               std::vector<uint8_t> data;
               return d.Structure(mmc::kStructurePhysical, data);
           },
           kIllegal, mmc::kAscIncompatibleMedium},
          {[](D& d) { return d.WriteParameters(mmc::kWriteTypePacket, false); }, kIllegal,
           mmc::kAscInvalidFieldInParameterList},
          Good(write(0, 10))}},
        {"the tray",
         MediumKind::kDvdPlusR,
         {Good([](D& d) { return d.Lock(true); }),
          {[](D& d) { return d.Eject(); }, kIllegal, mmc::kAscMediumRemovalPrevented},
          Good([](D& d) { return d.Lock(false); }),
          Good([](D& d) { return d.Eject(); }),
          {[](D& d) { return d.TestUnitReady(); }, mmc::kNotReady, mmc::kAscMediumNotPresentTrayOpen},
          {write(0, 16), mmc::kNotReady, mmc::kAscMediumNotPresentTrayOpen},
          Good([](D& d) { return d.Eject(true); }),
          {[](D& d) { return d.TestUnitReady(); }, mmc::kUnitAttention, mmc::kAscMediumChanged},
          Good([](D& d) { return d.TestUnitReady(); })}},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        Make(sequence.kind);
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const auto& step = sequence.steps[i];
            // A refusal is an answer, not a failure of the transport. That is why error has to be
            // 0 for both outcomes, and the difference between them lies in the status and the
            // sense.
            const Result result = step.action(*fDrive);
            EXPECT_EQ(result.error, 0);
            if (step.key == 0) {
                EXPECT_TRUE(result.Ok()) << std::hex << int(result.sense.key) << "/" << result.sense.Code();
                // Long operations leave the drive busy for a few polls.
                EXPECT_TRUE(fDrive->WaitReady());
            } else {
                // Failed compares key and code together, so a command refused for another reason
                // than the expected one fails the test as well.
                EXPECT_TRUE(result.Failed(step.key, step.code))
                    << std::hex << int(result.sense.key) << "/" << result.sense.Code();
            }
        }
        // The rows share one state file. The drive of this medium is let go before Make creates
        // the next medium over it.
        fDrive.reset();
        fTransport.reset();
    }
}

TEST_F(SimulatedDrive, SynchronizeAndCloseLeaveTheDriveBusyForAWhile)
{
    // With busy-polls=3 the drive answers three TEST UNIT READY commands with "long write in
    // progress" after an operation, and the fourth succeeds. The loop below counts exactly these
    // three, so it must not be replaced by WaitReady.
    Make(MediumKind::kDvdPlusR, 4096, "busy-polls=3\n");
    ASSERT_TRUE(fDrive->Write(0, 16, 1).Ok());
    ASSERT_TRUE(fDrive->Simple(mmc::kSynchronizeCache).Ok());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fDrive->TestUnitReady().Failed(mmc::kNotReady, mmc::kAscLongWriteInProgress));
    EXPECT_TRUE(fDrive->TestUnitReady().Ok());
    ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 1).Ok());
    // Nothing waits between the close and this write: the close has made the drive busy again, and
    // the write is refused for that before it can be carried out.
    const Result busy = fDrive->Write(16, 16, 1);
    EXPECT_TRUE(busy.Failed(mmc::kNotReady, mmc::kAscLongWriteInProgress));
    EXPECT_EQ(ParseSense(busy.senseBytes).Code(), mmc::kAscLongWriteInProgress);
    // INQUIRY is answered while busy.
    std::vector<uint8_t> inquiry;
    // The 3 is the offset in the command block at which INQUIRY's allocation length starts.
    EXPECT_TRUE(fDrive->In(Command::Make(mmc::kInquiry), inquiry, mmc::kInquiryLength, 3).Ok());
    // The vendor field of the INQUIRY data begins at byte 8 and is eight characters long; the
    // seven compared here leave out its last one.
    EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 15), "QUILVAR");
}

namespace {

// A medium, the way to close it after writing, and the disc status that must come of it. The close
// functions are sent in the order given, as a DVD+R's track has to be closed before the disc is
// finalized.
struct WriteCase {
    MediumKind kind;
    std::vector<uint8_t> closing;  // close functions after writing
    uint8_t discStatus;
};

}  // namespace

// At a format pace, a format asked to return at once goes on in the background: the drive is not
// ready, formatting, and tells how far it has got through TEST UNIT READY and REQUEST SENSE, until a
// DVD+RW's background format is stopped with CLOSE TRACK/SESSION; another medium's format is not broken
// off. A format not asked to return at once is done when it answers.
TEST_F(SimulatedDrive, AFormatThatReturnsAtOnceGoesOnInTheBackgroundTellingItsProgress)
{
    ::setenv(kSimulatedFormatPaceVariable, "1", 1);  // 8 MB: far longer than any test
    // Tells a format under way from other reasons for not being ready. The progress is a 16-bit
    // fraction, so a value below 65535 also says that the format has not reached its end.
    const auto formatting = [](const Result& result) {
        const platform::scsi::Sense sense = ParseSense(result.senseBytes);
        return result.Failed(mmc::kNotReady, mmc::kAscFormatInProgress) && sense.hasProgress &&
               sense.progress < 65535;
    };
    for (const auto& [kind, type] : {std::pair{MediumKind::kDvdPlusRw, mmc::kFormatDvdPlusRw},
                                     std::pair{MediumKind::kBdRe, mmc::kFormatBdWithSpare}}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        // The drive of the last medium goes, format and all, before the next one is made.
        fDrive.reset();
        fTransport.reset();
        Make(kind, 4096);
        // Format asks for an immediate return unless its third argument is false. Success here
        // therefore means that the format has begun, not that it is done.
        ASSERT_TRUE(fDrive->Format(type, 0).Ok());
        EXPECT_TRUE(formatting(fDrive->TestUnitReady()));
        std::vector<uint8_t> sense;
        // REQUEST SENSE succeeds while the drive formats and delivers the sense as its data. So
        // the data is parsed here, whereas the TEST UNIT READY before it was refused and carried
        // the sense in its Result.
        ASSERT_TRUE(fDrive->In(Command::Make(mmc::kRequestSense), sense, mmc::kFixedSenseLength, 4, 1).Ok());
        EXPECT_EQ(ParseSense(sense).Code(), mmc::kAscFormatInProgress);
        EXPECT_TRUE(ParseSense(sense).hasProgress);
        EXPECT_TRUE(formatting(fDrive->Write(0, 16, 1))) << "nothing is written while it formats";
        const bool stoppable = kind == MediumKind::kDvdPlusRw;
        // The same command has to succeed on the DVD+RW and to be refused on the BD-RE, whose
        // format must then still be running.
        EXPECT_EQ(fDrive->Close(mmc::kCloseStopFormat).Ok(), stoppable);
        if (stoppable) {
            EXPECT_TRUE(fDrive->WaitReady());
            EXPECT_TRUE(fDrive->Write(0, 16, 1).Ok()) << "a stopped DVD+RW format leaves a writable medium";
        } else {
            EXPECT_TRUE(formatting(fDrive->TestUnitReady()));
        }
    }
    ::setenv(kSimulatedFormatPaceVariable, "1000", 1);
    fDrive.reset();
    fTransport.reset();
    Make(MediumKind::kDvdPlusRw, 16);  // 32 kB: a moment
    // False makes the command wait for the end of the format. There is no WaitReady after it: the
    // very next REQUEST SENSE must no longer speak of a format.
    ASSERT_TRUE(fDrive->Format(mmc::kFormatDvdPlusRw, 0, false).Ok());
    std::vector<uint8_t> sense;
    ASSERT_TRUE(fDrive->In(Command::Make(mmc::kRequestSense), sense, mmc::kFixedSenseLength, 4, 1).Ok());
    EXPECT_NE(ParseSense(sense).Code(), mmc::kAscFormatInProgress);
    // Read from the state file, so the finished format has been stored and is not just known to
    // the open drive.
    EXPECT_TRUE(State().formatted);
}

TEST_F(SimulatedDrive, WrittenDiscsReadBackTheirBytes)
{
    const std::vector<WriteCase> cases = {
        {MediumKind::kDvdMinusR, {mmc::kCloseSession}, mmc::kDiscComplete},
        {MediumKind::kDvdPlusR, {mmc::kCloseTrack, mmc::kCloseFinalize}, mmc::kDiscComplete},
        {MediumKind::kDvdPlusRw, {mmc::kCloseSession}, mmc::kDiscComplete},
        {MediumKind::kDvdPlusRDualLayer, {mmc::kCloseTrack, mmc::kCloseFinalize}, mmc::kDiscComplete},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(MediumKindName(test.kind));
        Make(test.kind, 8192);
        const uint32_t sectors = 1000;
        // The kind goes into the seed, so each medium gets other bytes and data left over from the
        // medium before would not pass for its own.
        const auto image = RandomBytes(size_t(sectors) * mmc::kSectorSize, unsigned(test.kind) + 1);
        if (test.kind == MediumKind::kDvdPlusRDualLayer) {
            // Must come before the first write, after which the break is fixed. A break at 512
            // leaves 2 * 512 = 1024 sectors on both layers, just enough for the 1,000 written
            // below.
            ASSERT_TRUE(fDrive->SetLayerBreak(512).Ok());
        }
        for (uint32_t lba = 0; lba < sectors; lba += 32) {
            // 1,000 is no multiple of 32: 31 writes carry 992 sectors and the last one the
            // remaining 8. Without the minimum the last chunk would be taken from beyond the end
            // of the image.
            const uint32_t count = std::min<uint32_t>(32, sectors - lba);
            std::vector<uint8_t> chunk(image.begin() + lba * mmc::kSectorSize,
                                       image.begin() + (lba + count) * mmc::kSectorSize);
            ASSERT_TRUE(fDrive->WriteBytes(lba, chunk).Ok()) << lba;
        }
        ASSERT_TRUE(fDrive->Simple(mmc::kSynchronizeCache).Ok());
        ASSERT_TRUE(fDrive->WaitReady());
        for (const auto function : test.closing) {
            ASSERT_TRUE(fDrive->Close(function, 1).Ok());
            // The wait belongs inside the loop, since a close leaves the drive busy and the next
            // close function would be refused.
            ASSERT_TRUE(fDrive->WaitReady());
        }
        // A new process sees what was written: the state and the bytes come from the files.
        Reopen();
        std::vector<uint8_t> back;
        ASSERT_TRUE(fDrive->Read(0, sectors, back).Ok());
        EXPECT_TRUE(back == image);
        auto medium = ReadBytes(fState.string() + kMediumSuffix);
        // The file of the medium may be longer than the image, so it is cut to the image's length
        // for the comparison. Were it shorter, resize would fill it with zeros and the random
        // bytes would not match.
        medium.resize(image.size());
        EXPECT_TRUE(medium == image);
        std::vector<uint8_t> info;
        ASSERT_TRUE(fDrive->DiscInformation(info).Ok());
        // The low two bits of byte 2 are the disc status; the bits above them tell other things
        // and are masked out.
        EXPECT_EQ(info[2] & 0x03, test.discStatus);
        std::vector<uint8_t> capacity;
        capacity.resize(8);
        ASSERT_TRUE(
            fDrive->Send(Command::Make(mmc::kReadCapacity, platform::scsi::Direction::kFromDevice, capacity))
                .Ok());
        if (test.kind != MediumKind::kDvdPlusRw) {
            // READ CAPACITY gives the last address and not the number of sectors: 999 for the
            // 1,000 written.
            EXPECT_EQ(Be32(capacity, 0), sectors - 1);
        }
        if (test.kind == MediumKind::kDvdPlusRDualLayer) {
            std::vector<uint8_t> boundary;
            ASSERT_TRUE(fDrive->Structure(mmc::kStructureLayerBoundary, boundary).Ok());
            // The answer starts with a header of four bytes. In the structure after it, bytes 8 to
            // 11 of the answer hold the sectors of the first layer, and the top bit of byte 4
            // tells that the boundary has been set.
            EXPECT_EQ(Be32(boundary, 8), 512u);
            EXPECT_TRUE(boundary[4] & 0x80);
        }
        fDrive.reset();
        fTransport.reset();
    }
}

TEST_F(SimulatedDrive, InjectedErrorsFailAtTheirAddress)
{
    // Made before the drive is used, so that the refused write below finds the log in place.
    const LogFile log;
    Make(MediumKind::kDvdPlusR, 4096, "write-error=40\n");
    ASSERT_TRUE(fDrive->Write(0, 32, 1).Ok());
    // The command covers sectors 32 to 47 and so meets the bad sector 40. The sense names 40, not
    // the 32 the command began with. Since the whole command is dropped, the next writable address
    // stays 32, and the later write at 48 is refused as an invalid address.
    const Result failed = fDrive->Write(32, 16, 1);
    EXPECT_TRUE(failed.Failed(mmc::kMediumError, mmc::kAscWriteError));
    EXPECT_EQ(failed.sense.information, 40u);
    // The log has the refused command's bytes (WRITE (10) of 16 blocks at 32) and the drive's answer.
    EXPECT_THAT(log.Text(), testing::HasSubstr("command 2A 00 00 00 00 20 00 00 10 00 failed: status 02, "
                                               "sense key 3, ASC/ASCQ 0C/00, information 40, sense data F0"));
    // Nothing of the failed command was written.
    EXPECT_TRUE(fDrive->Write(48, 16, 1).Failed(kIllegal, mmc::kAscInvalidAddressForWrite));
    ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 1).Ok());
    ASSERT_TRUE(fDrive->WaitReady());

    ::setenv(kSimulatedReadErrorVariable, "5", 1);
    Reopen();
    std::vector<uint8_t> data;
    // Sectors 0 to 15 include the unreadable one, and the sense gives its address. The read from 6
    // to 15 afterwards succeeds, so the error belongs to the sector and not to the track or to the
    // drive.
    const Result unreadable = fDrive->Read(0, 16, data);
    EXPECT_TRUE(unreadable.Failed(mmc::kMediumError, mmc::kAscUnrecoveredReadError));
    EXPECT_EQ(unreadable.sense.information, 5u);
    EXPECT_TRUE(fDrive->Read(6, 10, data).Ok());
    ::unsetenv(kSimulatedReadErrorVariable);
    // The environment's address is not stored as the medium's own.
    fDrive.reset();
    fTransport.reset();
    EXPECT_TRUE(State().readErrors.empty());
}

// An erase set to fail is taken and fails partway, as a real drive's does: a blank or a format that
// returned at once leaves the drive busy, and the failure, with its address, is the answer to the first
// command after; one not to return at once fails on its own command. The sectors before the address are
// gone, those after it and the tracks and status that tell of them stay.
TEST_F(SimulatedDrive, AnEraseSetToFailTellsItsFailureWhenTheDriveIsDone)
{
    // The flag immediate tells where the failure is expected: on a later command when true, on the
    // erase itself when false. In the first case 0x10 is the immediate bit of the BLANK command,
    // which shares a byte with the blanking type.
    const struct {
        const char* name;
        MediumKind kind;
        std::function<Result(DriveCommands&)> erase;
        bool immediate;
        uint16_t code;
    } cases[] = {
        {"a blank that returns at once", MediumKind::kDvdMinusRw,
         [](DriveCommands& d) { return d.Blank(mmc::kBlankFull | 0x10); }, true, mmc::kAscEraseFailure},
        {"a blank that holds its command", MediumKind::kDvdMinusRw,
         [](DriveCommands& d) { return d.Blank(mmc::kBlankMinimal); }, false, mmc::kAscEraseFailure},
        {"a format that returns at once", MediumKind::kDvdPlusRw,
         [](DriveCommands& d) { return d.Format(mmc::kFormatDvdPlusRw, 4096); }, true, mmc::kAscFormatFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failing address 20 lies in the second of the two writes below, which cover 0 to 15
        // with 0x5A and 16 to 31 with 0xA5. Different fill bytes make it visible how far the erase
        // came.
        Make(c.kind, 4096, "busy-polls=2\nerase-error=20\n");
        ASSERT_TRUE(fDrive->Write(0, 16, 0x5A).Ok());
        ASSERT_TRUE(fDrive->Write(16, 16, 0xA5).Ok());
        ASSERT_TRUE(fDrive->Close(mmc::kCloseSession).Ok());
        ASSERT_TRUE(fDrive->WaitReady());
        // Taken once the disc is closed and the drive is ready, so that differences found later
        // can come from the erase alone.
        const SimulatedState before = State();
        Result failed = c.erase(*fDrive);
        if (c.immediate) {
            EXPECT_TRUE(failed.Ok());
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(fDrive->TestUnitReady().Failed(mmc::kNotReady, mmc::kAscLongWriteInProgress));
            // The two busy polls are used up, and the third TEST UNIT READY receives the failure
            // of the earlier command. It takes the place of the erase's own result, so that the
            // checks below serve both ways of failing.
            failed = fDrive->TestUnitReady();
        }
        EXPECT_TRUE(failed.Failed(mmc::kMediumError, c.code));
        EXPECT_EQ(failed.sense.information, 20u);
        // The failure is told once. The command after it succeeds, or a program polling for
        // readiness would see the same error without end.
        EXPECT_TRUE(fDrive->TestUnitReady().Ok());
        const SimulatedState after = State();
        EXPECT_EQ(after.status, before.status);
        EXPECT_EQ(after.tracks.size(), before.tracks.size());
        EXPECT_EQ(after.formatted, before.formatted);
        std::vector<uint8_t> data;
        ASSERT_TRUE(fDrive->Read(0, 32, data).Ok());
        // Sectors 0 to 15 held 0x5A and read as zero now, because the erase passed them before it
        // failed at 20. The next check finds sectors 20 to 31 still holding 0xA5.
        EXPECT_TRUE(std::all_of(data.begin(), data.begin() + 16 * 2048, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(data.begin() + 20 * 2048, data.end(), [](uint8_t b) { return b == 0xA5; }));
    }
}

// Shared opens go together, while an exclusive one needs the drive to itself: it is refused as
// long as a shared transport is open, and once it holds the drive it keeps out shared ones as
// well.
TEST_F(SimulatedDrive, ExclusiveAccessKeepsOthersOut)
{
    Make(MediumKind::kDvdPlusR);
    std::unique_ptr<Transport> other;
    EXPECT_EQ(OpenTransport(fState.string(), true, other), kErrFileBusy);
    EXPECT_EQ(OpenTransport(fState.string(), false, other), kNoErr);
    other.reset();
    // Exclusive access can be had only after both shared transports are gone; the other one was
    // let go just above.
    fDrive.reset();
    fTransport.reset();
    std::unique_ptr<Transport> exclusive;
    ASSERT_EQ(OpenTransport(fState.string(), true, exclusive), kNoErr);
    EXPECT_EQ(OpenTransport(fState.string(), false, other), kErrFileBusy);
}

TEST_F(SimulatedDrive, ConfigurationNamesTheCurrentProfileAndItsFeatures)
{
    const std::vector<std::pair<MediumKind, uint16_t>> kinds = {
        {MediumKind::kCdR, mmc::kProfileCdR},
        {MediumKind::kDvdMinusR, mmc::kProfileDvdMinusR},
        {MediumKind::kDvdMinusRw, mmc::kProfileDvdMinusRwSequential},
        {MediumKind::kDvdPlusR, mmc::kProfileDvdPlusR},
        {MediumKind::kDvdPlusRw, mmc::kProfileDvdPlusRw},
        {MediumKind::kDvdPlusRDualLayer, mmc::kProfileDvdPlusRDualLayer},
        {MediumKind::kDvdMinusRDualLayer, mmc::kProfileDvdMinusRDualLayer},
        {MediumKind::kDvdRam, mmc::kProfileDvdRam},
        {MediumKind::kBdR, mmc::kProfileBdRSequential},
        {MediumKind::kBdRe, mmc::kProfileBdRe},
    };
    for (const auto& [kind, profile] : kinds) {
        SCOPED_TRACE(MediumKindName(kind));
        Make(kind);
        std::vector<uint8_t> data;
        ASSERT_TRUE(fDrive->Configuration(data, mmc::kConfigurationCurrent).Ok());
        // Bytes 6 and 7 of the header hold the current profile. The length in bytes 0 to 3 does
        // not count its own four bytes, hence the + 4 wherever it is compared with the size of the
        // data.
        EXPECT_EQ(Be16(data, 6), profile);
        ASSERT_LE(Be32(data, 0) + 4, data.size());
        // Walk the descriptors: each current, the profile list marks the profile current.
        bool listed = false;
        // Descriptors start after the header of eight bytes. Each has four bytes of its own, with
        // the length of the rest in the fourth, so one with 8 further bytes moves the position on
        // by 12. The condition at + 4 makes sure that these four bytes are there to be read.
        for (size_t at = 8; at + 4 <= Be32(data, 0) + 4; at += 4 + data[at + 3]) {
            EXPECT_TRUE(data[at + 2] & 0x01);
            // The profile list holds entries of four bytes: the profile's number in the first two
            // and a current bit in the third. The profile has to be listed and marked in the same
            // entry.
            if (Be16(data, at) == mmc::kFeatureProfileList)
                for (size_t p = at + 4; p < at + 4 + data[at + 3]; p += 4)
                    listed = listed || (Be16(data, p) == profile && (data[p + 2] & 0x01));
        }
        EXPECT_TRUE(listed);
        fDrive.reset();
        fTransport.reset();
    }
}

TEST_F(SimulatedDrive, TablesOfContentsDescribeTheWrittenTracks)
{
    Make(MediumKind::kDvdPlusR);
    std::vector<uint8_t> toc;
    // Nothing is written yet, so there is no track to list and the request is refused. After the
    // write and the close the same request succeeds.
    EXPECT_TRUE(fDrive->Toc(mmc::kTocFormatToc, toc).Failed(kIllegal, mmc::kAscInvalidFieldInCdb));
    ASSERT_TRUE(fDrive->Write(0, 300, 1).Ok());
    ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 1).Ok());
    ASSERT_TRUE(fDrive->WaitReady());
    ASSERT_TRUE(fDrive->Toc(mmc::kTocFormatToc, toc).Ok());
    // The length counts what follows it: the first and last track numbers, two bytes, and two
    // descriptors of eight bytes, for track 1 and the lead-out, which makes 18.
    EXPECT_EQ(Be16(toc, 0), 2 + 2 * 8);
    EXPECT_EQ(toc[2], 1);
    // The second descriptor starts at 4 + 8 = 12, with its track number at + 2 and its address at
    // + 4. The lead-out starts at 300, right after the written sectors 0 to 299.
    EXPECT_EQ(toc[4 + 8 + 2], mmc::kTocLeadOutTrack);
    EXPECT_EQ(Be32(toc, 4 + 8 + 4), 300u);
    // A DVD has no full table of contents (see TheFullTableOfContentsIsACdsAlone).
    EXPECT_TRUE(fDrive->Toc(mmc::kTocFormatFullToc, toc).Failed(kIllegal, mmc::kAscInvalidFieldInCdb));

    std::vector<uint8_t> track;
    ASSERT_TRUE(fDrive->TrackInformation(mmc::kTrackByNumber, 1, track).Ok());
    EXPECT_EQ(Be32(track, 24), 300u);  // its size
    // The invisible track is the one the next write would go to. It counts as track 2 here, and
    // what is left for it is 4096 - 300 = 3796 sectors.
    ASSERT_TRUE(fDrive->TrackInformation(mmc::kTrackByNumber, mmc::kInvisibleTrack, track).Ok());
    EXPECT_EQ(track[2], 2);
    EXPECT_EQ(Be32(track, 12), 300u);  // the next writable address
    EXPECT_EQ(Be32(track, 16), 4096u - 300u);
}

TEST(SimulatedDriveState, BadStateFilesAreRefusedWithTheLine)
{
    const std::string good = FormatState(BlankState(MediumKind::kDvdPlusR, 100));
    SimulatedState state;
    ASSERT_EQ(ParseState(good, state), kNoErr);
    // Writing a parsed state gives the same text again, so a state file does not drift as it is
    // read and saved.
    EXPECT_EQ(FormatState(state), good);
    // Each text breaks one rule: an unknown medium, no capacity, an unknown name, a track that
    // reaches 20 on a disc of 10 sectors, one whose next address 3 lies before its start 5, two
    // open tracks at once, a capacity that is no number, and a flag that is not written as the
    // parser wants it.
    for (const char* bad :
         {"medium=floppy\ncapacity=10\n", "medium=dvd+r\n", "medium=dvd+r\ncapacity=10\nspeed=4\n",
          "medium=dvd+r\ncapacity=10\ntrack=1:0:0:20:open\n",
          "medium=dvd+r\ncapacity=10\ntrack=1:5:0:3:open\n",
          "medium=dvd+r\ncapacity=10\ntrack=1:0:0:2:open\ntrack=1:2:0:2:open\n", "medium=dvd+r\ncapacity=x\n",
          "medium=dvd+r\ncapacity=10\nloaded=yes\n"}) {
        std::string error;
        EXPECT_EQ(ParseState(bad, state, &error), kErrParam) << bad;
        EXPECT_NE(error.find("line"), std::string::npos);
    }
    TempFolder folder;
    EXPECT_EQ(ReadStateFile((folder / "missing").string(), state), kErrFileNotFound);
    std::unique_ptr<Transport> transport;
    EXPECT_EQ(OpenSimulatedDrive((folder / "missing").string(), false, transport), kErrFileNotFound);
    EXPECT_EQ(transport, nullptr);
}

// A DVD's lead-in: by default a written disc names its own book type and bars no region; a state may
// make it read as a DVD-ROM with a copy protection system and regions, and keeps that when saved again.
TEST_F(SimulatedDrive, ALeadInTellsItsBookTypeCopyProtectionAndRegions)
{
    // The first case leaves the values to the drive, which names 10 as the DVD+R's book type; the
    // second sets them in the state. The region mask has a bit for each barred region: 0 bars
    // none, and 253 (0xFD) has just bit 1 clear, which leaves region 2.
    struct Case {
        const char* extra;
        uint8_t bookType, protection, regionMask;
    } cases[] = {{"", 10, 0, 0}, {"book-type=0\nprotection=1\nregion-mask=253\n", 0, 1, 253}};
    for (const Case& c : cases) {
        Make(MediumKind::kDvdPlusR, 4096, c.extra);
        std::vector<uint8_t> physical, copyright;
        ASSERT_TRUE(fDrive->Structure(mmc::kStructurePhysical, physical).Ok());
        EXPECT_EQ(physical.at(4) >> 4, c.bookType) << c.extra;
        ASSERT_TRUE(fDrive->Structure(mmc::kStructureCopyright, copyright).Ok());
        ASSERT_GE(copyright.size(), 8u);
        platform::BigEndianReader in = FieldsAt(copyright, 0);
        // The length 6 counts the bytes after itself, 8 in all with its own two. Two bytes are
        // skipped, and the protection system and the region mask follow at bytes 4 and 5.
        EXPECT_EQ(in.U16(), 6);
        in.Skip(2);
        EXPECT_EQ(in.U8(), c.protection) << c.extra;
        EXPECT_EQ(in.U8(), c.regionMask) << c.extra;
        const SimulatedState state = State();
        // The text names the book type just where it was set. In the first case the drive works
        // the value out from the medium, and it must not be stored as if someone had chosen it.
        EXPECT_EQ(FormatState(state).find("book-type") != std::string::npos, c.bookType == 0);
        SimulatedState again;
        ASSERT_EQ(ParseState(FormatState(state), again), kNoErr);
        EXPECT_EQ(again.regionMask, c.regionMask);
    }
    // A CD has no DVD structures at all.
    Make(MediumKind::kCdR);
    std::vector<uint8_t> none;
    EXPECT_FALSE(fDrive->Structure(mmc::kStructureCopyright, none).Ok());
}

// The Q sub-channel's codes: a catalogue number and ISRCs that the state gives are valid and read back
// as they stand; a track without one, and a disc without any, answer with the valid bit clear.
TEST_F(SimulatedDrive, TheSubChannelTellsTheCodesTheStateGives)
{
    Make(MediumKind::kCdR, 4096);
    SimulatedState state = State();
    // The numbers of a track are its session, its start, its length and the address after its last
    // sector. The second one starts at 300 and is 300 long, so it ends at 600, and the written
    // count below has to agree with that.
    state.tracks = {{1, 0, 300, 300, SimulatedState::TrackState::kClosed, true},
                    {1, 300, 300, 600, SimulatedState::TrackState::kClosed, true}};
    state.status = DiscStatus::kComplete;
    state.written = 600;
    // The codes go in as text, so that they pass through the parser as a real state file's would.
    // Using state as both source and target works because FormatState has made its string before
    // ParseState starts to fill the result.
    ASSERT_EQ(ParseState(FormatState(state) + "catalogue=0123456789012\nisrc=2:QVAB12600042\n", state),
              kNoErr);
    ASSERT_EQ(WriteStateFile(fState.string(), state), kNoErr);
    // The open drive still has the blank disc it started with; it has to be opened again to take
    // up the file just written.
    Reopen();
    struct Case {
        uint8_t format, track;
        const char* code;
    } cases[] = {{mmc::kSubChannelMediaCatalog, 0, "0123456789012"},
                 {mmc::kSubChannelTrackIsrc, 2, "QVAB12600042"},
                 {mmc::kSubChannelTrackIsrc, 1, ""}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(fDrive->SubChannel(c.format, c.track, data).Ok());
        const std::string code(c.code);
        // The top bit of byte 8 tells whether there is a code, and the code itself starts at byte
        // 9. A catalogue number of 13 digits thus fills bytes 9 to 21, and byte 22 is the first
        // that must be zero.
        EXPECT_EQ((data.at(8) & 0x80) != 0, !code.empty()) << c.code;
        EXPECT_EQ(std::string(data.begin() + 9, data.begin() + 9 + long(code.size())), code);
        // After the code the block is zero.
        EXPECT_EQ(data.at(9 + code.size()), 0) << c.code;
    }
    // The drive has been opened and used since the file was written. The codes must still be in
    // the file and must survive being formatted and parsed once more.
    SimulatedState again;
    ASSERT_EQ(ParseState(FormatState(State()), again), kNoErr);
    EXPECT_EQ(again.catalogue, "0123456789012");
    EXPECT_EQ(again.isrcs.at(2), "QVAB12600042");
    for (const char* bad : {"catalogue=12345\n", "catalogue=01234567890ab\n", "isrc=0:QVAB12600042\n",
                            "isrc=2:QVAB126\n", "isrc=QVAB12600042\n"})
        EXPECT_EQ(ParseState("medium=cd-r\ncapacity=1000\n" + std::string(bad), again), kErrParam) << bad;
}

// CD-Text that the state gives comes as READ TOC format 5 packs whose CRCs and texts Python checks on its
// own: per pack type, the texts of the disc and its tracks in order, each ended by a zero, in Latin-1.
TEST_F(SimulatedDrive, CDTextFromTheStateComesAsPacksThatPythonReads)
{
    Make(MediumKind::kCdR, 4096);
    SimulatedState state = State();
    state.tracks = {{1, 0, 300, 300, SimulatedState::TrackState::kClosed, true},
                    {1, 300, 300, 600, SimulatedState::TrackState::kClosed, true},
                    {1, 600, 300, 900, SimulatedState::TrackState::kClosed, true}};
    state.status = DiscStatus::kComplete;
    state.written = 900;
    // Number 0 is the disc itself. Track 2 has no title and only the disc has a performer: the
    // gaps must come out as empty texts, or the later texts would move to the wrong track. The é
    // takes two bytes here and a single one in the Latin-1 of the packs.
    const std::string texts = "cd-text-title=0:Chansons d'été\ncd-text-title=1:Premier\n"
                              "cd-text-title=3:A title long enough to run over two packs\n"
                              "cd-text-performer=0:Ensemble Arlo\n";
    ASSERT_EQ(ParseState(FormatState(state) + texts, state), kNoErr);
    ASSERT_EQ(WriteStateFile(fState.string(), state), kNoErr);
    Reopen();
    std::vector<uint8_t> answer;
    ASSERT_TRUE(fDrive->Toc(mmc::kTocFormatCdText, answer).Ok());
    ASSERT_GE(answer.size(), 4u);
    // The answer as long as its header says.
    answer.resize(std::min(answer.size(), size_t(answer[0] << 8 | answer[1]) + 2));
    // The bytes travel to Python as hexadecimal digits, because a command line argument cannot
    // carry zero bytes.
    std::string hex;
    for (const uint8_t byte : answer)
        hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    // A pack has 18 bytes: type, track, running number, a byte of further flags, 12 bytes of text
    // and a CRC that is stored inverted. The script drops the header of four bytes, checks number
    // and CRC of each pack and joins the text parts per type, since a text may run from one pack
    // into the next. Splitting at the zeros then gives four texts, for the disc and its three
    // tracks.
    const char* script = R"(
import binascii, sys
data = bytes.fromhex(sys.argv[1])[4:]
packs = [data[i:i + 18] for i in range(0, len(data), 18)]
texts = {}
for n, p in enumerate(packs):
    assert len(p) == 18 and p[2] == n, n
    assert binascii.crc_hqx(p[:16], 0) ^ 0xFFFF == int.from_bytes(p[16:], 'big'), 'crc of pack %d' % n
    if p[0] in (0x80, 0x81):
        texts.setdefault(p[0], [p[1], b''])[1] += p[4:16]
size = [p for p in packs if p[0] == 0x8F]
assert len(size) == 3 and size[0][5:7] == bytes([1, 3]), 'size packs'
for kind, (first, text) in sorted(texts.items()):
    for track, t in enumerate(text.split(b'\0')[:4], first):
        print(hex(kind), track, t.decode('latin-1'))
)";
    EXPECT_EQ(
        ShellOutput("python3 -c " + Quoted(script) + " " + hex),
        "0x80 0 Chansons d'été\n0x80 1 Premier\n0x80 2 \n0x80 3 A title long enough to run over two packs\n"
        "0x81 0 Ensemble Arlo\n0x81 1 \n0x81 2 \n0x81 3 \n");
    // Kept when the state is written again; a disc without CD-Text answers just the header.
    SimulatedState again;
    ASSERT_EQ(ParseState(FormatState(State()), again), kNoErr);
    EXPECT_EQ(again.cdTextTitles.at(3), "A title long enough to run over two packs");
    EXPECT_EQ(again.cdTextPerformers.at(0), "Ensemble Arlo");
    for (const char* bad : {"cd-text-title=100:x\n", "cd-text-title=1:\n", "cd-text-performer=x:y\n",
                            "cd-text-title=1:tab\there\n"})
        EXPECT_EQ(ParseState("medium=cd-r\ncapacity=1000\n" + std::string(bad), again), kErrParam) << bad;
    // A hundred titles of 150 letters and a closing zero make 15,100 bytes. At 12 bytes a pack
    // that takes over 1,250 packs, while the running number of a pack is a single byte and ends at
    // 255.
    std::string tooMuch = "medium=cd-r\ncapacity=1000\n";
    for (int track = 0; track <= 99; ++track)
        tooMuch += "cd-text-title=" + std::to_string(track) + ":" + std::string(150, 'x') + "\n";
    EXPECT_EQ(ParseState(tooMuch, again), kErrParam);
}

TEST_F(SimulatedDrive, AnImageWrittenThroughTheDriveIsWhatOutsideToolsRead)
{
    TempFolder source;
    WriteBytes(source / "VIDEO_TS" / "VIDEO_TS.IFO", RandomBytes(10000, 3));
    WriteBytes(source / "DATA.BIN", RandomBytes(300000, 4));
    const std::string iso = (fFolder / "made.iso").string();
    ShellOutput("genisoimage -quiet -V SIMULATED -o " + Quoted(iso) + " " + Quoted(source.Path().string()));
    auto image = ReadBytes(iso);
    // The medium is written in whole sectors; a remainder would be lost in the division below and
    // the comparison would cover bytes that were not sent.
    ASSERT_EQ(image.size() % mmc::kSectorSize, 0u);
    const uint32_t sectors = uint32_t(image.size() / mmc::kSectorSize);

    Make(MediumKind::kDvdMinusR);
    ASSERT_TRUE(fDrive->WriteParameters(mmc::kWriteTypeSessionAtOnce, false).Ok());
    // Writing the session at once needs its size beforehand, so the sectors of the whole image are
    // reserved before the first write.
    ASSERT_TRUE(fDrive->Reserve(sectors).Ok());
    for (uint32_t lba = 0; lba < sectors; lba += 16) {
        const uint32_t count = std::min<uint32_t>(16, sectors - lba);
        std::vector<uint8_t> chunk(image.begin() + lba * mmc::kSectorSize,
                                   image.begin() + (lba + count) * mmc::kSectorSize);
        ASSERT_TRUE(fDrive->WriteBytes(lba, chunk).Ok());
    }
    ASSERT_TRUE(fDrive->Simple(mmc::kSynchronizeCache).Ok());
    ASSERT_TRUE(fDrive->WaitReady());
    ASSERT_TRUE(fDrive->Close(mmc::kCloseSession).Ok());
    // The drive is closed before other programs read the file of its medium.
    fDrive.reset();
    fTransport.reset();

    const std::string medium = fState.string() + kMediumSuffix;
    // The comparison stops at the length of the image, as the file of the medium may go on after
    // it. The volume name found by isoinfo then shows that the file can be read as a disc image
    // without the drive.
    EXPECT_EQ(
        Shell("cmp -n " + std::to_string(image.size()) + " " + Quoted(iso) + " " + Quoted(medium)).status, 0);
    EXPECT_NE(ShellOutput("isoinfo -d -i " + Quoted(medium)).find("Volume id: SIMULATED"), std::string::npos);
    EXPECT_EQ(State().status, DiscStatus::kComplete);
}

TEST_F(SimulatedDriveThread, ThreadsShareOneModelOfTheDrive)
{
    Make(MediumKind::kDvdPlusR, 8192);
    // A second transport on the same path, for the watcher alone. Each thread has its own
    // transport and helper, so what the two threads share is the model behind them.
    std::unique_ptr<Transport> second;
    ASSERT_EQ(OpenTransport(fState.string(), false, second), kNoErr);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread watcher([&] {
        DriveCommands drive(*second);
        uint32_t last = 0;
        while (!done) {
            std::vector<uint8_t> track;
            if (!drive.TrackInformation(mmc::kTrackByNumber, 1, track).Ok()) {
                ++failures;
                continue;
            }
            // The next writable address only grows, and is always a whole number of writes.
            const uint32_t next = Be32(track, 12);
            // The writer moves on by 16 sectors at a time, so 0, 16, 32 and so on are the
            // addresses to be seen. A smaller value than before, or one such as 24, would mean
            // that the watcher saw a write half done or an outdated state.
            if (next < last || next % 16 != 0)
                ++failures;
            last = next;
        }
    });
    for (uint32_t lba = 0; lba < 4096; lba += 16)
        ASSERT_TRUE(fDrive->Write(lba, 16, uint8_t(lba)).Ok());
    done = true;
    // The watcher is joined before the count is compared, so that its last round is included.
    watcher.join();
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 1).Ok());
    ASSERT_TRUE(fDrive->WaitReady());
    std::vector<uint8_t> data;
    ASSERT_TRUE(fDrive->Read(4080, 16, data).Ok());
    // Each write was filled with the low byte of its address. For 4080 that is 240, as 4080 = 15 *
    // 256 + 240.
    EXPECT_EQ(data[0], uint8_t(4080));
}

namespace {

// Multiplication in the field of the CD's Reed-Solomon codes, GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1.
uint8_t Times(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    for (; b; b >>= 1) {
        if (b & 1)
            product ^= a;
        // Multiplies a by x. The bit shifted out stands for x^8 and is replaced by the
        // polynomial's lower terms, 0x1D, to keep the result in one byte: 0x80 becomes 0x100, and
        // with 0x1D applied and the ninth bit cut off, 0x1D.
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
    }
    return product;
}

// Whether the symbols form a codeword: both syndromes, the plain sum and the sum weighted by powers of
// alpha (2) from alpha^(n-1) for the first symbol down to 1 for the last, are zero.
bool IsCodeword(const std::vector<uint8_t>& symbols)
{
    uint8_t plain = 0, weighted = 0;
    for (const uint8_t symbol : symbols) {
        plain ^= symbol;
        weighted = uint8_t(Times(weighted, 2) ^ symbol);  // Horner's rule
    }
    // One changed symbol alters the plain sum by the XOR of its old and new values, which is not
    // zero, so a single wrong byte cannot pass. The weighted sum depends on the position as well
    // and catches equal changes in two places.
    return plain == 0 && weighted == 0;
}

// Checks every P and Q codeword of a Mode 1 sector by its syndromes, apart from the encoder.
bool ParityHolds(const std::vector<uint8_t>& sector)
{
    // The 12 sync bytes are not covered by the parity, so offsets count from the header at byte
    // 12. The first 2,064 bytes are 24 rows of 86, the P parity adds two rows up to 2236, and the
    // Q parity takes the last 104.
    const uint8_t* words = sector.data() + 12;  // the header, the data, the codes and the parity
    for (size_t major = 0; major < 86; ++major) {
        std::vector<uint8_t> column;
        // A P codeword is a column: every 86th byte, 24 of them from the data rows and two of
        // parity. The last column ends at 85 + 86 * 25 = 2235, the last byte before the Q parity.
        for (size_t k = 0; k < 26; ++k)
            column.push_back(words[(major >> 1) * 2 + (major & 1) + 86 * k]);
        if (!IsCodeword(column))
            return false;
    }
    for (size_t major = 0; major < 52; ++major) {
        std::vector<uint8_t> diagonal;
        // A Q codeword runs diagonally. A step of 88 goes one row down and one pair of bytes to
        // the right, and wraps at 2236: the last diagonal starts at 25 * 86 + 1 = 2151 and goes on
        // at 3. Its 43 bytes include P parity, so the P bytes have to be right before Q can be.
        // Its two parity bytes stand apart, 52 bytes from each other.
        size_t index = (major >> 1) * 86 + (major & 1);
        for (size_t k = 0; k < 43; ++k) {
            diagonal.push_back(words[index]);
            index = (index + 88) % 2236;
        }
        diagonal.push_back(words[2236 + major]);
        diagonal.push_back(words[2236 + 52 + major]);
        if (!IsCodeword(diagonal))
            return false;
    }
    return true;
}

}  // namespace

TEST(CdSector, TheErrorDetectionCodeIsTheCatalogueCrcAndTheParityCatchesOneChangedByte)
{
    // CRC-32/CD-ROM-EDC of the standard check string.
    const std::string check = "123456789";
    EXPECT_EQ(cd::Edc(std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0x6EC2EDC4u);
    const auto data = RandomBytes(cd::kUserDataLength, 7);
    std::vector<uint8_t> sector(cd::kSectorLength);
    cd::MakeMode1Sector(4500, data, sector);
    uint32_t lba = 0;
    ASSERT_TRUE(cd::AddressOf(sector, lba));
    EXPECT_EQ(lba, 4500u);
    // 4,650 frames at 75 a second are 62 seconds, or 1 minute, 2 seconds and 0 frames.
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 12, sector.begin() + 16),
              (std::vector<uint8_t>{0x01, 0x02, 0x00, 0x01}))  // 01:02:00 in BCD, Mode 1
        << "4,500 + 150 frames";
    EXPECT_TRUE(cd::IsIntactMode1(sector));
    EXPECT_TRUE(ParityHolds(sector));
    // These bytes are the first of the user data, one near its end, one in the P parity, which
    // starts at 2076, and one in the Q parity, which starts at 2248. A change in the parity has to
    // be noticed just like one in the data.
    for (const size_t at : {size_t(16), size_t(2000), size_t(2100), size_t(2300)}) {
        auto changed = sector;
        changed[at] ^= 0x01;
        EXPECT_FALSE(cd::IsIntactMode1(changed)) << at;
        EXPECT_FALSE(ParityHolds(changed)) << at;
    }
}

TEST_F(SimulatedDrive, ACdKeepsWholeSectorsThatReadCdGivesAndAudioHasNoUserData)
{
    Make(MediumKind::kCdR, 1000);
    // The session is left open for more, as an audio track and a third track are to follow on the
    // same disc.
    ASSERT_TRUE(fDrive->WriteParameters(mmc::kWriteTypeTrackAtOnce, false, mmc::kMultiSessionOpen).Ok());
    const auto data = RandomBytes(10 * mmc::kSectorSize, 3);
    auto sent = data;
    ASSERT_TRUE(fDrive->WriteBytes(0, sent).Ok());
    ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 1).Ok());
    ASSERT_TRUE(fDrive->WaitReady());

    std::vector<uint8_t> back;
    ASSERT_TRUE(fDrive->Read(0, 10, back).Ok());
    EXPECT_TRUE(back == data);
    ASSERT_TRUE(fDrive->ReadCd(0, 10, mmc::kReadCdMode1, mmc::kReadCdUserData, 2048, back).Ok());
    EXPECT_TRUE(back == data);
    ASSERT_TRUE(fDrive->ReadCd(0, 10, mmc::kReadCdAnyType, mmc::kReadCdWholeSector, 2352, back).Ok());
    for (uint32_t i = 0; i < 10; ++i) {
        const auto sector = std::span<const uint8_t>(back).subspan(i * 2352, 2352);
        // Starts at a value outside 0 to 9, so that an address left unset cannot match by chance.
        uint32_t lba = 99;
        EXPECT_TRUE(cd::AddressOf(sector, lba) && lba == i);
        EXPECT_TRUE(cd::IsIntactMode1(sector)) << i;
        // In a Mode 1 sector the user data stands behind 12 sync bytes and 4 of header, at bytes
        // 16 to 2063.
        EXPECT_TRUE(std::equal(sector.begin() + 16, sector.begin() + 2064, data.begin() + i * 2048)) << i;
    }

    // An audio track: whole sectors sent as they are, which only READ CD gives back.
    ASSERT_TRUE(fDrive
                    ->WriteParameters(mmc::kWriteTypeTrackAtOnce, false, mmc::kMultiSessionOpen,
                                      mmc::kTrackModeAudio, mmc::kDataBlockRaw)
                    .Ok());
    std::vector<uint8_t> track;
    ASSERT_TRUE(fDrive->TrackInformation(mmc::kTrackByNumber, mmc::kInvisibleTrack, track).Ok());
    // The drive is asked for the next writable address; the new track's start is not taken for
    // granted as 10, the end of the data.
    const uint32_t start = Be32(track, 12);
    const auto audio = RandomBytes(5 * 2352, 4);
    sent = audio;
    std::vector<uint8_t> wrongSize(5 * 2048);
    // The write fails with an error and not with a sense code: the buffer's size does not fit the
    // block type set before, and the correct write after it finds the same address still free.
    EXPECT_EQ(fDrive->WriteBytes(start, wrongSize).error, kErrParam) << "the block type says 2,352 bytes";
    ASSERT_TRUE(fDrive->WriteRaw(start, sent).Ok());
    ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 2).Ok());
    ASSERT_TRUE(fDrive->WaitReady());
    Reopen();
    EXPECT_TRUE(fDrive->Read(start, 1, back).Failed(kIllegal, mmc::kAscIllegalModeForTrack));
    EXPECT_TRUE(fDrive->ReadCd(start, 5, mmc::kReadCdMode1, mmc::kReadCdWholeSector, 2352, back)
                    .Failed(kIllegal, mmc::kAscIllegalModeForTrack));
    ASSERT_TRUE(fDrive->ReadCd(start, 5, mmc::kReadCdAudio, mmc::kReadCdWholeSector, 2352, back).Ok());
    EXPECT_TRUE(back == audio);
    // The two sectors are the last one before the audio track and its first. A read that asks for
    // audio has to fail as a whole if one sector in its range is of another type.
    EXPECT_TRUE(fDrive->ReadCd(start - 1, 2, mmc::kReadCdAudio, mmc::kReadCdWholeSector, 2352, back)
                    .Failed(kIllegal, mmc::kAscIllegalModeForTrack))
        << "the last data sector is no audio";
    EXPECT_TRUE(fDrive->ReadCd(start, 6, mmc::kReadCdAudio, mmc::kReadCdWholeSector, 2352, back)
                    .Failed(kIllegal, mmc::kAscLbaOutOfRange))
        << "past the written sectors";
    EXPECT_TRUE(fDrive->ReadCd(0, 1, mmc::kReadCdAnyType, 0x58, 2336, back)
                    .Failed(kIllegal, mmc::kAscInvalidFieldInCdb));
    // Data sent whole carries its own headers: here Mode 2 Form 1, whose user data follows a subheader.
    ASSERT_TRUE(fDrive
                    ->WriteParameters(mmc::kWriteTypeTrackAtOnce, false, mmc::kMultiSessionOpen,
                                      mmc::kTrackModeData, mmc::kDataBlockRaw)
                    .Ok());
    std::vector<uint8_t> mode2(2 * 2352);
    const auto form1 = RandomBytes(2 * 2048, 5);
    for (size_t i = 0; i < 2; ++i) {
        // MakeMode1Sector supplies the sync bytes and the address. The sector is then turned into
        // Mode 2 by setting the mode in byte 15 and copying the user data to byte 24, as a
        // subheader of eight bytes comes before it. The addresses start at start + 5, behind the
        // five audio sectors.
        cd::MakeMode1Sector(uint32_t(start + 5 + i), std::span(form1).subspan(i * 2048, 2048),
                            std::span(mode2).subspan(i * 2352, 2352));
        mode2[i * 2352 + 15] = 2;
        std::copy_n(form1.begin() + ptrdiff_t(i * 2048), 2048, mode2.begin() + ptrdiff_t(i * 2352 + 24));
    }
    sent = mode2;
    ASSERT_TRUE(fDrive->WriteRaw(start + 5, sent).Ok());
    ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 3).Ok());
    ASSERT_TRUE(fDrive->WaitReady());
    // READ finds the user data at byte 24 from the mode in the sector's own header. With the
    // offset of Mode 1 the bytes would be eight too early.
    ASSERT_TRUE(fDrive->Read(start + 5, 2, back).Ok());
    EXPECT_TRUE(back == form1);
    EXPECT_TRUE(fDrive->ReadCd(start + 5, 1, mmc::kReadCdMode1, mmc::kReadCdWholeSector, 2352, back)
                    .Failed(kIllegal, mmc::kAscIllegalModeForTrack));
    ASSERT_TRUE(fDrive->ReadCd(start + 5, 2, mmc::kReadCdAnyType, mmc::kReadCdWholeSector, 2352, back).Ok());
    EXPECT_TRUE(back == mode2);
    // Track 3 is closed already; closing it once more is accepted.
    ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 3).Ok());
    ASSERT_TRUE(fDrive->WaitReady());

    std::vector<uint8_t> toc;
    ASSERT_TRUE(fDrive->Toc(mmc::kTocFormatToc, toc).Ok());
    // The second byte of a track's descriptor, at 5 and 13, carries the control bits in its lower
    // half: 4 marks data and 0 audio.
    EXPECT_EQ(toc[5], 0x14) << "track 1 is data";
    EXPECT_EQ(toc[13], 0x10) << "track 2 is audio";
    EXPECT_TRUE(State().tracks[1].audio);

    // A DVD has neither whole sectors nor audio.
    Make(MediumKind::kDvdPlusR);
    // The refusal concerns the raw block type: the same write type with ordinary blocks is taken
    // on a DVD-R elsewhere in these tests.
    EXPECT_TRUE(
        fDrive
            ->WriteParameters(mmc::kWriteTypeSessionAtOnce, false, 0, mmc::kTrackModeData, mmc::kDataBlockRaw)
            .Failed(kIllegal, mmc::kAscInvalidFieldInParameterList));
    ASSERT_TRUE(fDrive->Write(0, 16, 9).Ok());
    EXPECT_TRUE(fDrive->ReadCd(0, 1, mmc::kReadCdAnyType, mmc::kReadCdWholeSector, 2352, back)
                    .Failed(kIllegal, mmc::kAscIllegalModeForTrack));
}

TEST_F(SimulatedDrive, AWriteSpeedIsTakenAsTheDriveOffersItAndKept)
{
    struct Case {
        uint32_t kilobytes;  // in one second
        uint32_t taken;
    };
    Make(MediumKind::kDvdPlusR);
    const uint32_t x = mmc::kDvdSpeedKBps;
    // A request is lowered to the nearest speed on offer: 8x and one kilobyte more gives 8x, and
    // the largest number gives the top speed, 16x. One below the slowest speed, such as 1000, is
    // raised to 4x.
    for (const Case c : {Case{4 * x, 4 * x}, Case{6000, 4 * x}, Case{8 * x + 1, 8 * x},
                         Case{0xFFFFFFFF, 16 * x}, Case{1000, 4 * x}}) {
        ASSERT_TRUE(fDrive->SetStreaming(0, 4095, c.kilobytes, 1000).Ok()) << c.kilobytes;
        EXPECT_EQ(State().writeSpeed, c.taken) << c.kilobytes;
    }
    // The speed is the amount divided by the time: 8x spread over 2,000 ms is 4x.
    ASSERT_TRUE(fDrive->SetStreaming(0, 4095, 8 * x, 2000).Ok()) << "half as much in a second";
    EXPECT_EQ(State().writeSpeed, 4 * x);
    // The range here ends at 9, before its start at 10. The next request gives a time of 0 ms, for
    // which no speed can be worked out.
    EXPECT_TRUE(
        fDrive->SetStreaming(10, 9, 8 * x, 1000).Failed(kIllegal, mmc::kAscInvalidFieldInParameterList));
    EXPECT_TRUE(
        fDrive->SetStreaming(0, 4095, 8 * x, 0).Failed(kIllegal, mmc::kAscInvalidFieldInParameterList));
    EXPECT_EQ(State().writeSpeed, 4 * x) << "a refused request changes nothing";

    Make(MediumKind::kCdR, 1000);
    const uint32_t c = mmc::kCdSpeedKBps;
    ASSERT_TRUE(fDrive->SetCdSpeed(mmc::kCdSpeedFastest).Ok());
    EXPECT_EQ(State().writeSpeed, 48 * c);
    // 20x is not on offer, and the next lower speed, 16x, is taken. It is also what the state
    // still holds after the drive is opened again.
    ASSERT_TRUE(fDrive->SetCdSpeed(uint16_t(20 * c)).Ok());
    EXPECT_EQ(State().writeSpeed, 16 * c);
    EXPECT_TRUE(fDrive->SetCdSpeed(0).Failed(kIllegal, mmc::kAscInvalidFieldInCdb));
    Reopen();
    EXPECT_EQ(State().writeSpeed, 16 * c);
}

TEST_F(SimulatedDrive, TheFullTableOfContentsIsACdsAlone)
{
    // A DVD or BD drive refuses the full table of contents, which only a CD's lead-in carries; the
    // programs that ask for it fall back on the track information.
    for (const MediumKind kind : {MediumKind::kCdR, MediumKind::kDvdPlusR, MediumKind::kBdR}) {
        SCOPED_TRACE(MediumKindName(kind));
        Make(kind);
        ASSERT_TRUE(fDrive->Write(0, 300, 1).Ok());
        ASSERT_TRUE(fDrive->Close(mmc::kCloseTrack, 1).Ok());
        ASSERT_TRUE(fDrive->WaitReady());
        std::vector<uint8_t> toc;
        const Result full = fDrive->Toc(mmc::kTocFormatFullToc, toc);
        if (kind == MediumKind::kCdR) {
            ASSERT_TRUE(full.Ok());
            // A0, A1, A2 and the track; A2 holds the lead-out at 300 + 150 frames = 0:06:00.
            EXPECT_EQ(Be16(toc, 0), 2 + 4 * 11);
            // Entries are 11 bytes long and start at 4, so the third begins at 26. Its byte 3 says
            // what it describes, and bytes 8 to 10 give minute, second and frame: 450 frames at 75
            // a second are 6 seconds.
            EXPECT_EQ(toc[4 + 2 * 11 + 3], 0xA2);
            EXPECT_EQ(toc[4 + 2 * 11 + 8], 0);
            EXPECT_EQ(toc[4 + 2 * 11 + 9], 6);
            EXPECT_EQ(toc[4 + 2 * 11 + 10], 0);
        } else {
            EXPECT_TRUE(full.Failed(mmc::kIllegalRequest, mmc::kAscInvalidFieldInCdb));
        }
        // The plain table of contents is there for all three kinds of disc, so the refusal above
        // concerns the format asked for and not the disc.
        EXPECT_TRUE(fDrive->Toc(mmc::kTocFormatToc, toc).Ok());
    }
}
