#pragma once

#include "core/types/CBigFile.h"
#include "platform/ByteStream.h"

#include <cstdint>

// Walks the chunks of an AIFF or RIFF file from byte 12: each an id, a size and its data padded to even
// length. `visit(id, position, size)` sees each chunk's header and answers false to end the walk. The
// walk goes on while more than a chunk header's bytes lie beyond the next chunk's position.
template <platform::ByteOrder order, class Visit>
void WalkChunks(CBigFile& file, int64_t length, Visit visit)
{
    int64_t position = 12;
    while (length - position > 8) {
        uint8_t header[8];
        file.Read(header, 8, position);
        platform::Reader<order> fields({header, 8});
        const uint32_t id = platform::Reader<platform::ByteOrder::kBigEndian>({header, 4}).U32();
        fields.Skip(4);
        const uint32_t size = fields.U32();
        if (!visit(id, position, size))
            return;
        position += 8 + ((int64_t(size) + 1) & ~int64_t(1));
    }
}
