#include "authoring/vcd/UVCDStills.h"

#include "authoring/vcd/CCachingConsumer.h"
#include "core/BitIO.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/settings/TMediaSettings.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A Super Video CD still may lie this far (2 s of the 90 kHz clock) between clock references.
constexpr int32_t kSVCDStillMaxSCRDistance = 180000;
constexpr int32_t kDVDStillSampleRate = 48000;
constexpr int32_t kDVDStillChannels = 2;
constexpr int32_t kDVDStillBits = 16;
// ISO end codes after the stream: one sector with a system header, two without.
constexpr int32_t kEndCodeWithSystemHeader = 1;
constexpr int32_t kEndCodeWithoutSystemHeader = 2;

// The pack headers of a mixed item: the Video CD's mux rate in units of 50 bytes a second, and the
// clock advance of one sector at 75 sectors a second.
constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint32_t kSystemHeaderStartCode = 0x000001BB;
constexpr uint32_t kPaddingStartCode = 0x000001BE;
constexpr uint32_t kMixedMuxRate = 3528;
constexpr uint64_t kSCRPerSector = 1200;
constexpr uint32_t kSystemHeaderLength = 12;
constexpr uint32_t kNormalResBufferBound = 46;  // units of 1,024 bytes
constexpr uint32_t kBufferBoundUnit = 1024;
constexpr uint32_t kBufferBoundMax = (1u << 13) - 1;
constexpr int32_t kPaddingLengthBase = 2318;
// The high-resolution part's buffer bound: its sectors less the two that its header and end take.
constexpr int32_t kHighResBytesPerSector = 2304;
constexpr int32_t kHighResOverhead = 4608;

uint32_t StillSubheader(UVideoStills::EStillSettings s, bool last)
{
    if (UVideoStills::IsSuperVideoCDOrDVD(s))
        return last ? kSVCDStillLastSubheader : kSVCDStillSubheader;
    return last ? kVCDStillLastSubheader : kVCDStillSubheader;
}

void Put(BitIO& out, uint32_t value, int bits)
{
    out.PutBits(bits, value);
}

void WriteMarker(BitIO& out)
{
    Put(out, 1, 1);
}

// Writes the MPEG-1 pack header of sector `index` at the bit writer's position.
void WritePackHeader(BitIO& out, uint64_t scr)
{
    Put(out, kPackStartCode, 32);
    Put(out, 0x2, 4);
    Put(out, uint32_t((scr >> 30) & 0x7), 3);
    WriteMarker(out);
    Put(out, uint32_t((scr >> 15) & 0x7FFF), 15);
    WriteMarker(out);
    Put(out, uint32_t(scr & 0x7FFF), 15);
    WriteMarker(out);
    WriteMarker(out);
    Put(out, kMixedMuxRate, 22);
    WriteMarker(out);
}

void WriteStreamBound(BitIO& out, uint32_t streamId, uint32_t bound)
{
    Put(out, streamId, 8);
    Put(out, 0x3, 2);
    Put(out, 1, 1);  // buffer bound scale: units of 1,024 bytes
    Put(out, std::min(bound, kBufferBoundMax), 13);
}

void WriteSystemHeaderAndPadding(BitIO& out, uint32_t highBound)
{
    Put(out, kSystemHeaderStartCode, 32);
    Put(out, kSystemHeaderLength, 16);
    WriteMarker(out);
    Put(out, kMixedMuxRate, 22);
    WriteMarker(out);
    Put(out, 0, 6);  // audio bound
    Put(out, 0, 1);  // fixed
    Put(out, 0, 1);  // constrained parameters
    Put(out, 1, 1);  // system audio lock
    Put(out, 1, 1);  // system video lock
    WriteMarker(out);
    Put(out, 2, 5);  // video bound
    Put(out, 0xFF, 8);
    WriteStreamBound(out, UVideoStills::kNormalResStreamId, kNormalResBufferBound);
    WriteStreamBound(out, UVideoStills::kHighResStreamId, highBound);
    const int64_t reached = out.GetBytePosition();
    Put(out, kPaddingStartCode, 32);
    Put(out, uint32_t(kPaddingLengthBase - reached), 16);
    Put(out, 0x0F, 8);
    while (out.GetBytePosition() < kVCDSectorPayload)
        Put(out, 0xFF, 8);
}

}  // namespace

unsigned char* UVCDStills::ItemName(int32_t n, unsigned char* name, bool superVideoCD)
{
    if (n < kVCDFirstItem || n > kVCDLastItem || !name)
        LException::Throw(kErrParam);
    char text[kVCDItemNameBytes] = {};
    std::snprintf(text, sizeof text, "ITEM%04d.%s", int(n), superVideoCD ? "MPG" : "DAT");
    const size_t length = std::strlen(text);
    name[0] = uint8_t(length);
    std::memcpy(name + 1, text, length);
    return name;
}

std::unique_ptr<TMediaSettingsSystem>
UVCDStills::GetMediaSettingsFromStillSetting(UVideoStills::EStillSettings s,
                                             const UVideoStills::tSettings& row)
{
    std::unique_ptr<TMediaSettingsSystem> settings;
    if (s >= UVideoStills::kVCDHighResNTSC && s <= UVideoStills::kVCDMixedResPAL) {
        settings = std::make_unique<TMediaSettingsSystemVCD>(row.videoStandard,
                                                             static_cast<const CFileInfo*>(nullptr));
    } else if (s >= UVideoStills::kSVCDHighResNTSC && s <= UVideoStills::kSVCDNormalResPAL) {
        settings = std::make_unique<TMediaSettingsSystemSVCD>(row.videoStandard);
        settings->mMux.mMaxSCRDistance = kSVCDStillMaxSCRDistance;
    } else if (s == UVideoStills::kDVDStillNTSC || s == UVideoStills::kDVDStillPAL) {
        settings =
            std::make_unique<TMediaSettingsSystemDVD>(row.videoStandard, kMediaSettingsAudioFormatLPCM,
                                                      kDVDStillSampleRate, kDVDStillChannels, kDVDStillBits);
        // A still on its own is no title set stream: nothing supplies navigation data for it.
        settings->mMux.mUseNavPacks = false;
    } else {
        return nullptr;
    }
    settings->mVideo.AssignFields(TMediaSettingsVideoStillPicture(row.videoFormat, row.videoStandard,
                                                                  row.width, row.height, int32_t(row.bitRate),
                                                                  row.progressive != 0));
    settings->mVideo.mSTDBufferSize = int32_t(row.vbvBufferSize);
    settings->mVideo.mVBVBufferSize = int32_t(row.vbvBufferSize);
    settings->mVideo.mStreamID = uint8_t(row.streamId);
    return settings;
}

namespace {

// Passes the stream on and counts it: the sectors of a part are what its consumer received.
class CountingConsumer : public CMediaConverterDataConsumer {
public:
    explicit CountingConsumer(CMediaConverterDataConsumer& next) : fNext(next) {}
    void ConsumeData(const void* data, int32_t length) override
    {
        fNext.ConsumeData(data, length);
        fBytes += length;
    }
    int64_t Bytes() const { return fBytes; }

private:
    CMediaConverterDataConsumer& fNext;
    int64_t fBytes = 0;
};

}  // namespace

int32_t UVCDStills::EncodeOneResolution(const TFSSpec& source, UVideoStills::EStillSettings s,
                                        CMediaConverterDataConsumer& consumer, bool systemHeader,
                                        TFSSpec& output)
{
    CountingConsumer counter(consumer);
    output = TFSSpec();
    std::unique_ptr<TMediaSettingsSystem> settings =
        GetMediaSettingsFromStillSetting(s, UVideoStills::Settings(s));
    if (!settings)
        LException::Throw(kErrParam);
    CMediaConverter converter;
    converter.SetVideoTFSSpec(&source, nullptr, true);
    converter.SetSettings(*settings);
    converter.SetDataConsumer(&counter);
    converter.SetDoSystemHeader(systemHeader);
    converter.SetDoISOEndCode(systemHeader ? kEndCodeWithSystemHeader : kEndCodeWithoutSystemHeader);
    try {
        converter.DoPrepare();
        converter.DoPass0();
        converter.DoPass1(0, nullptr, true);
        converter.DoPass2(0, nullptr);
    } catch (...) {
        const TFSSpec made = converter.GetPass2VideoSpec();
        if (made.IsValid() && made != source)
            UFSSpec::Delete(made, false, false);
        throw;
    }
    output = converter.GetPass2VideoSpec();
    const int32_t payload = std::max(settings->mMux.mPacketSize, 1);
    return int32_t(counter.Bytes() / payload);
}

void UVCDStills::EncodePicture(const TFSSpec& source, UVideoStills::EStillSettings s,
                               CCachingConsumer& consumer, int32_t& firstSectors, int32_t& secondSectors)
{
    firstSectors = 0;
    secondSectors = 0;
    std::vector<TFSSpec> made;
    auto removeMade = [&made, &source] {
        for (const TFSSpec& file : made)
            if (file.IsValid() && file != source)
                UFSSpec::Delete(file, false, false);
    };
    try {
        TFSSpec output;
        if (UVideoStills::IsMixed(s)) {
            const bool pal = s == UVideoStills::kVCDMixedResPAL;
            firstSectors = EncodeOneResolution(
                source, pal ? UVideoStills::kVCDNormalResPAL : UVideoStills::kVCDNormalResNTSC, consumer,
                true, output);
            made.push_back(output);
            secondSectors = EncodeOneResolution(
                source, pal ? UVideoStills::kVCDHighResPAL : UVideoStills::kVCDHighResNTSC, consumer, false,
                output);
            made.push_back(output);
        } else {
            firstSectors = EncodeOneResolution(source, s, consumer, true, output);
            made.push_back(output);
        }
    } catch (...) {
        removeMade();
        throw;
    }
    removeMade();
}

void UVCDStills::ModifyMixedResolutionPicture(std::span<uint8_t> sectors, int32_t count,
                                              int32_t highResolutionBytes)
{
    if (count < 0 || int64_t(count) * kVCDSectorPayload > int64_t(sectors.size()))
        LException::Throw(kErrParam);
    const uint32_t highBound = uint32_t(std::max(highResolutionBytes, 0)) / kBufferBoundUnit;
    for (int32_t i = 0; i < count; ++i) {
        std::span<uint8_t> sector = sectors.subspan(size_t(i) * kVCDSectorPayload, kVCDSectorPayload);
        const uint32_t code =
            uint32_t(sector[0]) << 24 | uint32_t(sector[1]) << 16 | uint32_t(sector[2]) << 8 | sector[3];
        if (code != kPackStartCode)
            continue;
        BitIO out(sector);
        WritePackHeader(out, uint64_t(i) * kSCRPerSector);
        if (i == 0)
            WriteSystemHeaderAndPadding(out, highBound);
    }
}

bool UVCDStills::FindEncodedStill(const TCFString& name, TFSSpec& found)
{
    const std::string folder = UMediaConvertedItems::GetFolder();
    if (folder.empty() || name.IsEmpty())
        return false;
    std::vector<platform::FolderEntry> entries;
    if (platform::ListFolder(folder, entries) != 0)
        return false;
    // The folders are made unique with a number: "Slideshow", "Slideshow [1]"...
    const std::string base = kVCDSlideshowFolderName;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::ItemKind::kFolder || entry.name.compare(0, base.size(), base) != 0)
            continue;
        const std::string inside = folder + "/" + entry.name + "/" + name.UTF8();
        if (platform::ItemExists(inside)) {
            found = TFSSpec::FromPOSIXPath(inside);
            return true;
        }
    }
    return false;
}

void DumpBytesWithSubheader(CBigFile& file, std::span<uint8_t> sector, const uint8_t* data,
                            uint32_t subheader)
{
    if (sector.size() < size_t(kVCDSectorSize) || !data)
        LException::Throw(kErrParam);
    std::memcpy(sector.data() + kVCDPayloadOffset, data, kVCDSectorPayload);
    for (int32_t copy = 0; copy < 2; ++copy) {
        uint8_t* at = sector.data() + kVCDSubheaderOffset + 4 * copy;
        at[0] = uint8_t(subheader >> 24);
        at[1] = uint8_t(subheader >> 16);
        at[2] = uint8_t(subheader >> 8);
        at[3] = uint8_t(subheader);
    }
    file.WriteSome(sector.data(), kVCDSectorSize);
}

namespace {

// The sectors of a mixed item in the order they are written, with their subheaders. Each picture is
// written whole, the normal-resolution one first: the first sector carries the system header of both
// streams in place of the normal picture's own, the normal picture's last sector closes its record, and
// the segment ends with the high-resolution picture's end sector, the one sector that closes the file
// (a player, like vcdxrip, reads a segment up to that sector). The end sector the normal picture came
// with and the first of the two the high-resolution one came with go.
struct PlannedSector {
    int32_t index = 0;
    uint32_t subheader = 0;
};

std::vector<PlannedSector> PlanMixedItem(std::span<uint8_t> buffer, int32_t bytes, int32_t normal,
                                         int32_t high)
{
    // A normal picture is its header, at least one sector of picture and its end; a high-resolution one
    // at least one sector of picture and two of end. All of them are in the stream.
    if (normal < 3 || high < 3 || int64_t(normal) + high > int64_t(bytes) / kVCDSectorPayload ||
        int64_t(bytes) > int64_t(buffer.size()))
        LException::Throw(kErrParam);
    auto sectorAt = [&buffer](int32_t i) { return buffer.data() + size_t(i) * kVCDSectorPayload; };
    const int32_t highPicture = high - 2;
    const int32_t written = normal + high - 2;
    std::memmove(sectorAt(normal - 1), sectorAt(normal), size_t(highPicture) * kVCDSectorPayload);
    std::memmove(sectorAt(written - 1), sectorAt(normal + high - 1), kVCDSectorPayload);
    UVCDStills::ModifyMixedResolutionPicture(buffer, written,
                                             high * kHighResBytesPerSector - kHighResOverhead);
    std::vector<PlannedSector> plan;
    plan.push_back({0, kVCDHighResSubheader});
    for (int32_t i = 1; i < normal - 2; ++i)
        plan.push_back({i, kVCDStillSubheader});
    plan.push_back({normal - 2, kVCDStillEndOfPictureSubheader});
    for (int32_t i = normal - 1; i < written - 1; ++i)
        plan.push_back({i, kVCDHighResSubheader});
    plan.push_back({written - 1, kVCDHighResLastSubheader});
    return plan;
}

std::vector<PlannedSector> PlanSingleItem(UVideoStills::EStillSettings s, int32_t bytes)
{
    const int32_t count = bytes / kVCDSectorPayload;
    // A still stream is at least its picture and its end: anything shorter is not one.
    if (count < 2)
        LException::Throw(kErrParam);
    std::vector<PlannedSector> plan;
    for (int32_t i = 0; i < count; ++i)
        plan.push_back({i, StillSubheader(s, i == count - 1)});
    return plan;
}

}  // namespace

TFSSpec WriteSegmentPlayItem(const TFSSpec& file, CCachingConsumer& consumer, UVideoStills::EStillSettings s,
                             int32_t normalSectors, int32_t highSectors)
{
    const std::vector<PlannedSector> plan =
        UVideoStills::IsMixed(s)
            ? PlanMixedItem(consumer.Buffer(), consumer.Bytes(), normalSectors, highSectors)
            : PlanSingleItem(s, consumer.Bytes());
    const TFSSpec temporary = UMediaConvertedItems::MakeFileTemporary(file);
    if (temporary.Exists())
        UFSSpec::Delete(temporary, true, false);
    std::vector<uint8_t> sector(size_t(kVCDSectorSize), 0);
    try {
        // No type or creator: a side file for them would not follow the rename to the permanent name.
        UFSSpec::CreateFile(temporary, 0, 0);
        CBigFile out(temporary, false);
        out.Open(kFileReadWritePermission);
        for (const PlannedSector& planned : plan)
            DumpBytesWithSubheader(out, sector, consumer.Get() + size_t(planned.index) * kVCDSectorPayload,
                                   planned.subheader);
        out.Close();
    } catch (...) {
        UFSSpec::Delete(temporary, false, false);
        throw;
    }
    TFSSpec permanent;
    if (!UMediaConvertedItems::MakeFilePermanent(temporary, permanent)) {
        UFSSpec::Delete(temporary, false, false);
        return TFSSpec();
    }
    return permanent;
}
