/*
 * Compares what a sound file producer puts into a queue with what outside tools say the file
 * holds. The first test runs producer and consumer as threads and matches the collected bytes with
 * sox's conversion. The second calls the producer directly and looks at how the data is cut into
 * buffers. Both read the queue up to its end marker.
 */
#include "MediaGraphTesting.h"

#include "audio/files/SoundMode.h"
#include "core/types/TFSSpec.h"
#include "media/convert/threads/CSoundFileProducer.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

namespace {

class SoundFileProducer : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    TempFolder fFolder;
};

// The producer's PCM of sound files that sox makes, against sox's own conversion of the same file.
TEST_F(SoundFileProducer, DeliversTheSamplesSoxDecodesAsBigEndianPCM)
{
    struct Case {
        const char* name;
        const char* make;  // sox arguments after the output file's options
    };
    // At 4 bytes a frame, 1.37 seconds are 60,417 frames or 241,668 bytes: eight reads of 30,000
    // and one of 1,668. The last file holds about nine frames, far less than one read.
    const std::vector<Case> cases = {
        {"tone.wav", "synth 1.37 sine 440 synth pinknoise mix"},
        {"tone.aiff", "synth 0.51 sine 1000"},
        {"short.wav", "synth 0.0002 whitenoise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = fFolder / c.name;
        const auto expected = fFolder / "expected.raw";
        ShellOutput(std::string("sox -n -r 44100 -c 2 -b 16 ") + Quoted(file.string()) + " " + c.make);
        // WAV keeps its samples little-endian, so with -B a producer that passed them on unswapped
        // would not match.
        ShellOutput("sox " + Quoted(file.string()) + " -t raw -e signed -b 16 -B " +
                    Quoted(expected.string()));

        GraphController controller;
        CMediaEncoderBufferQueues queues(30000, 40, kMediaBufferPCM);
        auto* producer = new CSoundFileProducer(TFSSpec::FromPOSIXPath(file.string()), kMediaBufferPCM, 30000,
                                                kSoundModeCD);
        auto out = std::make_shared<Collected>();
        auto* consumer = new CollectingConsumer(out);
        producer->SetQueues(&queues);
        consumer->SetQueues(&queues);
        ASSERT_EQ(producer->Initialize(), 0);
        producer->Start();
        consumer->Start();
        ASSERT_TRUE(controller.RunToEnd());
        EXPECT_EQ(controller.Error(), 0);
        EXPECT_TRUE(out->sawEOD);
        EXPECT_TRUE(out->bytes == ReadBytes(expected));
    }
}

TEST_F(SoundFileProducer, EveryReadGoesOutAsItsOwnBuffer)
{
    // 17,500 frames of 4 bytes: 70,000 bytes.
    const auto file = fFolder / "frames.wav";
    ShellOutput("ffmpeg -v error -nostdin -f lavfi -i sine=f=300:r=44100 -ac 2 -af atrim=end_sample=17500 "
                "-c:a pcm_s16le " +
                Quoted(file.string()));
    // A buffer has room for two reads of 30,000 bytes, so reads packed together would show in the
    // sizes.
    CMediaEncoderBufferQueues queues(65536, 8, kMediaBufferPCM);
    CSoundFileProducer producer(TFSSpec::FromPOSIXPath(file.string()), kMediaBufferPCM, 30000, kSoundModeCD);
    producer.SetQueues(&queues);
    // Nothing drains the queue while this runs, so the whole output must fit: three reads and the
    // marker take four of the eight buffers.
    ASSERT_EQ(producer.Produce(), 0);
    std::vector<int32_t> sizes;
    for (;;) {
        CMediaEncoderBuffer* buffer = queues.GetBuffer();
        const bool end = buffer->GetBufferType() == kMediaBufferEOD;
        if (!end)
            sizes.push_back(buffer->GetBufferSize());
        // A freed buffer may be filled again, so its type and size are read before this.
        queues.PutFreeBuffer(buffer);
        if (end)
            break;
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{30000, 30000, 10000}));
}

}  // namespace
