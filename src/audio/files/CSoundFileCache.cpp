/*
 * Shares open sound-file readers among users who want the same file in the same output mode, and
 * serves them through a data handler that addresses a sound by a byte reference. MakeDataRef packs
 * a tag, the mode and an alias into that reference. SetDataRef unpacks it, resolves the alias and
 * takes a reader from the cache, from which ScheduleData64 and GetFileSize64 then serve the sound
 * as AIFF-C bytes. Each successful GetSoundFile must be paired with one ForgetSoundFile, since
 * slots count their users and SpendTime deletes readers left unused.
 */
#include "audio/files/CSoundFileCache.h"

#include "audio/files/CSoundFile.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/EventRecord.h"
#include "core/types/AliasRecord.h"
#include "platform/Errors.h"

#include <cstring>

namespace {

constexpr uint32_t kIdleTicks = 60;
constexpr size_t kModeBytes = 40;

// The mode as the 40 big-endian bytes of a reference.
std::vector<uint8_t> ModeBytes(const AudioStreamBasicDescription& mode)
{
    // Eight bytes of rate and eight 4-byte fields make the 40. The rate goes in as the bit pattern
    // of its double, so it survives exactly: 44100 begins 40 E5 88 80, followed by four zero
    // bytes.
    std::vector<uint8_t> bytes(kModeBytes);
    uint64_t rate = 0;
    std::memcpy(&rate, &mode.mSampleRate, 8);
    for (int i = 0; i < 8; ++i)
        bytes[size_t(i)] = uint8_t(rate >> (56 - 8 * i));
    const uint32_t fields[] = {mode.mFormatID,        mode.mFormatFlags,   mode.mBytesPerPacket,
                               mode.mFramesPerPacket, mode.mBytesPerFrame, mode.mChannelsPerFrame,
                               mode.mBitsPerChannel,  mode.mReserved};
    for (size_t f = 0; f < 8; ++f)
        for (int i = 0; i < 4; ++i)
            bytes[8 + 4 * f + size_t(i)] = uint8_t(fields[f] >> (24 - 8 * i));
    return bytes;
}

// The inverse of ModeBytes, so the field order must match there and here. It reads 40 bytes
// unchecked; callers test IsReference first.
AudioStreamBasicDescription ModeFrom(const uint8_t* bytes)
{
    AudioStreamBasicDescription mode;
    uint64_t rate = 0;
    for (int i = 0; i < 8; ++i)
        rate = rate << 8 | bytes[i];
    std::memcpy(&mode.mSampleRate, &rate, 8);
    uint32_t* fields[] = {&mode.mFormatID,        &mode.mFormatFlags,   &mode.mBytesPerPacket,
                          &mode.mFramesPerPacket, &mode.mBytesPerFrame, &mode.mChannelsPerFrame,
                          &mode.mBitsPerChannel,  &mode.mReserved};
    for (size_t f = 0; f < 8; ++f) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | bytes[8 + 4 * f + size_t(i)];
        *fields[f] = value;
    }
    return mode;
}

// More than 44 bytes are required, so at least one alias byte follows the 4-byte tag and the mode,
// and the size subtractions made after this test cannot wrap around.
bool IsReference(const std::vector<uint8_t>& reference)
{
    return reference.size() > 4 + kModeBytes && std::memcmp(reference.data(), "sfl2", 4) == 0;
}

// The reference's mode and file; the alias's error when it names no file.
int32_t Read(const std::vector<uint8_t>& reference, AudioStreamBasicDescription& mode, TFSSpec& file,
             bool* changed = nullptr)
{
    if (!IsReference(reference))
        return kErrParam;
    mode = ModeFrom(reference.data() + 4);
    AliasRecord alias;
    if (const int32_t error =
            AliasRecord::Parse({reference.data() + 4 + kModeBytes, reference.size() - 4 - kModeBytes}, alias))
        return error;
    const int32_t error = alias.Resolve(nullptr, file);
    // Reports a change only when the alias resolved, to a path other than the one recorded in it;
    // a failed resolve gives false.
    if (changed)
        *changed = error == kNoErr && file.GetPOSIXPath() != alias.absolutePath;
    return error;
}

}  // namespace

// ---- The cache

CSoundFileCache::CSoundFileCache()
{
    StartIdling();
}

CSoundFileCache::~CSoundFileCache()
{
    StopIdling();
    for (Slot& slot : fSlots)
        if (slot.reader && slot.uses < 1)
            delete slot.reader;
}

CSoundFileCache& CSoundFileCache::Shared()
{
    static CSoundFileCache* const cache = new CSoundFileCache;  // lives until the program ends
    return *cache;
}

CSoundFile* CSoundFileCache::GetSoundFile(const TFSSpec& file, const AudioStreamBasicDescription& mode)
{
    // By file and mode: a reader serves only the mode it was opened with.
    for (Slot& slot : fSlots)
        if (slot.reader && slot.reader->GetFSSpec() == file &&
            IsSameSoundMode(slot.reader->GetOutputMode(), mode)) {
            // An idle reader is revived here: its count goes from 0 to 1, and clearing the idle
            // time keeps SpendTime from deleting it.
            ++slot.uses;
            slot.idleSince = 0;
            return slot.reader;
        }
    std::unique_ptr<CSoundFile> opened;
    try {
        opened = CSoundFile::OpenSoundFile(file, mode);
    } catch (...) {
        // A file that cannot be opened is logged and becomes a null result, so callers test the
        // pointer rather than catch.
        LogCaught();
        return nullptr;
    }
    if (!opened)
        return nullptr;
    CSoundFile* reader = opened.release();
    // When every slot is taken the reader is still returned, but uncached: no later request finds
    // it, and ForgetSoundFile deletes it at once.
    for (Slot& slot : fSlots)
        if (!slot.reader) {
            slot = {reader, 1, 0};
            break;
        }
    return reader;
}

void CSoundFileCache::ForgetSoundFile(CSoundFile* reader)
{
    if (!reader)
        return;
    for (Slot& slot : fSlots)
        if (slot.reader == reader) {
            // With two users, the first call leaves a count of 1 and the second starts the idle
            // time. The reader stays open so that a prompt request for it need not parse the file
            // again. The time is held to at least 1 because 0 means not idle.
            if (--slot.uses > 0)
                slot.idleSince = 0;
            else if (slot.idleSince == 0)
                slot.idleSince = std::max<uint32_t>(TickCount(), 1);
            return;
        }
    try {
        delete reader;
    } catch (...) {
        LogCaught();
    }
}

// A reader idle since tick 1000 is kept through tick 1060 and deleted by the first call after it.
void CSoundFileCache::SpendTime(const EventRecord&)
{
    const uint32_t now = TickCount();
    for (Slot& slot : fSlots)
        if (slot.reader && slot.uses <= 0 && slot.idleSince != 0 && now > slot.idleSince + kIdleTicks) {
            CSoundFile* reader = slot.reader;
            // The slot is emptied before the delete, so it never points at a reader being
            // destroyed.
            slot = {};
            try {
                delete reader;
            } catch (...) {
                LogCaught();
            }
        }
}

// A result of 0 may mean an idle reader or one held outside the slots.
int32_t CSoundFileCache::GetUseCount(const CSoundFile* reader) const
{
    for (const Slot& slot : fSlots)
        if (slot.reader == reader)
            return slot.uses;
    return 0;
}

// ---- The data handler

CSoundFileDataHandler::~CSoundFileDataHandler()
{
    fCache.ForgetSoundFile(fReader);
}

int32_t CSoundFileDataHandler::MakeDataRef(const TFSSpec& file, const AudioStreamBasicDescription& mode,
                                           std::vector<uint8_t>& reference)
{
    // Cleared first, so a file for which no alias can be made leaves an empty reference beside the
    // error.
    reference.clear();
    AliasRecord alias;
    try {
        alias = AliasRecord::Make(file, nullptr);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    reference = {'s', 'f', 'l', '2'};
    const std::vector<uint8_t> modeBytes = ModeBytes(mode);
    reference.insert(reference.end(), modeBytes.begin(), modeBytes.end());
    const std::vector<uint8_t> aliasBytes = alias.Encode();
    reference.insert(reference.end(), aliasBytes.begin(), aliasBytes.end());
    return kNoErr;
}

int32_t CSoundFileDataHandler::SetDataRef(const std::vector<uint8_t>& reference)
{
    AudioStreamBasicDescription mode;
    TFSSpec file;
    // A reference that cannot be read or resolved returns here, leaving the current reader in
    // place.
    if (const int32_t error = Read(reference, mode, file))
        return error;
    if (fReader && fFile == file && IsSameSoundMode(fMode, mode))
        return kNoErr;
    // The old reader's use is given back before the new one is taken. On failure fReader becomes
    // null, which makes the other methods ignore the file and mode stored below.
    fCache.ForgetSoundFile(fReader);
    fReader = fCache.GetSoundFile(file, mode);
    fFile = file;
    fMode = mode;
    return fReader ? kNoErr : kErrBadFileFormat;
}

int32_t CSoundFileDataHandler::GetDataRef(std::vector<uint8_t>& reference) const
{
    if (!fReader)
        return kErrParam;
    return MakeDataRef(fFile, fMode, reference);
}

int32_t CSoundFileDataHandler::CompareDataRef(const std::vector<uint8_t>& other, bool& equal) const
{
    equal = false;
    // The modes are compared before the alias is resolved, so a differing mode answers "not equal"
    // without an error even if the other file is gone.
    if (!fReader || !IsReference(other) || !IsSameSoundMode(ModeFrom(other.data() + 4), fMode))
        return kNoErr;
    AudioStreamBasicDescription mode;
    TFSSpec file;
    if (const int32_t error = Read(other, mode, file))
        return error;
    equal = file == fFile;
    return kNoErr;
}

int32_t CSoundFileDataHandler::ResolveDataRef(const std::vector<uint8_t>& reference, bool& changed) const
{
    changed = false;
    AudioStreamBasicDescription mode;
    TFSSpec file;
    return Read(reference, mode, file, &changed);
}

// Only parses the alias without resolving it, so a well-formed reference to a missing file still
// counts as usable.
int32_t CSoundFileDataHandler::CanUseDataRef(const std::vector<uint8_t>& reference, int32_t& useFlags) const
{
    useFlags = 0;
    if (!IsReference(reference))
        return kErrParam;
    AliasRecord alias;
    const int32_t error =
        AliasRecord::Parse({reference.data() + 4 + kModeBytes, reference.size() - 4 - kModeBytes}, alias);
    if (error == kNoErr)
        useFlags = 1;
    return error;
}

int32_t CSoundFileDataHandler::ScheduleData64(void* destination, int64_t offset, int32_t count)
{
    if (!fReader)
        return kErrParam;
    try {
        // The read is finished before this returns. Offsets count from the start of the AIFF-C
        // header, so the sound itself begins at offset 60.
        fReader->ReadQTData(destination, count, offset);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    return kNoErr;
}

int64_t CSoundFileDataHandler::GetFileSize64() const
{
    return fReader ? fReader->GetQTDataLength() : 0;
}
