#include "PipelineThreads.h"

#include "audio/pipeline/CBigFileSocket.h"
#include "audio/pipeline/CDataPullSocketRegulator.h"
#include "audio/pipeline/CDataPumpThread.h"
#include "audio/pipeline/CDataQueueSocket.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <cstring>
#include <gmock/gmock.h>

namespace {

constexpr int64_t kAt = CDataSocket::kCurrentPosition;

// A file of the folder, made by `command` (run in the folder) and opened with `permission`.
struct MadeFile {
    MadeFile(const TempFolder& folder, const char* name, const std::string& command, int8_t permission)
        : path(folder / name), file(TFSSpec::FromPOSIXPath(path.string()), false)
    {
        ShellOutput("cd " + Quoted(folder.Path().string()) + " && " + command);
        file.Open(permission);
    }

    std::filesystem::path path;
    CBigFile file;
};

std::vector<uint8_t> ReadFrames(CDataPullSocket& socket, int32_t frames, int64_t position)
{
    std::vector<uint8_t> bytes(size_t(frames) * socket.GetFrameSize());
    bytes.resize(size_t(socket.Read(bytes.data(), frames, position)) * socket.GetFrameSize());
    return bytes;
}

TEST(BigFileSocket, ReadsWholeFramesUpToTheEnd)
{
    TempFolder folder;
    MadeFile made(folder, "ten", "printf 0123456789 > ten", kFileReadPermission);
    TRackPtr<CBigFilePullSocket> socket(new CBigFilePullSocket(&made.file, 4));
    EXPECT_EQ(socket->GetFrameCount(), 2);
    const auto bytes = [](const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); };
    EXPECT_EQ(ReadFrames(*socket, 5, 0), bytes("01234567"));
    EXPECT_EQ(ReadFrames(*socket, 1, 2), bytes(""));
    EXPECT_EQ(ErrorOf([&] { ReadFrames(*socket, 1, 3); }), kErrParam);
    // In order from wherever the file's mark stands: here after a positioned read of frame 0.
    EXPECT_EQ(ReadFrames(*socket, 1, 0), bytes("0123"));
    EXPECT_EQ(ReadFrames(*socket, 3, kAt), bytes("4567"));
    EXPECT_EQ(ReadFrames(*socket, 3, kAt), bytes(""));
    made.file.SetMark(11);
    EXPECT_EQ(ErrorOf([&] { ReadFrames(*socket, 1, kAt); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { ReadFrames(*socket, 1, -1); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { CBigFilePullSocket(&made.file, 0); }), kErrParam);
}

TEST(BigFileSocket, WritesAtFramePositionsAndInOrder)
{
    TempFolder folder;
    MadeFile made(folder, "out", ": > out", kFileReadWritePermission);
    TRackPtr<CBigFilePushSocket> socket(new CBigFilePushSocket(&made.file, 2));
    socket->Write("ab", 1, 3);  // past the end: the gap reads as zeros
    socket->Write("cdef", 2, kAt);
    socket->Write("gh", 1, 0);
    made.file.Close();
    EXPECT_EQ(ShellOutput("od -An -c " + Quoted(made.path.string())),
              "   g   h  \\0  \\0  \\0  \\0   a   b   c   d   e   f\n");
    EXPECT_EQ(ErrorOf([&] { socket->Write("ab", 1, -2); }), kErrParam);
}

TEST(BigFileSocket, AFullDiskIsReported)
{
    CBigFile full(TFSSpec("/dev/full"), false);
    full.Open(kFileReadWritePermission);
    TRackPtr<CBigFilePushSocket> socket(new CBigFilePushSocket(&full, 1));
    const std::vector<uint8_t> bytes(4096);
    EXPECT_EQ(ErrorOf([&] { socket->Write(bytes.data(), 4096, kAt); }), kErrDiskFull);
    full.Close();
}

// A file whose reads fail once they reach a byte.
class FailingFile : public CBigFile {
public:
    using CBigFile::CBigFile;
    void Read(void* buffer, int32_t count, int64_t offset) override
    {
        if (offset + count > fFailAt)
            LException::Throw(kErrIO);
        CBigFile::Read(buffer, count, offset);
    }
    int64_t fFailAt = 0;
};

class BigFileThread : public testing::Test {
protected:
    // Reads `source` through a regulator, a pump and a pipe on a worker thread, and writes what
    // arrives into `sink` on this one; the consumer's error and the pump's.
    std::pair<int32_t, int32_t> Copy(CBigFile& source, CBigFile& sink)
    {
        TRackPtr<CDataPipe> pipe(new CDataPipe(1));
        TRackPtr<CDataPullSocket> reader(new CBigFilePullSocket(&source, 1));
        TRackPtr<CDataPullSocket> regulated(
            new CDataPullSocketRegulator(reader, pipe, 4, 2, LXDuration::Milliseconds(1)));
        const int32_t pump = fThreads.Start(new CDataPumpThread(regulated, pipe, 4096));
        const int32_t consumed =
            ErrorOf([&] { pipe->PushDataTo(new CBigFilePushSocket(&sink, 1), 10000, nullptr); });
        // A consumer that gives up stops its producer, which would otherwise wait for room for ever. A
        // producer that failed has ended by itself, and stopping it then could hide its own error.
        if (consumed != 0 && pipe->GetError() == 0)
            fThreads.DeleteThread(pump, kErrUserCanceled, false);
        return {consumed, fThreads.ErrorOf(pump)};
    }

    EndedThreads fThreads;
    TempFolder fFolder;
};

TEST_F(BigFileThread, AFileComesOutOfThePipeTheSame)
{
    MadeFile source(fFolder, "source", "head -c 1000003 /dev/urandom > source", kFileReadPermission);
    MadeFile copy(fFolder, "copy", ": > copy", kFileReadWritePermission);
    EXPECT_EQ(Copy(source.file, copy.file), (std::pair<int32_t, int32_t>{0, 0}));
    copy.file.Close();
    EXPECT_EQ(Shell("cmp " + Quoted(source.path.string()) + " " + Quoted(copy.path.string())).status, 0);
}

TEST_F(BigFileThread, AReadErrorIsNotTheEndOfTheFile)
{
    ShellOutput("cd " + Quoted(fFolder.Path().string()) + " && head -c 100000 /dev/urandom > source");
    FailingFile source(TFSSpec::FromPOSIXPath((fFolder / "source").string()), false);
    source.Open(kFileReadPermission);
    source.fFailAt = 50000;
    MadeFile copy(fFolder, "copy", ": > copy", kFileReadWritePermission);
    EXPECT_EQ(Copy(source, copy.file), (std::pair<int32_t, int32_t>{kErrIO, kErrIO}));
    copy.file.Close();
    // What did arrive is the start of the file.
    const std::string head = "head -c 40000 " + Quoted((fFolder / "source").string()) + " | cmp - ";
    EXPECT_EQ(Shell(head + Quoted(copy.path.string())).status, 0);
}

TEST_F(BigFileThread, AFullDiskStopsTheConsumerWithItsOwnError)
{
    MadeFile source(fFolder, "source", "head -c 300000 /dev/urandom > source", kFileReadPermission);
    CBigFile full(TFSSpec("/dev/full"), false);
    full.Open(kFileReadWritePermission);
    // 300,000 bytes cannot all fit in a queue held at 4 buffers of 4,096: the pump is waiting when
    // the consumer stops.
    EXPECT_EQ(Copy(source.file, full), (std::pair<int32_t, int32_t>{kErrDiskFull, kErrUserCanceled}));
    full.Close();
}

}  // namespace
