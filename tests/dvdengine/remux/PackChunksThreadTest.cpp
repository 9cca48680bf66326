#include "dvdengine/remux/PackChunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <set>
#include <thread>
#include <vector>

using dvdengine::remux::PackChunks;

namespace {

// A chunk that a pack still holds on another thread is never given out again; once that thread lets it
// go it is the next one given, its bytes whole.
TEST(PackChunksThread, AChunkServesAgainOnlyOnceItsLastHolderOnAnyThreadLetsItGo)
{
    const std::shared_ptr<PackChunks> pool = PackChunks::Make();
    std::shared_ptr<uint8_t[]> chunk = pool->Take();
    uint8_t* const held = chunk.get();
    std::memset(held, 0x5A, PackChunks::kBytes);

    std::promise<void> letGo;
    std::promise<void> holding;
    std::thread holder([kept = chunk, go = letGo.get_future(), &holding]() mutable {
        holding.set_value();
        go.wait();
        // What the holder reads is what was written: the chunk was not given to anyone meanwhile.
        for (size_t i = 0; i < PackChunks::kBytes; ++i)
            if (kept[i] != 0x5A)
                ADD_FAILURE() << "byte " << i << " changed while held";
        kept.reset();
    });
    holding.get_future().wait();
    chunk.reset();
    std::shared_ptr<uint8_t[]> other = pool->Take();
    EXPECT_NE(other.get(), held);
    std::memset(other.get(), 0xA5, PackChunks::kBytes);

    letGo.set_value();
    holder.join();
    EXPECT_EQ(pool->Take().get(), held);
}

// A copy that lets many chunks go at once keeps only a read-ahead's worth for later; and a chunk still
// held when the pool's owner has gone stays usable and goes back safely.
TEST(PackChunksThread, ThePoolKeepsAReadAheadsWorthAndOutlivesItsOwnerForTheChunksHeld)
{
    std::shared_ptr<PackChunks> pool = PackChunks::Make();
    std::vector<std::shared_ptr<uint8_t[]>> chunks;
    for (size_t i = 0; i < 2 * PackChunks::kMostSpare; ++i)
        chunks.push_back(pool->Take());
    std::set<uint8_t*> first;
    for (const auto& chunk : chunks)
        first.insert(chunk.get());
    ASSERT_EQ(first.size(), chunks.size());
    chunks.clear();

    EXPECT_EQ(pool->Kept(), PackChunks::kMostSpare);
    for (size_t i = 0; i < 2 * PackChunks::kMostSpare; ++i) {
        chunks.push_back(pool->Take());
        // The ones kept serve first.
        if (i < PackChunks::kMostSpare) {
            EXPECT_EQ(first.count(chunks.back().get()), 1u) << i;
        }
    }
    EXPECT_EQ(pool->Kept(), 0u);

    std::shared_ptr<uint8_t[]> last = std::move(chunks.back());
    chunks.clear();
    pool.reset();
    std::memset(last.get(), 0, PackChunks::kBytes);
    std::thread([chunk = std::move(last)]() mutable { chunk.reset(); }).join();
}

}  // namespace
