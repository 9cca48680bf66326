#pragma once

// A virtual file of a given length whose content is one 4-byte pattern repeated from its first byte, so
// that movies can hold blank pictures or silence that come from no real file. Media data references name
// it by a 16-byte reference (big-endian): 'PATN', the pattern (its four bytes in the order they repeat),
// the 64-bit length. It presents itself as an AIFF file named "audio.aif".
//
// The handler is one registered component; each user opens an instance (the storage) and calls it by
// selector through PatternDataHandlerMain, or calls the operations directly.

#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

constexpr uint32_t kPatternDataHandlerType = 0x64686C72;          // 'dhlr'
constexpr uint32_t kPatternDataHandlerSubType = 0x5041544E;       // 'PATN', also the reference's code
constexpr uint32_t kPatternDataHandlerManufacturer = 0x4D72766B;  // 'Mrvk'
constexpr uint32_t kPatternDataHandlerFileType = 0x41494643;      // 'AIFC'
constexpr int32_t kPatternDataHandlerVersion = 0x10000;
constexpr int32_t kPatternDataHandlerInfoFlags = 2;
constexpr size_t kPatternDataRefSize = 16;
// The answer of the dispatch to a selector it does not know.
constexpr int32_t kErrBadComponentSelector = int32_t(0x80008002);

// The selectors of the dispatch.
enum PatternDataHandlerSelector : int32_t {
    kSelectorOpen = -1,
    kSelectorClose = -2,
    kSelectorCanDo = -3,
    kSelectorVersion = -4,
    kSelectorRegister = -5,
    kSelectorTarget = -6,
    kSelectorOpenForRead = 8,
    kSelectorCloseForRead = 9,
    kSelectorSetDataRef = 10,
    kSelectorGetDataRef = 11,
    kSelectorCompareDataRef = 12,
    kSelectorTask = 13,
    kSelectorScheduleData = 14,
    kSelectorFinishData = 15,
    kSelectorResolveDataRef = 17,
    kSelectorGetFileSize = 18,
    kSelectorCanUseDataRef = 19,
    kSelectorGetFileName = 37,
    kSelectorGetMacOSFileType = 39,
    kSelectorGetMIMEType = 40,
    kSelectorGetInfoFlags = 45,
    kSelectorScheduleData64 = 46,
    kSelectorGetFileSize64 = 48,
    kSelectorGetFileNameCFString = 76,
};

// Called once a scheduled read is done, with the buffer, the caller's value and the result.
using PatternDataCompletion = void (*)(uint8_t* buffer, int32_t refCon, int32_t result);

// What the handler registers itself as.
struct PatternDataHandlerComponent {
    uint32_t type = kPatternDataHandlerType;
    uint32_t subType = kPatternDataHandlerSubType;
    uint32_t manufacturer = kPatternDataHandlerManufacturer;
    uint32_t flags = 0;
    uint32_t flagsMask = 0;
};

class CPatternDataHandler;

// The arguments of one call through the dispatch; each selector reads and writes only its own.
struct PatternDataHandlerParams {
    std::span<const uint8_t> dataRef;            // set, compare, resolve, can-use
    std::vector<uint8_t>* dataRefOut = nullptr;  // get
    bool* flag = nullptr;                        // compare: equal; resolve: was changed
    uint32_t* flags = nullptr;                   // can-use, info flags
    int32_t canDoSelector = 0;                   // can-do
    const void* target = nullptr;                // target
    uint8_t* buffer = nullptr;                   // schedule
    int64_t offset = 0;                          // schedule: a 32-bit offset for selector 14
    int32_t size = 0;                            // schedule
    int32_t refCon = 0;                          // schedule
    const void* scheduleRecord = nullptr;        // schedule; never used, as reads are never deferred
    PatternDataCompletion completion = nullptr;  // schedule
    int32_t* fileSize = nullptr;                 // file size
    int64_t* fileSize64 = nullptr;               // file size 64
    unsigned char* pascalName = nullptr;         // file name, MIME type: 256 bytes, length first
    uint32_t* fileType = nullptr;                // Mac OS file type
    TCFString* name = nullptr;                   // file name as a string
};

class CPatternDataHandler {
public:
    CPatternDataHandler() = default;

    // The handler's registration, made on the first call; later calls return the same one.
    static const PatternDataHandlerComponent& GetDataHandler();
    // A reference to a virtual file of `length` bytes of `pattern` repeated.
    static std::vector<uint8_t> MakeDataRef(uint32_t pattern, int64_t length);
    // Exactly 16 bytes starting with 'PATN'.
    static bool IsValidDataRef(std::span<const uint8_t> ref);

    // Calls an operation by selector. Open makes the storage and close disposes of it; an operation of an
    // instance answers -50 while there is none. Unknown selectors answer kErrBadComponentSelector when
    // non-negative, -50 when negative.
    static int32_t PatternDataHandlerMain(int32_t selector, PatternDataHandlerParams& params,
                                          std::unique_ptr<CPatternDataHandler>& storage);

    // A new instance's storage; -108 when memory is short.
    static int32_t MyOpen(std::unique_ptr<CPatternDataHandler>& storage);
    static int32_t MyClose(std::unique_ptr<CPatternDataHandler>& storage);
    static int32_t MyCanDo(int32_t selector);
    static int32_t MyVersion() { return kPatternDataHandlerVersion; }
    static int32_t MyRegister() { return 0; }
    void MyTarget(const void* target) { fTarget = target; }

    // -50 for an invalid reference, which leaves the pattern and length as they were.
    int32_t DoSetDataRef(std::span<const uint8_t> ref);
    // -108 when the reference cannot be made.
    int32_t DoGetDataRef(std::vector<uint8_t>& ref) const;
    int32_t DoCompareDataRef(std::span<const uint8_t> ref, bool& equal) const;
    static int32_t DoTask() { return 0; }
    int32_t DoScheduleData(uint8_t* buffer, int32_t offset, int32_t size, int32_t refCon, const void* record,
                           PatternDataCompletion completion) const;
    static int32_t DoFinishData() { return 0; }
    static int32_t DoResolveDataRef(std::span<const uint8_t> ref, bool& wasChanged);
    // The length clamped to the signed 32-bit range.
    int32_t DoGetFileSize(int32_t& size) const;
    static int32_t DoCanUseDataRef(std::span<const uint8_t> ref, uint32_t& flags);
    // The length-prefixed "audio.aif" into 256 bytes.
    static int32_t DoGetFileName(unsigned char* name);
    static int32_t DoGetMacOSFileType(uint32_t& type);
    // The length-prefixed "audio/x-aiff" into 256 bytes.
    static int32_t DoGetMIMEType(unsigned char* mime);
    static int32_t DoGetInfoFlags(uint32_t& flags);
    // Fills `size` bytes as they lie at `offset` of the virtual file; -50 for a range outside it. The
    // completion, when given, is called at once with the result.
    int32_t DoScheduleData64(uint8_t* buffer, int64_t offset, int32_t size, int32_t refCon,
                             const void* record, PatternDataCompletion completion) const;
    int32_t DoGetFileSize64(int64_t& size) const;
    static int32_t DoGetFileNameCFString(TCFString& name);

    const void* Target() const { return fTarget; }
    uint32_t Pattern() const { return fPattern; }
    int64_t Length() const { return fLength; }

private:
    const void* fTarget = nullptr;
    uint32_t fPattern = 0;
    int64_t fLength = 0;
};
