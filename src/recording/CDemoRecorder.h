#pragma once

#include "core/types/TFSSpec.h"
#include "platform/AsideFile.h"
#include "recording/CRecorder.h"

#include <functional>
#include <memory>
#include <string>

class CBigFile;

// The recorder without a device: the base of the image-file, hard-disk, tape and network recorders.
class CDemoRecorder : public CRecorder {
public:
    CDemoRecorder();

    bool IsVirtual() override { return true; }
    bool HasTray() override { return false; }
    int16_t TestUnitReady() override { return kUnitReady; }
    // Disc-at-once and track-at-once, both simulated too, index points, UPC, ISRC and copy-prohibit, no
    // post-gaps, normal audio byte order; no data-track spacing; 64 blocks per write at least.
    void CheckRecorderCapabilities() override;
    // The base's write; 0 when the write was cancelled.
    int32_t WriteDisc(CRecordableDisc* disc, bool closeDisc, bool simulate,
                      CProgressIndicator* progress) override;
    ~CDemoRecorder() override;

protected:
    // Reads sectors of the written file at `path`, opened on the first read and kept open until the
    // verify ends: the file is opened once for the whole verify, not once per chunk.
    void ReadBackSectors(const std::string& path, int64_t address, int32_t count, int32_t sectorSize,
                         void* buffer);
    // As above, reading through `file` (opened already) when the file is not stored as it is.
    void ReadBackSectors(std::unique_ptr<CBigFile> file, int64_t address, int32_t count, int32_t sectorSize,
                         void* buffer);
    // The base's verify, reading the file afresh: the read-back file is closed before and after.
    int32_t VerifyReadingBack(CRecordableDisc* disc, CProgressIndicator* progress);
    void CloseReadBack();
    bool IsReadingBack() const { return fReadBack != nullptr; }

private:
    std::unique_ptr<CBigFile> fReadBack;
};

// How an image file is stored. The plain kind is a sequence of 2,048-byte sectors; other kinds
// (compressed, encrypted) come from an image-file factory.
struct DiskImageOptions {
    enum EFormat : uint32_t { kPlain = 0, kCompressed = 1, kEncrypted = 2 };
    EFormat fFormat = kPlain;
    bool fVerify = false;
    TCFString fPassphrase;
};

// Makes the file that an image of some kind is written into; installed by the image formats.
class IImageFileFactory {
public:
    virtual ~IImageFileFactory() = default;
    // Whether it writes images of these options.
    virtual bool HandlesOptions(const DiskImageOptions& options) = 0;
    // The image's file, open for writing. `file` names a new, empty file already made for it (the
    // recorder's aside file, which takes the target's name once the image is whole): the image is
    // written into it where it is, never beside it under another name.
    virtual std::unique_ptr<CBigFile> CreateImageFile(const TFSSpec& file,
                                                      const DiskImageOptions& options) = 0;
    // The finished image open for reading its sectors, for the verify; null reads the file as it is.
    virtual std::unique_ptr<CBigFile> OpenImageFile(const TFSSpec& file, const DiskImageOptions& options);
};

// Writes a disc as an image file. While it saves it is the current recorder. The image is written
// beside the target under a temporary name and renamed over it only when it is complete: a full disk, a
// source that fails, a cancel or any other error leaves no partial image and keeps the file that was
// there before.
class CImageFileRecorder : public CDemoRecorder {
public:
    explicit CImageFileRecorder(bool forDVD = true);
    ~CImageFileRecorder() override;

    // One data track of 2,048-byte sectors.
    static bool CanCreateImage(CRecordableDisc* disc);
    // Writes the disc through the write thread; answers the result code.
    int32_t CreateDiscImage(CRecordableDisc* disc, CProgressIndicator* progress, const TFSSpec& file,
                            const DiskImageOptions& options);
    // Encodes the disc as a save of its image does, with `place` standing for the image's place, then runs
    // `job` on the write thread in place of the image's write; answers as CreateDiscImage does.
    int32_t RunForTarget(CRecordableDisc* disc, CProgressIndicator* progress, const TFSSpec& place,
                         const std::function<int32_t(CProgressIndicator*)>& job);
    // Sets the target without writing; for a write that the caller runs itself.
    void SetTarget(const TFSSpec& file, const DiskImageOptions& options);

    // 7 (the largest DVD) while a DVD is saved, else 0.
    uint8_t GetMediaType() override { return fForDVD ? kMediaDVDPlusRDL : kMediaCD; }
    // The free space of the target's volume; before there is a target, the medium's size.
    int32_t GetFreeSpace(int64_t* sectors) override;
    int32_t GetDiscStatus(bool& appendable, bool& blank, bool& erasable) override;
    int32_t GetReadCapacity(int64_t* sectors) override;
    void ReadSectors(int64_t address, int32_t count, int32_t sectorSize, void* buffer) override;
    bool CanRead() override { return true; }
    // Reads the finished image, opened afresh for each verification.
    int32_t VerifyDisc(CRecordableDisc* disc, CProgressIndicator* progress) override;

    // Null restores the plain files; answers the one installed before.
    static IImageFileFactory* SetImageFileFactory(IImageFileFactory* factory);
    TCFString GetTargetName() const override { return fTarget.GetName(); }

protected:
    void BeginDiscWrite(CRecordableDisc* disc, bool simulate) override;
    void EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc) override;
    void WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize) override;
    int64_t GetCapacity() override { return -1; }

private:
    void Discard();

    bool fForDVD = true;
    TFSSpec fTarget;
    // Declared before the file, so that the file is closed before an unfinished image is removed.
    platform::AsideFile fAside;
    DiskImageOptions fOptions;
    std::unique_ptr<CBigFile> fFile;
};
