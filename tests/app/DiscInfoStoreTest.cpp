/*
 * Runs the disc information store against simulated drives and checks the facts it gathers, then
 * tests the text and lookup helpers that need no drive. A gathering test lays out a medium with
 * Load, builds a store on fRecorder, calls Preflight and StartGathering, waits for the finish
 * notification, calls Stop and compares a copy of the facts. Notifications arrive on the gathering
 * thread, so the test thread meets them through the locked list in Changes. That list keeps
 * growing until a test clears it, which matters wherever one test gathers more than once.
 */
#include "DiscInfoFixture.h"

#include "app/CDiscInfoStore.h"
#include "core/LException.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gmock/gmock.h>
#include <mutex>
#include <thread>

using platform::scsi::MediumKind;

namespace {

// Collects the notifications, which arrive on the gathering thread.
struct Changes {
    std::mutex lock;
    std::condition_variable arrived;
    // Grows with each notification and is emptied only by a test that clears it, so counts run
    // over all gatherings since then.
    std::vector<uint32_t> seen;
    void operator()(uint32_t change)
    {
        std::lock_guard guard(lock);
        seen.push_back(change);
        arrived.notify_all();
    }
    // Returns false if the wanted number of finishes has not come within 60 seconds. The condition
    // is checked before the first sleep, so a finish that came before the call still counts.
    // Finishes are counted from the last time seen was cleared, not from this call.
    bool WaitForFinish(size_t finishes = 1)
    {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(60), [&] {
            return size_t(std::count_if(seen.begin(), seen.end(),
                                        [](uint32_t c) { return (c & kDiscInfoFinished) != 0; })) >= finishes;
        });
    }
};

class DiscInfoGathering : public DiscInfoDrive {
protected:
    tDiscInfoFacts Gather()
    {
        // A store left from an earlier gathering is destroyed here, once the new one has been
        // built.
        fStore = std::make_unique<CDiscInfoStore>(*fRecorder, [this](uint32_t c) { fChanges(c); });
        // Preflight fills in the facts about the medium as a whole; other tests read erasable,
        // canBlank and lastTrack straight after it, before a gathering starts.
        fStore->Preflight();
        fStore->StartGathering();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a timeout the test goes on with whatever facts there are.
        EXPECT_TRUE(fChanges.WaitForFinish());
        // Stopping comes before the facts are read, and before a later Load or TearDown destroys
        // the drive that the store was built on.
        fStore->Stop();
        return fStore->Facts();
    }
    // Declared before fStore so that it is destroyed after it: the store's callback writes here
    // until the store is gone.
    Changes fChanges;
    std::unique_ptr<CDiscInfoStore> fStore;
};

TEST_F(DiscInfoGathering, ABlankDiscHasNoTracksAndAllItsSpaceFree)
{
    // With no tracks given, Load keeps the medium as it was created, so all 40000 sectors should
    // be reported free.
    Load(MediumKind::kDvdPlusR, {}, false, 40000);
    const tDiscInfoFacts facts = Gather();
    EXPECT_EQ(facts.discStatus, 0);
    EXPECT_EQ(facts.mediumName, "DVD+R");
    EXPECT_FALSE(facts.erasable);
    EXPECT_FALSE(facts.canBlank);
    EXPECT_EQ(facts.freeSectors, 40000);
    EXPECT_EQ(facts.usedSectors, 0);
    EXPECT_TRUE(facts.tracks.empty());
    EXPECT_TRUE(facts.sessions.empty());
    EXPECT_EQ(facts.title, "Blank disc");
    EXPECT_FALSE(facts.gathering);
    EXPECT_EQ(facts.error, 0);
}

TEST_F(DiscInfoGathering, AClosedDataDiscShowsItsTrackAndTheFileSystemsTheDetectorFinds)
{
    Load(MediumKind::kDvdPlusR, {{1, "HOLIDAY_2026", true}}, false);
    const tDiscInfoFacts facts = Gather();
    EXPECT_EQ(facts.discStatus, 2);
    // The tracks fill only part of the 40000 sectors, but a closed disc takes no more data, so
    // none of the rest counts as free.
    EXPECT_EQ(facts.freeSectors, 0);
    EXPECT_EQ(facts.usedSectors, fUsed);
    ASSERT_EQ(facts.tracks.size(), 1u);
    const tDiscTrackInfo& track = facts.tracks[0];
    EXPECT_EQ(track.session, 1);
    EXPECT_EQ(track.start, 0);
    EXPECT_EQ(track.length, fUsed);
    EXPECT_EQ(track.fileSystems, kFSISO9660 | kFSUDF);
    EXPECT_EQ(track.isoName, "HOLIDAY_2026");
    EXPECT_EQ(track.udfName, "HOLIDAY_2026");
    // Only the start is compared, which leaves the last digit of the UDF revision to the image
    // maker.
    EXPECT_THAT(FileSystemsText(track), testing::StartsWith("ISO 9660, UDF 1.0"));
    EXPECT_EQ(facts.title, "HOLIDAY_2026");  // UDF's name comes before ISO 9660's
    ASSERT_EQ(facts.sessions.size(), 1u);
    EXPECT_FALSE(facts.sessions[0].open);
    EXPECT_EQ(facts.sessions[0].length, fUsed);
}

TEST_F(DiscInfoGathering, AMultiSessionDiscListsEachSessionAndTheOpenOne)
{
    // Load adds an open track in session 2 + 1 = 3 after these, giving four tracks in three
    // sessions: track 1, then tracks 2 and 3, then the open track 4.
    Load(MediumKind::kDvdPlusR, {{1, "FIRST", false}, {2, "SECOND", true}, {2, "THIRD", false}}, true);
    const tDiscInfoFacts facts = Gather();
    EXPECT_EQ(facts.discStatus, 1);
    EXPECT_EQ(facts.freeSectors, 40000 - fUsed);
    EXPECT_EQ(facts.usedSectors, fUsed);
    ASSERT_EQ(facts.tracks.size(), 4u);
    EXPECT_EQ(facts.tracks[0].isoName, "FIRST");
    EXPECT_EQ(facts.tracks[0].fileSystems, kFSISO9660);
    EXPECT_EQ(facts.tracks[1].fileSystems, kFSISO9660 | kFSUDF);
    EXPECT_EQ(facts.tracks[2].isoName, "THIRD");
    EXPECT_TRUE(facts.tracks[3].blank);
    EXPECT_EQ(facts.tracks[3].fileSystems, 0);
    ASSERT_EQ(facts.sessions.size(), 3u);
    EXPECT_THAT(facts.sessions[0].tracks, testing::ElementsAre(1));
    // Sessions list track numbers counted from 1, while facts.tracks is indexed from 0: numbers 2
    // and 3 are tracks[1] and tracks[2].
    EXPECT_THAT(facts.sessions[1].tracks, testing::ElementsAre(2, 3));
    EXPECT_EQ(facts.sessions[1].start, facts.tracks[1].start);
    // A session's length runs from the start of its first track to the end of its last.
    EXPECT_EQ(facts.sessions[1].length,
              facts.tracks[2].start + facts.tracks[2].length - facts.tracks[1].start);
    EXPECT_TRUE(facts.sessions[2].open);
    EXPECT_EQ(facts.sessions[2].start, fUsed);
    EXPECT_EQ(facts.title, "FIRST");
}

TEST_F(DiscInfoGathering, ErasingARewritableDiscStopsTheGatheringAndGathersAgain)
{
    Load(MediumKind::kDvdMinusRw, {{1, "OLD_BACKUP", false}}, false);
    fStore = std::make_unique<CDiscInfoStore>(*fRecorder, [this](uint32_t c) { fChanges(c); });
    fStore->Preflight();
    EXPECT_TRUE(fStore->Facts().erasable);
    EXPECT_TRUE(fStore->Facts().canBlank);
    // Erase while the first gathering may still run: it is joined, never raced.
    fStore->StartGathering();
    fStore->Erase(1);
    // Two finishes are awaited because the gathering that Erase stops reports one too. Waiting for
    // a single one could return before the new gathering had read the erased disc.
    ASSERT_TRUE(fChanges.WaitForFinish(2));
    fStore->Stop();
    const tDiscInfoFacts facts = fStore->Facts();
    EXPECT_EQ(facts.discStatus, 0);
    EXPECT_TRUE(facts.tracks.empty());
    EXPECT_EQ(facts.title, "Blank disc");
    EXPECT_GT(facts.freeSectors, 0);
    // Read anew from the state file, so this checks the medium itself and not just what the store
    // says of it.
    EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
}

TEST_F(DiscInfoGathering, ErasingAWriteOnceDiscFailsAndLeavesItsFacts)
{
    Load(MediumKind::kDvdPlusR, {{1, "KEEP_ME", false}}, false);
    fStore = std::make_unique<CDiscInfoStore>(*fRecorder, [this](uint32_t c) { fChanges(c); });
    fStore->Preflight();
    EXPECT_FALSE(fStore->Facts().canBlank);
    EXPECT_THROW(fStore->Erase(1), LException);
    // The test never calls StartGathering, so this finish comes from the gathering that Erase
    // starts even though it throws.
    ASSERT_TRUE(fChanges.WaitForFinish());
    fStore->Stop();
    ASSERT_EQ(fStore->Facts().tracks.size(), 1u);
    EXPECT_EQ(fStore->Facts().tracks[0].isoName, "KEEP_ME");
}

// A drive that fails partway through the window's erase: the failure keeps the drive's words and the
// place in the erase that met it, and the window gathers anew what the drive reports, the disc still
// written past the address the erase reached (its volume descriptors at 16 and on are there).
TEST_F(DiscInfoGathering, AnEraseThatTheDriveFailsKeepsItsPlaceAndTheDiscWhatTheDriveReports)
{
    // The erase fails at address 8, before the volume descriptors at 16, so the volume's name can
    // still be read afterwards.
    Load(MediumKind::kDvdMinusRw, {{1, "OLD_BACKUP", false}}, false, 40000,
         [](platform::scsi::SimulatedState& s) { s.eraseErrors = {8}; });
    fStore = std::make_unique<CDiscInfoStore>(*fRecorder, [this](uint32_t c) { fChanges(c); });
    fStore->Preflight();
    ASSERT_TRUE(fStore->Facts().canBlank);
    // Holds a copy of the exception, so that it can be examined after the handler has ended.
    std::optional<LException> raised;
    try {
        fStore->Erase(0);
    } catch (const LException& failure) {
        raised = failure;
    }
    // Ends the test here if nothing was thrown; the lines below would otherwise read an empty
    // optional.
    ASSERT_TRUE(raised.has_value()) << "the failing erase ended well";
    EXPECT_THAT(raised->GetErrorString().UTF8(), testing::HasSubstr("could not erase the disc"));
    // Matched only up to the colon, so edits that move the code within that file don't break the
    // test.
    EXPECT_THAT(raised->GetPlace(), testing::StartsWith("recording/devices/CMMCDrive.cpp:"));
    ASSERT_TRUE(fChanges.WaitForFinish());
    fStore->Stop();
    const tDiscInfoFacts facts = fStore->Facts();
    EXPECT_NE(facts.discStatus, 0);
    ASSERT_EQ(facts.tracks.size(), 1u);
    EXPECT_EQ(facts.tracks[0].isoName, "OLD_BACKUP");
    EXPECT_EQ(State().status, platform::scsi::DiscStatus::kComplete);
}

TEST_F(DiscInfoGathering, DestroyingTheStoreDuringGatheringJoinsTheThread)
{
    Load(MediumKind::kDvdPlusR, {{1, "A", false}, {2, "B", false}}, true);
    // How far the thread gets before the reset differs from run to run, so several rounds give it
    // several chances to be caught at work.
    for (int i = 0; i < 5; ++i) {
        auto store = std::make_unique<CDiscInfoStore>(*fRecorder, [this](uint32_t c) { fChanges(c); });
        store->Preflight();
        store->StartGathering();
        store.reset();  // no notification may come after this
        // Read without the lock, which relies on the reset having joined the only thread that adds
        // to the list.
        const size_t count = fChanges.seen.size();
        // Gives a late notification time to show up; without the pause the two counts would match
        // almost regardless.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(fChanges.seen.size(), count);
    }
}

// The disc taken out while its tracks are read: the gathering ends with the drive's answer and lists
// the tracks the drive told (none here), rather than every track the disc information promised as an
// empty one.
TEST_F(DiscInfoGathering, ADiscTakenOutWhileItsTracksAreReadEndsTheGathering)
{
    Load(MediumKind::kDvdPlusR, {{1, "FIRST", false}, {1, "SECOND", false}}, false);
    ASSERT_NE(fRecorder, nullptr);
    const std::string state = fState.string();
    // Runs on the gathering thread and takes the disc out by rewriting the drive's state file. It
    // holds the local state by reference, so Stop has to end the thread before the test returns. A
    // failed ASSERT in here leaves only the lambda, not the test.
    fStore = std::make_unique<CDiscInfoStore>(*fRecorder, [&](uint32_t change) {
        // The worker's first word, before it reads a track.
        if (change == kDiscInfoMedium) {
            platform::scsi::SimulatedState s;
            ASSERT_EQ(platform::scsi::ReadStateFile(state, s), kNoErr);
            s.loaded = false;
            ASSERT_EQ(platform::scsi::WriteStateFile(state, s), kNoErr);
        }
        fChanges(change);
    });
    fStore->Preflight();
    // Two tracks were promised before the disc went, which is what gives the empty list below its
    // meaning.
    ASSERT_EQ(fStore->Facts().lastTrack, 2);
    fStore->StartGathering();
    ASSERT_TRUE(fChanges.WaitForFinish());
    fStore->Stop();
    const tDiscInfoFacts facts = fStore->Facts();
    EXPECT_EQ(facts.error, kErrNoMedium);
    EXPECT_TRUE(facts.tracks.empty());
}

// A drive may report any 32-bit start and size; the used space never turns negative for it.
TEST_F(DiscInfoGathering, ATrackEndingPastWhatACountHoldsCountsAsTheMostItCan)
{
    Load(MediumKind::kDvdPlusR, {{1, "FIRST", false}}, false, 40000, [](platform::scsi::SimulatedState& s) {
        platform::scsi::SimulatedState::Track far;
        far.session = 2;
        // The track ends at 0x7FFFF000 + 0x2000 = 0x80001000, past the largest signed 32-bit
        // value, 0x7FFFFFFF. The used space must therefore stop at INT32_MAX, while the track's
        // own start and length still fit and are reported unchanged.
        far.start = 0x7FFFF000;
        far.size = 0x2000;
        far.next = far.start + far.size;
        far.state = platform::scsi::SimulatedState::TrackState::kClosed;
        s.tracks.push_back(far);
        s.capacity = s.written = far.next;
    });
    // A fatal assertion inside Load returns only from Load, so the test checks again before Gather
    // dereferences the recorder.
    ASSERT_NE(fRecorder, nullptr);
    const tDiscInfoFacts facts = Gather();
    ASSERT_EQ(facts.tracks.size(), 2u);
    EXPECT_EQ(facts.tracks[1].start, 0x7FFFF000);
    EXPECT_EQ(facts.tracks[1].length, 0x2000);
    EXPECT_EQ(facts.usedSectors, INT32_MAX);
    ASSERT_EQ(facts.sessions.size(), 2u);
    EXPECT_EQ(facts.sessions[1].length, 0x2000);
}

TEST_F(DiscInfoGathering, TheMediumStructureGivesTheDiscSizeLayersAndTrackPath)
{
    struct Case {
        MediumKind kind;
        uint8_t layers;
        uint8_t trackPath;
    } cases[] = {{MediumKind::kDvdPlusR, 1, 0},
                 {MediumKind::kDvdPlusRDualLayer, 2, kOppositeTrackPath},
                 {MediumKind::kDvdMinusRDualLayer, 2, kOppositeTrackPath},
                 {MediumKind::kBdR, 1, 0}};
    for (const Case& c : cases) {
        Load(c.kind, {}, false);
        // Without this the finish of the previous case would satisfy the wait at once, and Stop
        // could cut the new gathering short.
        fChanges.seen.clear();
        const tDiscInfoFacts facts = Gather();
        EXPECT_EQ(facts.discSize, kDiscSize120mm) << facts.mediumName;
        EXPECT_EQ(facts.layers, c.layers) << facts.mediumName;
        EXPECT_EQ(facts.trackPath, c.trackPath) << facts.mediumName;
    }
}

// The copyright information is read only from a disc whose book type reads DVD-ROM.
TEST_F(DiscInfoGathering, ADiscReadingAsDVDROMTellsItsCopyProtectionAndRegions)
{
    Load(MediumKind::kDvdPlusR, {{1, "PRESSED", false}}, false, 40000, [](platform::scsi::SimulatedState& s) {
        // Changes the book type alone: the medium is still a DVD+R and mediumName must go on
        // saying so.
        s.bookType = 0;
        s.protection = 1;
        s.regionMask = 0xFD;
    });
    tDiscInfoFacts facts = Gather();
    EXPECT_EQ(facts.bookType, "DVD-ROM");
    EXPECT_EQ(facts.mediumName, "DVD+R");
    EXPECT_TRUE(facts.hasCopyright);
    EXPECT_EQ(facts.protection, 1);
    EXPECT_EQ(facts.regionMask, 0xFD);

    // The same protection and region values, but with the book type left as it was: hasCopyright
    // must stay false although the drive has something to tell.
    Load(MediumKind::kDvdPlusR, {{1, "WRITTEN", false}}, false, 40000, [](platform::scsi::SimulatedState& s) {
        s.protection = 1;
        s.regionMask = 0xFD;
    });
    fChanges.seen.clear();
    facts = Gather();
    EXPECT_EQ(facts.bookType, "DVD+R");
    EXPECT_FALSE(facts.hasCopyright);
}

// The codes of a CD with sound, as the Q sub-channel carries them: the disc's catalogue number and each
// audio track's ISRC; and its CD-Text. A track without them gets none, and a data CD is not asked.
TEST_F(DiscInfoGathering, AnAudioCDTellsItsCatalogueNumberAndItsTracksCodes)
{
    using State = platform::scsi::SimulatedState;
    // Makes a closed track of 300 sectors: audio(300) covers sectors 300 to 599, and next is 600.
    // In this test State names the type and hides the fixture's method of that name.
    const auto audio = [](uint64_t start) {
        return State::Track{1, start, 300, start + 300, State::TrackState::kClosed, true};
    };
    Load(MediumKind::kCdR, {}, false, 40000, [&](State& s) {
        s.tracks = {audio(0), audio(300)};
        s.status = platform::scsi::DiscStatus::kComplete;
        s.written = 600;
        s.catalogue = "0123456789012";
        // Keyed by track number, and track 1 is left out on purpose to show that it gets no code.
        // In the CD-Text maps below, key 0 stands for the disc itself.
        s.isrcs = {{2, "QVAB12600042"}};
        s.cdTextTitles = {{0, "Small Hours"}, {1, "Opening"}, {2, "Last Call"}};
        s.cdTextPerformers = {{0, "The Lanterns"}, {2, "Mira Quell"}};
    });
    tDiscInfoFacts facts = Gather();
    ASSERT_EQ(facts.tracks.size(), 2u);
    EXPECT_EQ(facts.tracks[0].kind, ETrackKind::kAudio);
    EXPECT_EQ(facts.mcn, "0123456789012");
    // The CD-Text of the disc and of each track, as the drive's packs carry it.
    EXPECT_EQ(facts.cdTextTitle, "Small Hours");
    EXPECT_EQ(facts.cdTextPerformer, "The Lanterns");
    EXPECT_EQ(facts.tracks[0].cdTextTitle, "Opening");
    // Track 1 has no performer of its own and must not take over the disc's.
    EXPECT_EQ(facts.tracks[0].cdTextPerformer, "");
    EXPECT_EQ(facts.tracks[1].cdTextTitle, "Last Call");
    EXPECT_EQ(facts.tracks[1].cdTextPerformer, "Mira Quell");
    EXPECT_EQ(facts.tracks[0].isrc, "");
    EXPECT_EQ(facts.tracks[1].isrc, "QVAB12600042");
    EXPECT_NE(std::find(fChanges.seen.begin(), fChanges.seen.end(), uint32_t(kDiscInfoMCN)),
              fChanges.seen.end());

    // A sound CD without any codes: nothing from the disc before may linger in the new facts.
    Load(MediumKind::kCdR, {}, false, 40000, [&](State& s) {
        s.tracks = {audio(0)};
        s.status = platform::scsi::DiscStatus::kComplete;
        s.written = 300;
    });
    fChanges.seen.clear();
    facts = Gather();
    EXPECT_EQ(facts.mcn, "");
    EXPECT_EQ(facts.cdTextTitle, "");
    // at() throws when there are no tracks, so an empty list fails the test instead of being read
    // past its end.
    EXPECT_EQ(facts.tracks.at(0).isrc, "");
    EXPECT_EQ(facts.tracks.at(0).cdTextTitle, "");
}

// What the contents row names, from the medium and its tracks: a volume laid out as a Video CD makes the
// later data tracks its MPEG streams, left unprobed.
TEST_F(DiscInfoGathering, TheKindOfContentsAndAVideoCDsStreams)
{
    struct Case {
        const char* name;
        std::vector<tFixtureTrack> tracks;
        uint8_t type;
        ETrackKind second;
    } cases[] = {
        {"blank", {}, kDataBlank, ETrackKind::kData},
        {"data", {{1, "FILES", false}, {2, "MORE", false}}, kDataData, ETrackKind::kData},
        {"video cd", {{1, "MY_VCD", false}, {2, "STREAM", false}}, kDataVideoCD, ETrackKind::kMPEG},
        {"super video cd",
         {{1, "MY_SVCD", false}, {2, "STREAM", false}},
         kDataSuperVideoCD,
         ETrackKind::kMPEG},
    };
    // Set before Load, since the folders are written into the volume while its image is made. They
    // are what sets these volumes apart from the plain data case.
    fFolders["MY_VCD"] = {"VCD", "MPEGAV"};
    fFolders["MY_SVCD"] = {"SVCD", "MPEG2"};
    for (const Case& c : cases) {
        Load(MediumKind::kDvdPlusR, c.tracks, false);
        fChanges.seen.clear();
        const tDiscInfoFacts facts = Gather();
        EXPECT_EQ(facts.dataType, c.type) << c.name;
        if (c.tracks.size() < 2)
            continue;
        ASSERT_EQ(facts.tracks.size(), 2u) << c.name;
        EXPECT_EQ(facts.tracks[0].kind, ETrackKind::kData) << c.name;
        EXPECT_EQ(facts.tracks[1].kind, c.second) << c.name;
        // An MPEG stream has no volume of its own to show.
        EXPECT_EQ(facts.tracks[1].isoName.empty(), c.second == ETrackKind::kMPEG) << c.name;
    }
}

TEST(DiscInfoMakers, TheLookupStaysInsideTheTable)
{
    // An id leads to a four-digit number, and that number to a maker's name, each entry ending in
    // a carriage return. QVRMED gives 0001, whose line holds a name. The others break off on the
    // way: BADNUM has a one-digit number, NOMAKR's 9999 has no maker line, LOST01's 0042 has an
    // empty name, and the line for CUTOFF's 0007 lacks its ending.
    const std::string table = "QVRMED@=@0001\rBADNUM@=@0\rNOMAKR@=@9999\rLOST01@=@0042\rCUTOFF@=@0007\r"
                              "M#0001$=$Quilvar Test Media\rM#0042$=$\rM#0007$=$No line end";
    struct Case {
        const char* id;
        const char* maker;
    } cases[] = {{"QVRMED", "Quilvar Test Media"},
                 {"BADNUM", ""},
                 {"NOMAKR", ""},
                 {"LOST01", ""},
                 {"CUTOFF", ""},
                 {"UNKNOWN", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(LookupManufacturer(table, c.id), c.maker) << c.id;
    // A table that ends inside its key reads nothing past its end.
    EXPECT_EQ(LookupManufacturer("ABC@=@12", "ABC"), "");
    // Here the id resolves to 0012, but the table stops after two digits of the maker's key.
    EXPECT_EQ(LookupManufacturer("ABC@=@0012\rM#00", "ABC"), "");
    // The table compiled in with the program answers too.
    EXPECT_EQ(LookupManufacturer(LoadManufacturerTable(), "QVRMED"), "Quilvar Test Media");
}

TEST(DiscInfoText, SpeedsAndFileSystems)
{
    // Bit n stands for speed n + 1, so bits 3, 7 and 15 read as 4x, 8x and 16x.
    EXPECT_EQ(SpeedMapText((1ull << 3) | (1ull << 7) | (1ull << 15)), "4x, 8x, 16x");
    // The two ends of the 64-bit map, bit 0 and bit 63. The constants must be 64 bits wide for the
    // shift by 63 to be defined.
    EXPECT_EQ(SpeedMapText(1ull | (1ull << 63)), "1x, 64x");
    EXPECT_EQ(SpeedMapText(0), "");
    tDiscTrackInfo track;
    track.fileSystems = kFSISO9660 | kFSUDF;
    // The high byte is the number before the point and the low byte the two digits after it, zero
    // included: 0x0102 reads 1.02.
    track.udfRevision = 0x0102;
    EXPECT_EQ(FileSystemsText(track), "ISO 9660, UDF 1.02");
}

}  // namespace
