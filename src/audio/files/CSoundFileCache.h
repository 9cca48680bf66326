#pragma once

#include "audio/files/SoundMode.h"
#include "core/threads/LPeriodical.h"
#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>

class CSoundFile;

// Shares sound-file readers by file and output mode while anything uses them, and closes each one a
// second after its last user lets go, so that a movie closed and opened again does not parse the file
// anew. Used from the main thread.
class CSoundFileCache : public LPeriodical {
public:
    static constexpr size_t kSlots = 256;

    CSoundFileCache();
    // Deletes the readers no one uses; those still in use stay theirs.
    ~CSoundFileCache() override;

    // The shared reader of the file in that mode, opened when there is none; null when no reader opens it.
    // A reader opened when every slot is taken is its caller's alone.
    CSoundFile* GetSoundFile(const TFSSpec& file, const AudioStreamBasicDescription& mode);
    // Gives back one use; a reader the cache does not hold is deleted.
    void ForgetSoundFile(CSoundFile* reader);
    void SpendTime(const EventRecord& event) override;

    int32_t GetUseCount(const CSoundFile* reader) const;

    static CSoundFileCache& Shared();

private:
    struct Slot {
        CSoundFile* reader = nullptr;
        int32_t uses = 0;
        uint32_t idleSince = 0;  // ticks; 0 while in use
    };
    std::array<Slot, kSlots> fSlots{};
};

// The data reference through which the media facade reads a sound file as an AIFF-C file: "sfl2", the
// output mode with every field big-endian, and an alias of the file. A handler holds one reference and
// serves its bytes from a shared reader's AIFF-C view.
class CSoundFileDataHandler {
public:
    explicit CSoundFileDataHandler(CSoundFileCache& cache = CSoundFileCache::Shared()) : fCache(cache) {}
    ~CSoundFileDataHandler();
    CSoundFileDataHandler(const CSoundFileDataHandler&) = delete;
    CSoundFileDataHandler& operator=(const CSoundFileDataHandler&) = delete;

    // A reference to `file` read in `mode`; -43 when the file is missing.
    static int32_t MakeDataRef(const TFSSpec& file, const AudioStreamBasicDescription& mode,
                               std::vector<uint8_t>& reference);

    // -50 for a reference that is not one, the alias's error for a missing file, -208 for a file that no
    // reader opens. The same file in an equal mode keeps the reader.
    int32_t SetDataRef(const std::vector<uint8_t>& reference);
    // -50 before a reference is set.
    int32_t GetDataRef(std::vector<uint8_t>& reference) const;
    // Equal when the other names the same file in the same mode.
    int32_t CompareDataRef(const std::vector<uint8_t>& other, bool& equal) const;
    int32_t ResolveDataRef(const std::vector<uint8_t>& reference, bool& changed) const;
    int32_t CanUseDataRef(const std::vector<uint8_t>& reference, int32_t& useFlags) const;
    // Reads at once: the read's error, or -50 without a reader.
    int32_t ScheduleData64(void* destination, int64_t offset, int32_t count);
    int64_t GetFileSize64() const;
    static const char* GetFileName() { return "audio.aif"; }
    static const char* GetMIMEType() { return "audio/x-aiff"; }
    static uint32_t GetMacOSFileType() { return TypeCode("AIFC"); }

    CSoundFile* GetReader() const { return fReader; }

private:
    CSoundFileCache& fCache;
    CSoundFile* fReader = nullptr;
    TFSSpec fFile;
    AudioStreamBasicDescription fMode;
};
