#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <cstdint>
#include <vector>

// An effect chain: a fixed number of slots, each of which may hold a socket that processes the output of
// the active slot before it. The chain's source feeds the first active slot, and the last link is
// converted to the chain's own traits, which are what it delivers. An empty or muted slot is left out, so
// an effect can be switched off without being removed. The chain takes no lock: its owner holds one
// around every change and every read.
class CPullChainedArray : public CSoundPullSocket {
public:
    CPullChainedArray(const CSoundTraits& traits, const TRackPtr<CSoundPullSocket>& source, int slots);
    ~CPullChainedArray() override;

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;
    // A new source for the chain, whatever its format; false for none.
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source) override;

    // The occupied slots, or only those that are not muted.
    int CountSources(bool skipMuted) const;
    // The socket of a slot; null for an empty slot or one outside the chain.
    TRackPtr<CSoundPullSocket> GetSource(int slot) const;
    // Puts a socket into a slot (null empties it) and relinks; a slot outside the chain changes nothing.
    void SetSource(int slot, const TRackPtr<CSoundPullSocket>& source);
    // Links the active slots in order; after a change of a muted flag.
    void RelinkSources();

    int GetSlotCount() const { return int(fSlots.size()); }
    // False for a slot outside the chain.
    bool IsMuted(int slot) const;
    // Takes effect at the next relink; a slot outside the chain changes nothing.
    void SetMuted(int slot, bool muted);
    // The socket whose output the chain converts: the last active slot, or the source.
    TRackPtr<CSoundPullSocket> GetLastLink() const { return fLastLink; }

    static constexpr double kRateQuality = 0.5;
    static constexpr int32_t kConverterFrames = 16384;

private:
    TRackPtr<CSoundPullSocket> fSource;
    TRackPtr<CSoundPullSocket> fOutput;
    TRackPtr<CSoundPullSocket> fLastLink;
    std::vector<TRackPtr<CSoundPullSocket>> fSlots;
    std::vector<bool> fMuted;
};
