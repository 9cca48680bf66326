#pragma once

#include "core/types/CFile.h"

#include <cstdint>
#include <string>

class TCFString;

// The words of a read that the system failed at `byte` of the file at `path`: its name, the byte and
// the 2,048-byte sector that holds it, and "read error". Every reader of files tells its failures so.
TCFString ReadErrorText(const std::string& path, int64_t byte);

// The calls that move bytes between a file and memory. A fork is named by the small reference number
// that OpenFile answers; the objects themselves hold no state and serve every file.
class CFileIOPrimitives {
public:
    virtual ~CFileIOPrimitives();
    virtual void SetEOF(int16_t fork, int64_t size) = 0;
    virtual int64_t GetEOF(int16_t fork) = 0;
    // Reserves the space of `size` bytes at once, all or nothing.
    virtual void Allocate(int16_t fork, int64_t size);
    // -43 when the item is missing. A permission of 0 opens for writing when the file allows it.
    virtual int16_t OpenFile(const TFSSpec& file, int8_t permission, bool resourceFork) = 0;
    // Closes the fork even when it fails, and reports a failure of the last writes.
    virtual void CloseFile(int16_t fork) = 0;
    // Exactly `count` bytes at `offset`: -39 for a read that crosses the end, -50 for a negative count.
    virtual void DoFileIO(int16_t fork, void* buffer, int32_t count, int64_t offset, bool write,
                          bool useCache) = 0;
    // Makes what was written reach the device.
    virtual void FlushFile(int16_t fork) = 0;
    // The item's path as the open fork finds it now; false when that cannot be told.
    virtual bool GetOpenPath(int16_t fork, std::string& path) = 0;
    virtual int32_t ReserveBandwidth(int16_t fork, uint32_t bytesPerSecond, uint8_t flags);
    virtual int32_t ClearBandwidthReservation(int16_t fork);
};

// The 64-bit fork calls: the data fork is the file itself, the resource fork the entry of its side file.
class CHFSPlusFileIOPrimitives : public CFileIOPrimitives {
public:
    void SetEOF(int16_t fork, int64_t size) override;
    int64_t GetEOF(int16_t fork) override;
    void Allocate(int16_t fork, int64_t size) override;
    int16_t OpenFile(const TFSSpec& file, int8_t permission, bool resourceFork) override;
    void CloseFile(int16_t fork) override;
    void DoFileIO(int16_t fork, void* buffer, int32_t count, int64_t offset, bool write,
                  bool useCache) override;
    void FlushFile(int16_t fork) override;
    bool GetOpenPath(int16_t fork, std::string& path) override;
    // Reads at the data fork's own position, which moves past the bytes read; answers the result code.
    int32_t ReadAtPosition(int16_t fork, int32_t count, void* buffer, bool useCache);
};

extern CHFSPlusFileIOPrimitives cHFSPlusFileIOPrimitives;

// A file with 64-bit sizes and positions on its data or resource fork, a current mark, and a written flag:
// closing a written file makes its data reach the disk and reports when that fails.
class CBigFile : public CFile {
public:
    CBigFile(const TFSSpec& file, bool resolveAlias);
    explicit CBigFile(bool useCache = true, bool resolveAlias = false);
    // Closes; a failure here cannot be thrown, so it is only logged: writers call Close() themselves.
    ~CBigFile() override;

    void Open(int8_t permission) override;
    void Close() override;
    bool IsOpen() const override;

    virtual void SetLength(int64_t length);
    virtual int64_t GetLength();
    virtual void SetMark(int64_t mark);
    virtual int64_t GetMark() const;
    virtual void Allocate(int64_t length);
    virtual void OpenResFork(int8_t permission);
    virtual void OpenFork(int8_t permission, bool resourceFork);
    virtual bool IsDirty() const;
    virtual bool SetUseCache(bool useCache);
    virtual void Read(void* buffer, int32_t count, int64_t offset);
    // Up to `count` bytes from `offset`: fewer where the file now ends before them, as a file cut while it
    // is read does; how many were read. Other failures throw as Read does.
    int32_t ReadAvailable(void* buffer, int32_t count, int64_t offset);
    virtual void Write(const void* buffer, int32_t count, int64_t offset);
    virtual void ReadSome(void* buffer, int32_t count);
    virtual void WriteSome(const void* buffer, int32_t count);
    virtual int32_t ReserveBandwidth(uint32_t bytesPerSecond, uint8_t flags);
    virtual int32_t ClearBandwidthReservation();
    // Follows the open file when it was moved or renamed meanwhile.
    virtual void UpdateFileInfo();
    // Whether closing a written file waits for its data to reach the disk (it does unless told): a
    // scratch file removed with its job has nothing to keep through a crash.
    void SetFlushOnClose(bool flush) { fFlushOnClose = flush; }

    static bool SystemSupportsHFSPlusAPI();
    static bool VolumeSupportsBigFiles(int16_t volume);
    // Makes everything written to the volume reach its device; answers the result code.
    static int32_t FlushVolume(int16_t volume);

protected:
    // -51 when no fork is open.
    CFileIOPrimitives& Primitives() const;
    int16_t ForkRef() const { return fForkRef; }

private:
    CFileIOPrimitives* fPrimitives = nullptr;
    int16_t fForkRef = 0;
    bool fUseCache = true;
    int64_t fMark = 0;
    bool fWritten = false;
    bool fFlushOnClose = true;
};
