/*
 * Reads the auxiliary packs scattered through the 80-byte blocks of a DV frame and turns their bit
 * fields into time code, sound and picture parameters. The top bits of a block's first byte choose
 * its section, the section fixes where its packs lie, and a pack's first byte says what its other
 * four hold. DVF_ExtractPars walks the whole input for itself, while the three narrower queries
 * share WalkWindow, which hands blocks to a visitor until one gives an answer.
 * DVF_ExtractBufferPars runs those three over the same bytes and merges the results, throwing when
 * the system or the picture format stays unknown.
 */
#include "media/streams/video/DVFrameParameters.h"

#include "core/LException.h"

#include <algorithm>
#include <climits>

namespace {

constexpr size_t kBlockBytes = 80;
constexpr size_t kPayloadStart = 3;
constexpr size_t kPackBytes = 5;

enum SectionType : uint8_t { kSectionHeader = 0, kSectionSubcode = 1, kSectionVAUX = 2, kSectionAudio = 3 };

constexpr uint8_t kPackTimeCode = 0x13;
constexpr uint8_t kPackAAUXSource = 0x50;
constexpr uint8_t kPackAAUXSourceControl = 0x51;
constexpr uint8_t kPackVAUXSource = 0x60;
constexpr uint8_t kPackVAUXSourceControl = 0x61;
constexpr uint8_t kPackRecordingTime = 0x63;

constexpr size_t kSubcodeSyncBlocks = 6;
constexpr size_t kSubcodePackStart = 6;  // the pack of sync block i: the last five of its eight bytes
constexpr size_t kSubcodeSyncBytes = 8;
constexpr size_t kVAUXPacks = 15;

constexpr int32_t kSampleRates[] = {48000, 44100, 32000};
constexpr int32_t kSampleSizes[] = {16, 12, 20};

SectionType TypeOf(const uint8_t* block)
{
    // The upper three bits select the section: 0x56 gives 2, a VAUX block. Values 4 to 7 have no
    // enumerator but can still be held, since the enum has a fixed underlying type; the callers
    // pass over such blocks.
    return SectionType(block[0] >> 5);
}

bool Bit(uint8_t byte, int bit)
{
    return (byte >> bit) & 1;
}

// Two BCD digits: tens in the bits of `tensMask` above bit 4, units in bits 3-0; no range check.
int32_t Digits(uint8_t byte, uint8_t tensMask)
{
    return ((byte & tensMask) >> 4) * 10 + (byte & 0x0F);
}

// pc points at the pack header PC0.
int32_t SecondsOfDay(const uint8_t* pc)
{
    // The masks strip the flag bits that share these bytes with the tens digits: 0xC1, 0x82 and
    // 0x83 in pc[4], pc[3] and pc[2] are 1 h 2 min 3 s, so 3723.
    return Digits(pc[4], 0x30) * 3600 + Digits(pc[3], 0x70) * 60 + Digits(pc[2], 0x70);
}

int32_t Frames(const uint8_t* pc)
{
    return Digits(pc[1], 0x30);
}

bool TimeCodeValid(const uint8_t* pc)
{
    // These five bits must be set in a title time code. They lie outside the digits, so
    // SecondsOfDay and Frames mask them away.
    return Bit(pc[1], 6) && Bit(pc[2], 7) && Bit(pc[3], 7) && Bit(pc[4], 7) && Bit(pc[4], 6);
}

struct AAUXSource {
    bool valid = false;
    bool pal = false;
    int32_t sampleRate = 0;
    int32_t bits = 0;
};

AAUXSource ReadAAUXSource(const uint8_t* pc)
{
    AAUXSource source;
    const uint8_t smp = (pc[4] >> 3) & 0x07;
    const uint8_t qu = pc[4] & 0x07;
    // The range test has to come before the table lookups: both fields are three bits wide, but
    // each table has three entries. A pc[4] of 0x11 passes with smp 2 and qu 1, which gives 32000
    // Hz and 12 bits.
    source.valid = smp <= 2 && qu <= 2 && Bit(pc[1], 6) && Bit(pc[3], 7);
    if (source.valid) {
        source.pal = Bit(pc[3], 5);
        source.sampleRate = kSampleRates[smp];
        source.bits = kSampleSizes[qu];
    }
    return source;
}

const uint8_t* AudioPack(const uint8_t* block)
{
    return block + kPayloadStart;
}

const uint8_t* VAUXPack(const uint8_t* block, size_t i)
{
    // The last pack, i = 14, takes bytes 73 to 77 and so stays inside the block.
    return block + kPayloadStart + kPackBytes * i;
}

const uint8_t* SubcodePack(const uint8_t* block, size_t i)
{
    return block + kSubcodePackStart + kSubcodeSyncBytes * i;
}

// The first frame's worth of bytes that the window functions examine; blocks are looked at while more
// than one block's bytes remain.
std::span<const uint8_t> Window(std::span<const uint8_t> data)
{
    return data.first(std::min(data.size(), size_t(kDVFrameBytesPAL)));
}

// A visitor's answer for a block that decides nothing.
constexpr int32_t kGoOn = INT32_MIN;

template <class Visit>
int32_t WalkWindow(std::span<const uint8_t> data, Visit visit)
{
    const std::span<const uint8_t> window = Window(data);
    // `at` grows only while more than a block remains, so the unsigned subtraction cannot wrap; an
    // empty input runs no turn.
    for (size_t at = 0; window.size() - at > kBlockBytes; at += kBlockBytes) {
        if (const int32_t result = visit(window.data() + at); result != kGoOn)
            return result;
    }
    // The full input length decides here: 120000 undecided bytes give kDVNotEnoughData, 144000
    // give kDVFormatErr.
    return data.size() < size_t(kDVFrameBytesPAL) ? kDVNotEnoughData : kDVFormatErr;
}

}  // namespace

int32_t DVF_ExtractPars(std::span<const uint8_t> data, int32_t& tcSeconds, int32_t& tcFrames,
                        int32_t& sampleRate, int32_t& bitsPerSample, bool strict, bool* recordingStart,
                        int32_t* recSeconds, int32_t* recFrames)
{
    const bool wantRecordingTime = recSeconds != nullptr && recFrames != nullptr;
    if (wantRecordingTime) {
        *recSeconds = 0;
        *recFrames = 0;
    }
    bool timeCodeFound = false;
    bool soundFound = false;
    // An item the caller did not ask for counts as found from the start, so it neither delays the
    // early exit nor fails the call.
    bool startFound = recordingStart == nullptr;
    bool recordingTimeFound = !wantRecordingTime;
    for (size_t at = 0; data.size() - at >= kBlockBytes && data.size() >= kBlockBytes; at += kBlockBytes) {
        const uint8_t* block = data.data() + at;
        switch (TypeOf(block)) {
        case kSectionSubcode:
            // The first valid time code wins. Outputs are written as items turn up, so a call that
            // fails later may already have changed some of them.
            for (size_t i = 0; i < kSubcodeSyncBlocks && !timeCodeFound; ++i) {
                const uint8_t* pc = SubcodePack(block, i);
                if (pc[0] != kPackTimeCode)
                    continue;
                if (!TimeCodeValid(pc)) {
                    if (strict)
                        return kDVFormatErr;
                    continue;
                }
                tcSeconds = SecondsOfDay(pc);
                tcFrames = Frames(pc);
                timeCodeFound = true;
            }
            break;
        case kSectionAudio: {
            const uint8_t* pc = AudioPack(block);
            if (pc[0] == kPackAAUXSource && !soundFound) {
                const AAUXSource source = ReadAAUXSource(pc);
                if (source.valid) {
                    sampleRate = source.sampleRate;
                    bitsPerSample = source.bits;
                    soundFound = true;
                } else if (strict) {
                    return kDVFormatErr;
                }
            } else if (pc[0] == kPackAAUXSourceControl && !startFound) {
                // The flag is stored inverted: a clear bit 7 in pc[2] means that a recording
                // starts. The pack counts only with bit 7 of pc[4] set.
                if (Bit(pc[4], 7)) {
                    *recordingStart = !Bit(pc[2], 7);
                    startFound = true;
                } else if (strict) {
                    return kDVFormatErr;
                }
            }
            break;
        }
        case kSectionVAUX:
            for (size_t i = 0; i < kVAUXPacks && !recordingTimeFound; ++i) {
                const uint8_t* pc = VAUXPack(block, i);
                if (pc[0] == kPackRecordingTime) {
                    *recSeconds = SecondsOfDay(pc);
                    *recFrames = Frames(pc);
                    recordingTimeFound = true;
                }
            }
            break;
        default: break;
        }
        // The recording time takes part in this early exit but not in the final result, so data
        // without one is walked to its end and can still succeed.
        if (timeCodeFound && soundFound && startFound && recordingTimeFound)
            return 0;
    }
    return timeCodeFound && soundFound && startFound ? 0 : kDVFormatErr;
}

int32_t DVF_ExtractSoundPars(std::span<const uint8_t> data, int32_t& sampleRate, int32_t& bitsPerSample)
{
    return WalkWindow(data, [&](const uint8_t* block) {
        if (TypeOf(block) != kSectionAudio || AudioPack(block)[0] != kPackAAUXSource)
            return kGoOn;
        const AAUXSource source = ReadAAUXSource(AudioPack(block));
        // The first source pack settles the matter: a malformed one ends the walk instead of
        // letting a later one answer.
        if (!source.valid)
            return kDVFormatErr;
        sampleRate = source.sampleRate;
        bitsPerSample = source.bits;
        return 0;
    });
}

int32_t DVF_IsThisPAL(std::span<const uint8_t> data)
{
    // Video and audio source packs both carry the system in bit 5 of pc[3], so whichever comes
    // first answers.
    return WalkWindow(data, [&](const uint8_t* block) {
        if (TypeOf(block) == kSectionVAUX) {
            for (size_t i = 0; i < kVAUXPacks; ++i) {
                const uint8_t* pc = VAUXPack(block, i);
                if (pc[0] == kPackVAUXSource)
                    return int32_t(Bit(pc[3], 5));
            }
        } else if (TypeOf(block) == kSectionAudio && AudioPack(block)[0] == kPackAAUXSource) {
            const AAUXSource source = ReadAAUXSource(AudioPack(block));
            return source.valid ? int32_t(source.pal) : kDVFormatErr;
        }
        return kGoOn;
    });
}

int32_t DVF_GetVideoFormatInfo(std::span<const uint8_t> data, DVF_DisplayMode& mode, bool& interlaced,
                               bool& stillCamera, DVF_FieldInfo& fieldInfo, bool& stillField)
{
    // Kept outside the visitor because the source pack may lie in an earlier block than the
    // control pack that needs it.
    int32_t pal = -1;
    return WalkWindow(data, [&](const uint8_t* block) {
        if (TypeOf(block) != kSectionVAUX)
            return kGoOn;
        for (size_t i = 0; i < kVAUXPacks; ++i) {
            const uint8_t* pc = VAUXPack(block, i);
            if (pc[0] == kPackVAUXSource) {
                pal = Bit(pc[3], 5);
                continue;
            }
            if (pc[0] != kPackVAUXSourceControl)
                continue;
            const int32_t disp = pc[2] & 0x07;
            const int32_t bcsys = pc[3] & 0x03;
            if (!Bit(pc[4], 7) || bcsys > 1)
                return kDVFormatErr;
            // A DISP above 2 under BCSYS 0 is accepted only if a source pack already said 625/50:
            // DISP 7 then becomes 15, kDVDisplayWide625. A failure here leaves the caller's
            // outputs untouched.
            if (bcsys == 1)
                mode = 8 + disp;
            else if (disp <= 2)
                mode = disp;
            else if (pal == 1)
                mode = 8 + disp;
            else
                return kDVFormatErr;
            interlaced = Bit(pc[3], 4);
            stillCamera = !Bit(pc[3], 2);
            fieldInfo = int32_t(Bit(pc[3], 7)) * 2 + int32_t(Bit(pc[3], 6));
            stillField = Bit(pc[3], 3);
            return 0;
        }
        return kGoOn;
    });
}

void DVF_ExtractBufferPars(DVF_FilePars& pars, std::span<const uint8_t> data)
{
    pars = DVF_FilePars();
    // The result needs no check: a failed query writes neither reference, so both fields keep
    // their -1.
    DVF_ExtractSoundPars(data, pars.mSampleRate, pars.mBitsPerSample);
    pars.mPAL = DVF_IsThisPAL(data);
    bool interlaced = false, stillCamera = false, stillField = false;
    const int32_t format =
        DVF_GetVideoFormatInfo(data, pars.mDisplayMode, interlaced, stillCamera, pars.mFieldInfo, stillField);
    if (format == 0) {
        pars.mInterlaced = interlaced;
        pars.mStillCamera = stillCamera;
        pars.mStillField = stillField;
    }
    // mPAL may hold an error code such as -27345. It is brought back to -1 before the throw, so a
    // caller that catches finds either a known value or -1.
    if (pars.mPAL < 0 || format < 0) {
        pars.mPAL = pars.mPAL < 0 ? -1 : pars.mPAL;
        LException::Throw(kDVFormatErr);
    }
}
