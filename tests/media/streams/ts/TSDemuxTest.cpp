// Packets routed by PID and checked by their client: continuity, scrambling, adaptation fields and the
// bounds of a damaged header.
#include "media/streams/ts/TSDemux.h"

#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Packet = std::array<uint8_t, 188>;

// control: 1 payload, 2 adaptation field, 3 both, 0 neither.
Packet MakePacket(int pid, int counter, int control = 1, int fieldLength = 0, int scrambling = 0,
                  bool start = false)
{
    Packet p{};
    p.fill(0xA5);
    p[0] = 0x47;
    p[1] = uint8_t((start ? 0x40 : 0) | pid >> 8);
    p[2] = uint8_t(pid);
    p[3] = uint8_t(scrambling << 6 | control << 4 | counter);
    if (control & 2)
        p[4] = uint8_t(fieldLength);
    return p;
}

class Recorder : public TSDemuxClient {
public:
    explicit Recorder(int32_t id, int32_t answer = 0) : TSDemuxClient(id), fAnswer(answer) {}
    int32_t AdaptationFieldArrived(int32_t pid, const uint8_t*, int32_t length, bool) override
    {
        events.push_back("field " + std::to_string(pid) + " " + std::to_string(length));
        return 0;
    }
    int32_t GoodPacketArrived(int32_t pid, const uint8_t*, int32_t length, bool) override
    {
        events.push_back("payload " + std::to_string(pid) + " " + std::to_string(length));
        return fAnswer;
    }
    void BadPacketArrived(int32_t pid) override { events.push_back("bad " + std::to_string(pid)); }
    std::vector<std::string> events;
    int32_t fAnswer = 0;
};

class Filter : public TSHardwarePIDFilter {
public:
    void AddPID(int32_t pid) override { calls.push_back("add " + std::to_string(pid)); }
    void RemovePID(int32_t pid) override { calls.push_back("remove " + std::to_string(pid)); }
    void CommitPIDs(bool) override { calls.push_back("commit"); }
    bool PassesPID(int32_t) override { return true; }
    std::vector<std::string> calls;
};

std::vector<uint8_t> Block(std::initializer_list<Packet> packets)
{
    std::vector<uint8_t> bytes;
    for (const Packet& p : packets)
        bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}

int32_t Route(TSDemux& demux, const std::vector<uint8_t>& block)
{
    return demux.AddPackets(block.data(), int32_t(block.size() / 188), 0);
}

using testing::ElementsAre;

// The router's lock belongs to the thread layer.
class TSDemuxRouting : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
};

}  // namespace

TEST_F(TSDemuxRouting, ContinuityErrorsAreReportedBeforeTheirPacketAndResynchronise)
{
    TSDemux demux;
    Recorder client(demux.GetNextClientID());
    ASSERT_EQ(demux.AddClient(100, client.GetClientID(), &client), 0);
    // 5, 6, 8 (7 lost), 8 again (a packet sent twice: passed over, no loss), then 15 wraps to 0.
    Route(demux, Block({MakePacket(100, 5), MakePacket(100, 6), MakePacket(100, 8), MakePacket(100, 8)}));
    EXPECT_EQ(client.GetExpectedContinuity(), 9);
    Route(demux, Block({MakePacket(100, 9), MakePacket(100, 15), MakePacket(100, 0)}));
    EXPECT_THAT(client.events,
                ElementsAre("payload 100 184", "payload 100 184", "bad 100", "payload 100 184",
                            "payload 100 184", "bad 100", "payload 100 184", "payload 100 184"));
    EXPECT_EQ(client.GetExpectedContinuity(), 1);
    // The same count with another payload is no copy: packets were lost.
    Packet other = MakePacket(100, 0);
    other.back() ^= 0xFF;
    Route(demux, Block({other}));
    EXPECT_EQ(client.events.back(), "payload 100 184");
    EXPECT_EQ(client.events[client.events.size() - 2], "bad 100");
}

TEST_F(TSDemuxRouting, AdaptationFieldsAndPayloadsAreSeparatedWithinThePacket)
{
    struct Case {
        int control;
        int fieldLength;
        std::vector<std::string> events;
        int expectedAfter;  // the counter after a packet with counter 3
    };
    const Case cases[] = {
        {2, 183, {"field 7 184"}, -1},  // adaptation only: no continuity check
        {0, 0, {}, -1},                 // neither
        {3, 183, {"field 7 184"}, 4},   // a field that fills the packet: checked, no payload
        {3, 10, {"field 7 11", "payload 7 173"}, 4},
        // A damaged length byte never points past the packet.
        {3, 255, {"field 7 184"}, 4},
        {2, 200, {"field 7 184"}, -1},
    };
    for (const Case& c : cases) {
        TSDemux demux;
        Recorder client(demux.GetNextClientID());
        demux.AddClient(7, client.GetClientID(), &client);
        Route(demux, Block({MakePacket(7, 3, c.control, c.fieldLength)}));
        EXPECT_EQ(client.events, c.events) << c.control << " " << c.fieldLength;
        EXPECT_EQ(client.GetExpectedContinuity(), c.expectedAfter) << c.control << " " << c.fieldLength;
    }
    const Packet damaged = MakePacket(7, 0, 3, 250);
    const TS view = TS::Of(damaged.data());
    const uint8_t* payload = nullptr;
    EXPECT_EQ(view.GetAdaptionField(nullptr), 184);
    EXPECT_EQ(view.PeekData(&payload), 0);
    EXPECT_EQ(payload, nullptr);
}

TEST_F(TSDemuxRouting, ScrambledNullAndUnsyncedPacketsAreDroppedUnlessAllowed)
{
    TSDemux demux;
    Recorder strict(demux.GetNextClientID());
    Recorder lenient(demux.GetNextClientID());
    lenient.AllowEncryptedPackets(true);
    lenient.IgnoreContinuityCounter(true);
    demux.AddClient(ts::kAllPIDs, strict.GetClientID(), &strict);
    demux.AddClient(ts::kAllPIDs, lenient.GetClientID(), &lenient);
    Packet unsynced = MakePacket(9, 1);
    unsynced[0] = 0x46;
    Route(demux, Block({MakePacket(9, 0, 1, 0, 2), MakePacket(ts::kNullPID, 0), unsynced}));
    EXPECT_TRUE(strict.events.empty());
    EXPECT_EQ(lenient.events.size(), 3u);
}

TEST_F(TSDemuxRouting, EachClientGetsEachPacketOnceInStreamOrder)
{
    TSDemux demux;
    Recorder both(demux.GetNextClientID());
    Recorder all(demux.GetNextClientID());
    // One counter serves every PID of a client: here the PIDs' counters would clash.
    both.IgnoreContinuityCounter(true);
    all.IgnoreContinuityCounter(true);
    demux.AddClient(100, both.GetClientID(), &both);
    demux.AddClient(200, both.GetClientID(), &both);
    demux.AddClient(ts::kAllPIDs, all.GetClientID(), &all);
    demux.AddClient(100, all.GetClientID(), &all);
    Route(demux, Block({MakePacket(100, 0), MakePacket(200, 0), MakePacket(300, 0), MakePacket(100, 1)}));
    EXPECT_THAT(both.events, ElementsAre("payload 100 184", "payload 200 184", "payload 100 184"));
    EXPECT_THAT(all.events,
                ElementsAre("payload 100 184", "payload 200 184", "payload 300 184", "payload 100 184"));
}

TEST_F(TSDemuxRouting, AClientThatAnswersNonZeroStopsTheBlock)
{
    TSDemux demux;
    Recorder first(demux.GetNextClientID(), -39);
    Recorder second(demux.GetNextClientID());
    demux.AddClient(1, first.GetClientID(), &first);
    demux.AddClient(1, second.GetClientID(), &second);
    EXPECT_EQ(Route(demux, Block({MakePacket(1, 0), MakePacket(1, 1)})), -39);
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_TRUE(second.events.empty());
}

TEST_F(TSDemuxRouting, RegistrationsAreBoundedRemovedAndMovedWithTheFilterTold)
{
    TSDemux demux;
    Filter filter;
    demux.SetHardwarePIDFilter(&filter);
    std::vector<std::unique_ptr<Recorder>> clients;
    for (int i = 0; i < ts::kMaxRegistrations; ++i) {
        clients.push_back(std::make_unique<Recorder>(i % 3));
        ASSERT_EQ(demux.AddClient(i % 5, i % 3, clients.back().get()), 0);
    }
    Recorder extra(99);
    EXPECT_EQ(demux.AddClient(1, 99, &extra), -1);
    std::array<int32_t, 256> pids{};
    EXPECT_EQ(demux.GetActivePIDs(pids.data()), 5);

    // Removing every registration of id 1 also catches those moved into an examined slot.
    demux.RemoveClient(ts::kAllPIDs, 1);
    Route(demux, Block({MakePacket(0, 0), MakePacket(1, 0), MakePacket(2, 0)}));
    for (size_t i = 0; i < clients.size(); ++i)
        EXPECT_EQ(clients[i]->events.empty(), i % 3 == 1 || (i % 5) > 2) << i;

    filter.calls.clear();
    demux.AddClient(ts::kNoPID, 50, &extra);
    filter.calls.clear();
    demux.ChangeClientPID(ts::kNoPID, 50);
    demux.ChangeClientPID(100, 50);
    demux.ChangeClientPID(100, 50);
    demux.UpdatePIDs();
    EXPECT_THAT(filter.calls, ElementsAre("add 100", "commit"));
}

TEST_F(TSDemuxRouting, NothingRegisteredRoutesNothing)
{
    TSDemux demux;
    const auto block = Block({MakePacket(1, 0)});
    EXPECT_EQ(Route(demux, block), 0);
}

// A client may leave, or register another PID, while it is handed its packets; the others of the block
// still get theirs, and the change holds from the next block.
TEST_F(TSDemuxRouting, AClientThatLeavesOrRegistersDuringItsPacketsLeavesTheOthersTheirs)
{
    class Leaver : public Recorder {
    public:
        Leaver(int32_t id, TSDemux& demux) : Recorder(id), fDemux(demux) {}
        int32_t GoodPacketArrived(int32_t pid, const uint8_t* payload, int32_t length,
                                  bool unitStart) override
        {
            fDemux.RemoveClient(ts::kAllPIDs, GetClientID());
            fDemux.AddClient(300, 77, &fLater);
            return Recorder::GoodPacketArrived(pid, payload, length, unitStart);
        }
        TSDemux& fDemux;
        Recorder fLater{77};
    };
    TSDemux demux;
    Leaver leaver(demux.GetNextClientID(), demux);
    std::vector<std::unique_ptr<Recorder>> others;
    demux.AddClient(100, leaver.GetClientID(), &leaver);
    for (int i = 0; i < 8; ++i) {
        others.push_back(std::make_unique<Recorder>(demux.GetNextClientID()));
        demux.AddClient(100 + i % 2, others.back()->GetClientID(), others.back().get());
    }
    Route(demux, Block({MakePacket(100, 0), MakePacket(101, 0), MakePacket(300, 0)}));
    Route(demux, Block({MakePacket(100, 1), MakePacket(300, 1)}));
    EXPECT_THAT(leaver.events, ElementsAre("payload 100 184"));
    EXPECT_THAT(leaver.fLater.events, ElementsAre("payload 300 184"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(others[size_t(i)]->events.size(), i % 2 == 0 ? 2u : 1u) << i;
}
