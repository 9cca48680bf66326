#include "views/graphics/UQTUtils.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <cstdlib>
#include <cstring>
#include <new>

TCGImage UQTUtils::GetDummyCGImage()
{
    constexpr int kSide = 16;
    static const TCGImage sDummy = [] {
        QImage image(kSide, kSide, QImage::Format_ARGB32);
        if (image.isNull())
            LException::Throw(kErrNilPointer);
        image.fill(Qt::transparent);
        return TCGImage(std::move(image));
    }();
    return sDummy;
}

uint8_t* UQTUtils::AllocateBitmapDataBuffer(size_t size)
{
    auto* block = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (block == nullptr)
        LException::Throw(kErrNilPointer);
    return block;
}

void UQTUtils::ReleaseBitmapDataBuffer(uint8_t* block)
{
    std::free(block);
}

void UQTUtils::CGReleaseCallback(void* block)
{
    std::free(block);
}
