/*
 * Checks the socket classes that let frame and byte readers and writers work on a
 * CMediaEncoderBufferQueues. Bytes go into a queue, the marker closes it, and a socket on the
 * other side takes them out, all on one thread. Sound is swapped between the queue's big-endian
 * bytes and the host's samples on its way through, and access is sequential in both directions.
 */
#include "media/convert/threads/CMediaEncoderBufferQueuesSockets.h"

#include "core/LException.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/Errors.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const CSoundTraits kStereo16(CSampleType::k16Bit, 2, 48000);

class QueueSockets : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    CMediaEncoderBufferQueues fQueues{1000, 8, kMediaBufferPCM};
};

TEST_F(QueueSockets, PullSocketsReadWholeFramesUpToTheMarkerAndThenNothing)
{
    std::vector<uint8_t> bytes(2002);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    // One thread writes and then reads, so everything must fit the pool first: 2002 bytes take
    // three buffers of 1000 and the marker a fourth, out of 8.
    fQueues.WriteData(bytes.data(), static_cast<int32_t>(bytes.size()), kMediaBufferPCM, false);
    fQueues.WriteEOD();
    TRackPtr<CMediaEncoderBufferQueuesDataPullSocket> socket(
        new CMediaEncoderBufferQueuesDataPullSocket(&fQueues));
    EXPECT_EQ(socket->GetFrameCount(), CDataSocket::kOpenLength);

    TRackPtr<CMediaEncoderBufferQueuesSoundPullSocket> sound(
        new CMediaEncoderBufferQueuesSoundPullSocket(kStereo16, &fQueues));
    std::vector<uint8_t> out(4000);
    // 2,002 bytes are 500 frames of 4 and two bytes that make no frame.
    EXPECT_EQ(sound->Read(out.data(), 1000, CDataSocket::kCurrentPosition), 500);
    // Position 500 is where the first read stopped, so naming it is still sequential access.
    EXPECT_EQ(sound->Read(out.data(), 1000, 500), 0);
    EXPECT_EQ(fQueues.GetFreeQueueBufferCount(), 8);  // the marker is back: the queue was not read again
    // Each 16-bit sample has its two bytes swapped, which is what a little-endian host needs.
    EXPECT_EQ(out[0], bytes[1]);
    EXPECT_EQ(out[1], bytes[0]);
}

TEST_F(QueueSockets, SoundArrivesInHostOrderAndLeavesBigEndian)
{
    const uint8_t bigEndian[] = {0x12, 0x34, 0xAB, 0xCD};
    fQueues.WriteData(bigEndian, 4, kMediaBufferPCM, true);
    fQueues.WriteEOD();
    TRackPtr<CMediaEncoderBufferQueuesSoundPullSocket> pull(
        new CMediaEncoderBufferQueuesSoundPullSocket(kStereo16, &fQueues));
    int16_t samples[2] = {};
    ASSERT_EQ(pull->Read(samples, 1, CDataSocket::kCurrentPosition), 1);
    EXPECT_EQ(static_cast<uint16_t>(samples[0]), 0x1234);
    EXPECT_EQ(static_cast<uint16_t>(samples[1]), 0xABCD);

    CMediaEncoderBufferQueues out(64, 2, kMediaBufferPCM);
    TRackPtr<CMediaEncoderBufferQueuesSoundPushSocket> push(
        new CMediaEncoderBufferQueuesSoundPushSocket(kStereo16, &out, kMediaBufferPCM));
    EXPECT_EQ(push->Write(samples, 1, CDataSocket::kCurrentPosition), 1);
    EXPECT_EQ(static_cast<uint16_t>(samples[0]), 0x1234);  // the caller's samples stay as they were
    out.WriteEOD();
    uint8_t queued[8] = {};
    // Goes in as the room in queued and comes back as the bytes delivered.
    int32_t len = 8;
    EXPECT_EQ(out.ReadData(queued, len), kMediaBufferEOD);
    ASSERT_EQ(len, 4);
    EXPECT_EQ(std::memcmp(queued, bigEndian, 4), 0);
}

TEST_F(QueueSockets, RandomAccessIsRefused)
{
    const uint8_t byte = 1;
    TRackPtr<CMediaEncoderBufferQueuesDataPullSocket> pull(
        new CMediaEncoderBufferQueuesDataPullSocket(&fQueues));
    TRackPtr<CMediaEncoderBufferQueuesDataPushSocket> push(
        new CMediaEncoderBufferQueuesDataPushSocket(&fQueues, kMediaBufferAC3));
    uint8_t out[4] = {};
    // The pull asks for 7 while the reader stands at 0. The push names position 0, where an empty
    // queue would write anyway, and is refused too.
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { pull->Read(out, 1, 7); },
             [&] { push->Write(&byte, 1, 0); },
         }) {
        // Reset for each attempt, so that the first one's error cannot pass for the second's.
        int32_t code = 0;
        try {
            attempt();
        } catch (const LException& failure) {
            code = failure.GetErrorCode();
        }
        EXPECT_EQ(code, kErrAssertion);
    }
    // The refusal must come before the byte reaches the queue.
    EXPECT_EQ(fQueues.GetTotalBytesWritten(), 0);
}

}  // namespace
