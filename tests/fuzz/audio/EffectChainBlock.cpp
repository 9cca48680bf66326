// The effect block of a project's audio track: whatever the bytes hold, the loader refuses them or
// reads entries whose states lie inside the block, and what it read writes back to the same size.
#include "audio/items/CSoundEffectArraySpec.h"

#include "core/LException.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int slotLimit = int(size % 5);
    try {
        const CSoundEffectsLoader loader(data, int64_t(size), slotLimit);
        int64_t states = 0;
        for (const CSoundEffectsLoader::Entry& entry : loader.GetEntries()) {
            if (entry.slot < 0 || entry.slot >= slotLimit || entry.state.GetLength() < 0)
                std::abort();
            states += entry.state.GetLength();
        }
        if (states != loader.GetTotal() || loader.GetSaveDataSize() > int64_t(size))
            std::abort();
        std::vector<uint8_t> written(size_t(loader.GetSaveDataSize()));
        if (loader.WriteSaveData(written.data()) != loader.GetCount())
            std::abort();
    } catch (const LException&) {
    }
    return 0;
}
