#pragma once

// A file that gathers sequential writes in a 1 MiB buffer and keeps its own length and mark, so that a
// writer appending many small frames reaches the disk in large blocks. A write elsewhere flushes first,
// so rewriting a header after appending costs one flush. Every failure of the file below is thrown: a
// short or failed write never passes as success.

#include "core/types/CBigFile.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCachedBigFile : public CBigFile {
public:
    static constexpr int32_t kBufferSize = 0x100000;

    CCachedBigFile(const TFSSpec& file, bool resolveAlias);
    // The new, empty file that an export made aside for its output, open for writing where it is; a
    // name with nothing there yet is made new. A file that holds something is never written over.
    static std::unique_ptr<CCachedBigFile> OpenNew(const TFSSpec& file);
    // Closes; a failure cannot be thrown here, so writers call Close() themselves and check it.
    ~CCachedBigFile() override;

    void OpenFork(int8_t permission, bool resourceFork) override;
    // Flushes, then closes; throws when the buffered bytes or the close fail (the file is closed).
    void Close() override;
    void SetLength(int64_t length) override;
    int64_t GetLength() override { return fLength; }
    void SetMark(int64_t mark) override;
    int64_t GetMark() const override { return fMark; }
    void Allocate(int64_t length) override;
    // -50 for a read-only file or a position past the length.
    void Write(const void* buffer, int32_t count, int64_t position) override;
    void Read(void* buffer, int32_t count, int64_t position) override;
    void WriteSome(const void* buffer, int32_t count) override { Write(buffer, count, fMark); }
    void ReadSome(void* buffer, int32_t count) override { Read(buffer, count, fMark); }
    virtual void Flush();

private:
    std::vector<uint8_t> fBuffer;
    int64_t fBufferOffset = 0;
    int32_t fBuffered = 0;
    int64_t fMark = 0;
    int64_t fLength = 0;
    int8_t fPermission = 0;
};
