/*
 * Runs a source's sound through the active slots and hands out the result in the chain's own
 * traits. Reads and the frame count go straight to fOutput, the converter on the last link. A new
 * source or slot socket rebuilds the links through RelinkSources, while a changed mute flag waits
 * for the next relink.
 */
#include "audio/pipeline/CPullChainedArray.h"

#include "core/LException.h"
#include "platform/Errors.h"

CPullChainedArray::CPullChainedArray(const CSoundTraits& traits, const TRackPtr<CSoundPullSocket>& source,
                                     int slots)
    : CSoundPullSocket(traits), fSource(source)
{
    // A negative count would become a huge size_t in the resize below.
    if (!source || slots < 0)
        LException::Throw(kErrParam);
    fSlots.resize(size_t(slots));
    fMuted.assign(size_t(slots), false);
    fOutput = fSource->MakeTraitsConverter(*this, kRateQuality, kConverterFrames);
    fLastLink = fSource;
}

CPullChainedArray::~CPullChainedArray()
{
    // Sockets go from the last slot to the first, so that the chain lets go of a later effect
    // before the one it pulls from.
    while (!fSlots.empty())
        fSlots.pop_back();
    fLastLink.Release();
    fOutput.Release();
    fSource.Release();
}

int32_t CPullChainedArray::Read(void* buffer, int32_t frames, int64_t position)
{
    return fOutput->Read(buffer, frames, position);
}

int64_t CPullChainedArray::GetFrameCount() const
{
    return fOutput->GetFrameCount();
}

bool CPullChainedArray::ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source)
{
    if (!source)
        return false;
    fSource = source;
    RelinkSources();
    return true;
}

int CPullChainedArray::CountSources(bool skipMuted) const
{
    int count = 0;
    for (size_t slot = 0; slot < fSlots.size(); ++slot)
        count += fSlots[slot] && !(skipMuted && fMuted[slot]);
    return count;
}

TRackPtr<CSoundPullSocket> CPullChainedArray::GetSource(int slot) const
{
    if (slot < 0 || slot >= GetSlotCount())
        return {};
    return fSlots[size_t(slot)];
}

void CPullChainedArray::SetSource(int slot, const TRackPtr<CSoundPullSocket>& source)
{
    if (slot < 0 || slot >= GetSlotCount())
        return;
    fSlots[size_t(slot)] = source;
    RelinkSources();
}

bool CPullChainedArray::IsMuted(int slot) const
{
    return slot >= 0 && slot < GetSlotCount() && fMuted[size_t(slot)];
}

void CPullChainedArray::SetMuted(int slot, bool muted)
{
    if (slot >= 0 && slot < GetSlotCount())
        fMuted[size_t(slot)] = muted;
}

void CPullChainedArray::RelinkSources()
{
    TRackPtr<CSoundPullSocket> link = fSource;
    // With slots 0 and 2 active and slot 1 muted, slot 0 reads fSource, slot 2 reads slot 0, and
    // slot 2 becomes the last link. A skipped slot isn't called here.
    for (size_t slot = 0; slot < fSlots.size(); ++slot) {
        if (fMuted[slot] || !fSlots[slot])
            continue;
        // A slot that refuses its source is bypassed.
        if (fSlots[slot]->ChangeSoundSource(link))
            link = fSlots[slot];
    }
    // With no active slot, link is still fSource and the chain converts that directly.
    fLastLink = link;
    fOutput = link->MakeTraitsConverter(*this, kRateQuality, kConverterFrames);
}
