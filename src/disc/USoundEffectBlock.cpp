#include "disc/USoundEffectBlock.h"

#include "audio/items/CSoundEffectArraySpec.h"
#include "audio/items/CSoundItem.h"
#include "audio/pipeline/CPullChainedArray.h"

std::vector<uint8_t> USoundEffectBlock::Store(const TRackPtr<CPullChainedArray>& chain,
                                              std::span<const uint8_t> kept)
{
    // Without a chain (the file is missing) the block read before is written again as it was.
    if (!chain && !kept.empty())
        return {kept.begin(), kept.end()};
    const CSoundEffectsLoader loader(chain);
    std::vector<uint8_t> block(size_t(loader.GetSaveDataSize()));
    loader.WriteSaveData(block.data());
    return block;
}

bool USoundEffectBlock::Restore(const TRackPtr<CPullChainedArray>& chain, std::span<const uint8_t> block,
                                std::vector<uint8_t>& kept)
{
    const int slots = chain ? chain->GetSlotCount() : CSoundItem::kEffectSlots;
    const CSoundEffectsLoader loader(block.data(), int64_t(block.size()), slots);
    kept.clear();
    // Kept for the chain an item will have once its file is found again.
    if (!chain) {
        kept.assign(block.begin(), block.end());
        return true;
    }
    return loader.FillChainedArray(chain);
}
