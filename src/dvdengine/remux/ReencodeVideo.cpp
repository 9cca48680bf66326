#include "dvdengine/remux/CVobbler.h"

namespace dvdengine {

using namespace remux;

namespace {

// After leading zero bytes the video starts with a sequence header.
bool StartsWithSequenceHeader(const uint8_t* video, size_t length)
{
    size_t at = 0;
    while (at < length && video[at] == 0)
        ++at;
    return at >= 2 && at + 1 < length && video[at] == 1 && video[at + 1] == 0xB3;
}

}  // namespace

HRESULT CVobbler::InitCompression()
{
    if (!fController)
        return E_UNEXPECTED;
    fController->SetCodingTableIndex(fRate.currentIndex);
    return S_OK;
}

HRESULT CVobbler::ReencodeVideo()
{
    if (!fCurrent || fVideoBytes == 0) {
        ResetVideoPointers();
        return S_OK;
    }
    _TAG_VOBULIST& record = *fCurrent;
    uint8_t* video = fWork.data() + kVideoCapacity;
    const bool sequence = StartsWithSequenceHeader(video, fVideoBytes);
    if (sequence)
        FireImage();
    bool fitted = false;
    HRESULT result = S_OK;
    if (fRate.startIndex != 0 && record.sequenceEndTime == 0 && sequence) {
        if (!fController && (fController = MakeRequantiser(video, fVideoBytes)))
            InitCompression();
        if (fController) {
            std::fill(video + fVideoBytes, video + fVideoBytes + 3, uint8_t(0));
            int64_t written = int64_t(kVideoCapacity);
            if (fController->TranscodeData(fWork.data(), video, int64_t(fVideoBytes + 3), &written) == 0 &&
                written >= 0 && size_t(written) <= fVideoBytes)
                result = RepackVideo(record, fWork.data(), size_t(written), fitted);
        }
    }
    uint32_t videoPacks = 0;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
        videoPacks += p->streamId == kStreamVideo;
    fLargestVobu = std::max(fLargestVobu, videoPacks);
    if (!fitted)
        KeepSourceReferenceEnds(record);
    ResetVideoPointers();
    return result;
}

void CVobbler::KeepSourceReferenceEnds(_TAG_VOBULIST& record)
{
    size_t next = 0;
    for (_TAG_PACKLIST* p = record.packs; p; p = p->next) {
        if (p->streamId != kStreamVideo)
            continue;
        p->referenceEnds = 0;
        while (next < record.referenceEnds.size() && record.referenceEnds[next] != 0 &&
               p->sourceSector - record.sourceSector == record.referenceEnds[next]) {
            ++p->referenceEnds;
            ++next;
        }
    }
}

HRESULT CVobbler::RepackVideo(_TAG_VOBULIST& /*record*/, const uint8_t* /*video*/, size_t /*length*/,
                              bool& fitted)
{
    fitted = false;
    return S_OK;
}

}  // namespace dvdengine
