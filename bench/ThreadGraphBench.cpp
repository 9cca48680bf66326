// Re-multiplexes a DVD-compliant program stream through the conversion's own thread graph: a file
// producer, the demuxer thread, the muxer thread and a consumer that writes the sectors, joined by the
// engine's buffer queues, and reports the seconds it took:
//   thread_graph_bench IN OUT
// The navigation packs' places are held by empty packs of the usual layout (the authoring fills them).
// OUT is written aside and renamed into place once whole, so a failure leaves nothing behind.
#include "BenchSupport.h"
#include "core/LException.h"
#include "core/threads/CThread.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/settings/CMediaInformation.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMediaDemuxer.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaMuxerMulti.h"
#include "media/convert/threads/CMediaMuxerNV_PCKClient.h"
#include "platform/MainLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// Stands in for the authoring side of the muxer: it counts the units reported to it and answers
// each request with the same fixed sector. The muxer gets a bare pointer to it, so it has to
// outlive the muxer thread.
class NavPackSlots : public CMediaMuxerNV_PCKClient {
public:
    // The entry itself is ignored; the number of calls is what the final report prints as units.
    void PutNV_PCK_Info(MediaInformationEntry*) override { ++fUnits; }
    bool GetNV_PCK_Data(unsigned char* sector) override
    {
        // Clearing comes first because the three copies below set just 38 + 7 + 7 = 52 of the 2048
        // bytes; the rest would otherwise keep what the caller's buffer held.
        std::fill(sector, sector + 2048, 0);
        const uint8_t head[] = {0,    0,    1,    0xBA, 0x44, 0,    4,    0,    4,    1,    0x01, 0x89, 0xC3,
                                0xF8, 0,    0,    1,    0xBB, 0,    0x12, 0x80, 0xC4, 0xE1, 0,    0xE1, 0xFF,
                                0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
        std::copy(std::begin(head), std::end(head), sector);
        const uint8_t pci[] = {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00};
        const uint8_t dsi[] = {0, 0, 1, 0xBF, 0x03, 0xFA, 0x01};
        // The 38 bytes of head occupy 0x00 to 0x25, so pci follows without a gap at 0x26, and dsi
        // begins the second half of the sector at 0x400. Changing the length of head means moving
        // the first offset too.
        std::copy(std::begin(pci), std::end(pci), sector + 0x26);
        std::copy(std::begin(dsi), std::end(dsi), sector + 0x400);
        return true;
    }
    CMediaInformation* GetMediaInformation() override { return &fInformation; }

    std::atomic<int64_t> fUnits{0};
    CMediaInformation fInformation;
};

// Writes the program stream into a file, closing it explicitly so that a failed write is the pass's.
class FileConsumer : public CMediaConsumer {
public:
    explicit FileConsumer(const TFSSpec& file) : fFile(file, false) {}
    int32_t Consume() override
    {
        fFile.CreateNew(0, 0);
        fFile.Open(kFileReadWritePermission);
        std::vector<uint8_t> block(1 << 20);
        for (;;) {
            UPauseEncoder::BlockWhilePaused();
            // The length goes in as the room in the block and comes back as the bytes delivered,
            // so it is set anew each turn; otherwise one short read would limit the reads after
            // it.
            int32_t len = static_cast<int32_t>(block.size());
            const MediaEncoderBufferType type = fQueues->ReadData(block.data(), len);
            if (len > 0)
                fFile.WriteSome(block.data(), len);
            // Tested after the write, so bytes that arrive together with the end marker still
            // reach the file.
            if (type == kMediaBufferEOD)
                break;
        }
        fFile.Close();
        return 0;
    }

private:
    CBigFile fFile;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: thread_graph_bench IN OUT\n";
        return 2;
    }
    platform::InitializeMainLoop(argc, argv);
    if (LXThread::Init() != 0)
        return 1;
    const std::filesystem::path out(argv[2]);
    bench::AsideOutput aside(out);
    const TFSSpec in = TFSSpec::FromPOSIXPath(argv[1]);
    const TFSSpec partial = TFSSpec::FromPOSIXPath(aside.Path().string());

    const auto start = std::chrono::steady_clock::now();
    TMediaSettingsSystemDVD settings(kMediaSettingsVideoStandardPAL, kMediaSettingsAudioFormatAC3, 48000, 2,
                                     16);
    // The client, the byte count and the settings are declared outside the block below because the
    // muxer works through their addresses; the report also reads the first two once the threads
    // are gone.
    NavPackSlots client;
    Int64 written = 0;
    int32_t error = 0;
    {
        CThreadController controller(LXThread::Group::kFreeLevel, false);
        // The thread constructors below are not handed a controller, yet the wait loop relies on
        // this one's count, so it becomes the default before the first thread is created.
        controller.MakeDefaultController();
        // The sizes the job gives these queues.
        CMediaEncoderBufferQueues source(CFileProducer::kStreamReadSize, CFileProducer::kStreamReadBuffers,
                                         kMediaBufferMPEGSystem);
        CMediaEncoderBufferQueues video(600000, 120, kMediaBufferMPEGVideo);
        // The type matches the AC-3 format named in the settings; change the two together.
        CMediaEncoderBufferQueues audio(6000, 1200, kMediaBufferAC3);
        CMediaEncoderBufferQueues program(2048 * CMediaMuxerMulti::kPacksPerOutputBuffer,
                                          CMediaMuxerMulti::kOutputBuffers, kMediaBufferMPEGSystem);
        try {
            auto* producer =
                new CFileProducer(&in, kMediaBufferMPEGSystem, CFileProducer::kStreamReadSize, 0, 0);
            auto* demuxer = new CMediaDemuxer(0, nullptr, nullptr);
            auto* muxer = new CMediaMuxerMulti(&settings, 0, &written);
            auto* consumer = new FileConsumer(partial);
            // Each queue joins exactly one writer to one reader: source feeds the demuxer, video
            // and audio feed the muxer as inputs 0 and 1, and program feeds the consumer.
            producer->SetQueues(&source);
            demuxer->SetSrcQueues(&source);
            demuxer->SetDstQueues(&video);
            demuxer->SetDstAudioQueues(&audio);
            muxer->SetSrcQueues(&video, 0);
            muxer->SetSrcQueues(&audio, 1);
            muxer->SetDstQueues(&program);
            muxer->SetNV_PCKClient(&client);
            consumer->SetQueues(&program);
            // All four are initialised before any is started, so a failure here reaches the
            // handler with no thread of the graph running yet.
            for (CMediaThread* thread :
                 std::initializer_list<CMediaThread*>{producer, demuxer, muxer, consumer})
                if (const int32_t failure = thread->Initialize())
                    LException::Throw(failure);
            for (CMediaThread* thread :
                 std::initializer_list<CMediaThread*>{producer, demuxer, muxer, consumer})
                thread->Start();
        } catch (const LException& failure) {
            // The error is kept for the report, and control still goes on to the wait loop, which
            // lets the threads already created go away.
            error = failure.GetErrorCode();
            controller.KillAllThreadsLater(error);
        }
        // The block must not be left while a thread remains, since the queues die at its end.
        // Meanwhile the main thread keeps yielding and serving events.
        while (controller.GetCount() > 0) {
            LXThread::Yield(nullptr);
            platform::ProcessPendingEvents(1);
            LXThreadSleep(1);
        }
        // A setup error takes precedence; otherwise the controller supplies the error a running
        // thread ended with. It is read here because the controller ends with the block.
        if (!error)
            error = controller.GetKillError();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (error != 0) {
        bench::PrintFailure(error, "the thread graph did not run to its end", {});
        return 1;
    }
    // Reached only without an error, and after the time was taken, so the rename is not part of
    // the figure.
    aside.Commit();
    std::cout << seconds << " s, " << static_cast<int64_t>(written) << " bytes, " << client.fUnits
              << " units\n";
    return 0;
}
