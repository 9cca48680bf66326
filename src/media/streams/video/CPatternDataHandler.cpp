#include "media/streams/video/CPatternDataHandler.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <type_traits>

namespace {

constexpr std::string_view kFileName = "audio.aif";
constexpr std::string_view kMIMEType = "audio/x-aiff";

// The selectors that the handler says it can do.
constexpr int32_t kCanDo[] = {kSelectorSetDataRef,         kSelectorGetDataRef,
                              kSelectorCompareDataRef,     kSelectorScheduleData,
                              kSelectorFinishData,         kSelectorResolveDataRef,
                              kSelectorGetFileSize,        kSelectorCanUseDataRef,
                              kSelectorGetFileName,        38,
                              kSelectorGetMacOSFileType,   kSelectorGetMIMEType,
                              kSelectorScheduleData64,     kSelectorGetFileSize64,
                              kSelectorGetFileNameCFString};

struct RefContent {
    uint32_t pattern = 0;
    int64_t length = 0;
};

RefContent ReadRef(std::span<const uint8_t> ref)
{
    platform::BigEndianReader in(ref);
    in.Skip(4);
    RefContent content;
    content.pattern = in.U32();
    content.length = in.S64();
    return content;
}

void WritePascal(std::string_view text, unsigned char* out)
{
    if (out == nullptr)
        return;
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

// The file content byte at `position`.
uint8_t PatternByte(uint32_t pattern, int64_t position)
{
    return static_cast<uint8_t>(pattern >> (8 * (3 - position % 4)));
}

}  // namespace

const PatternDataHandlerComponent& CPatternDataHandler::GetDataHandler()
{
    static const PatternDataHandlerComponent component;
    return component;
}

std::vector<uint8_t> CPatternDataHandler::MakeDataRef(uint32_t pattern, int64_t length)
{
    std::vector<uint8_t> ref;
    ref.reserve(kPatternDataRefSize);
    platform::BigEndianWriter out(ref);
    out.U32(kPatternDataHandlerSubType);
    out.U32(pattern);
    out.S64(length);
    return ref;
}

bool CPatternDataHandler::IsValidDataRef(std::span<const uint8_t> ref)
{
    return ref.size() == kPatternDataRefSize &&
           platform::BigEndianReader(ref).U32() == kPatternDataHandlerSubType;
}

int32_t CPatternDataHandler::MyOpen(std::unique_ptr<CPatternDataHandler>& storage)
{
    try {
        storage = std::make_unique<CPatternDataHandler>();
    } catch (const std::bad_alloc&) {
        return kErrNotEnoughMemory;
    }
    return 0;
}

int32_t CPatternDataHandler::MyClose(std::unique_ptr<CPatternDataHandler>& storage)
{
    storage.reset();
    return 0;
}

int32_t CPatternDataHandler::MyCanDo(int32_t selector)
{
    if (selector >= kSelectorTarget && selector <= kSelectorOpen)
        return 1;
    return std::find(std::begin(kCanDo), std::end(kCanDo), selector) != std::end(kCanDo) ? 1 : 0;
}

int32_t CPatternDataHandler::DoSetDataRef(std::span<const uint8_t> ref)
{
    if (!IsValidDataRef(ref))
        return kErrParam;
    const RefContent content = ReadRef(ref);
    fPattern = content.pattern;
    fLength = content.length;
    return 0;
}

int32_t CPatternDataHandler::DoGetDataRef(std::vector<uint8_t>& ref) const
{
    try {
        ref = MakeDataRef(fPattern, fLength);
    } catch (const std::bad_alloc&) {
        return kErrNotEnoughMemory;
    }
    return 0;
}

int32_t CPatternDataHandler::DoCompareDataRef(std::span<const uint8_t> ref, bool& equal) const
{
    if (!IsValidDataRef(ref))
        return kErrParam;
    const RefContent content = ReadRef(ref);
    equal = content.pattern == fPattern && content.length == fLength;
    return 0;
}

int32_t CPatternDataHandler::DoScheduleData(uint8_t* buffer, int32_t offset, int32_t size, int32_t refCon,
                                            const void* record, PatternDataCompletion completion) const
{
    return DoScheduleData64(buffer, int64_t(offset), size, refCon, record, completion);
}

int32_t CPatternDataHandler::DoResolveDataRef(std::span<const uint8_t> ref, bool& wasChanged)
{
    wasChanged = false;
    return IsValidDataRef(ref) ? 0 : kErrParam;
}

int32_t CPatternDataHandler::DoGetFileSize(int32_t& size) const
{
    size = int32_t(std::clamp<int64_t>(fLength, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
    return 0;
}

int32_t CPatternDataHandler::DoCanUseDataRef(std::span<const uint8_t> ref, uint32_t& flags)
{
    flags = IsValidDataRef(ref) ? 1 : 0;
    return 0;
}

int32_t CPatternDataHandler::DoGetFileName(unsigned char* name)
{
    WritePascal(kFileName, name);
    return 0;
}

int32_t CPatternDataHandler::DoGetMacOSFileType(uint32_t& type)
{
    type = kPatternDataHandlerFileType;
    return 0;
}

int32_t CPatternDataHandler::DoGetMIMEType(unsigned char* mime)
{
    WritePascal(kMIMEType, mime);
    return 0;
}

int32_t CPatternDataHandler::DoGetInfoFlags(uint32_t& flags)
{
    flags = kPatternDataHandlerInfoFlags;
    return 0;
}

int32_t CPatternDataHandler::DoScheduleData64(uint8_t* buffer, int64_t offset, int32_t size, int32_t refCon,
                                              const void*, PatternDataCompletion completion) const
{
    int32_t result = 0;
    if (size >= 1) {
        // Compared without forming offset + size, which could overflow for a huge offset.
        if (offset < 0 || offset > fLength || int64_t(size) > fLength - offset || buffer == nullptr)
            result = kErrParam;
        else
            for (int32_t i = 0; i < size; ++i)
                buffer[i] = PatternByte(fPattern, offset + i);
    }
    if (completion != nullptr)
        completion(buffer, refCon, result);
    return result;
}

int32_t CPatternDataHandler::DoGetFileSize64(int64_t& size) const
{
    size = fLength;
    return 0;
}

int32_t CPatternDataHandler::DoGetFileNameCFString(TCFString& name)
{
    name = TCFString(std::string(kFileName));
    return 0;
}

int32_t CPatternDataHandler::PatternDataHandlerMain(int32_t selector, PatternDataHandlerParams& params,
                                                    std::unique_ptr<CPatternDataHandler>& storage)
{
    // Runs an operation that answers through an output, and hands the output over where the caller asked
    // for it.
    const auto answer = [](auto* out, auto operation) {
        std::remove_pointer_t<decltype(out)> value{};
        const int32_t result = operation(value);
        if (out != nullptr)
            *out = value;
        return result;
    };
    const std::span<const uint8_t> ref = params.dataRef;

    switch (selector) {
    case kSelectorOpen: return MyOpen(storage);
    case kSelectorClose: return MyClose(storage);
    case kSelectorCanDo: return MyCanDo(params.canDoSelector);
    case kSelectorVersion: return MyVersion();
    case kSelectorRegister: return MyRegister();
    case kSelectorOpenForRead:
    case kSelectorCloseForRead:
    case kSelectorTask:
    case kSelectorFinishData: return 0;
    case kSelectorResolveDataRef:
        return answer(params.flag, [&](bool& changed) { return DoResolveDataRef(ref, changed); });
    case kSelectorCanUseDataRef:
        return answer(params.flags, [&](uint32_t& flags) { return DoCanUseDataRef(ref, flags); });
    case kSelectorGetFileName: return DoGetFileName(params.pascalName);
    case kSelectorGetMIMEType: return DoGetMIMEType(params.pascalName);
    case kSelectorGetMacOSFileType: return answer(params.fileType, DoGetMacOSFileType);
    case kSelectorGetInfoFlags: return answer(params.flags, DoGetInfoFlags);
    case kSelectorGetFileNameCFString: return answer(params.name, DoGetFileNameCFString);
    case kSelectorTarget:
    case kSelectorSetDataRef:
    case kSelectorGetDataRef:
    case kSelectorCompareDataRef:
    case kSelectorScheduleData:
    case kSelectorGetFileSize:
    case kSelectorScheduleData64:
    case kSelectorGetFileSize64: break;
    default: return selector >= 0 ? kErrBadComponentSelector : kErrParam;
    }

    // The operations of an open instance.
    if (!storage)
        return kErrParam;
    CPatternDataHandler& handler = *storage;
    switch (selector) {
    case kSelectorTarget: handler.MyTarget(params.target); return 0;
    case kSelectorSetDataRef: return handler.DoSetDataRef(ref);
    case kSelectorGetDataRef: return params.dataRefOut ? handler.DoGetDataRef(*params.dataRefOut) : kErrParam;
    case kSelectorCompareDataRef:
        return answer(params.flag, [&](bool& equal) { return handler.DoCompareDataRef(ref, equal); });
    case kSelectorScheduleData:
        return handler.DoScheduleData(params.buffer, int32_t(params.offset), params.size, params.refCon,
                                      params.scheduleRecord, params.completion);
    case kSelectorScheduleData64:
        return handler.DoScheduleData64(params.buffer, params.offset, params.size, params.refCon,
                                        params.scheduleRecord, params.completion);
    case kSelectorGetFileSize:
        return answer(params.fileSize, [&](int32_t& size) { return handler.DoGetFileSize(size); });
    default: return answer(params.fileSize64, [&](int64_t& size) { return handler.DoGetFileSize64(size); });
    }
}
