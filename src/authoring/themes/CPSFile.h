#pragma once

#include "authoring/themes/ARGBBuffer.h"
#include "authoring/themes/PSLayer.h"
#include "authoring/themes/PSTextInfo.h"
#include "core/types/LongRect.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <span>
#include <vector>

class CPSExternalLayerList;
class CPSTextData;

// A layered image document (".psd", or ".psb" in the large format), read whole into memory: its size
// and aspect, its layers with their folders, blend settings, masks, shadows and texts, its merged
// image, the title and keywords of its XMP packet and a preview. Menu themes are such documents, and
// they come from anywhere: every offset and length inside one is checked against the document before
// it is used, and a document that does not hold together is refused with -50. The reader never writes.
//
// Layer indexes are 1-based positions in file order: 1 is the bottom-most layer. Index 0 stands for the
// top level in the folder queries.
class CPSFile {
public:
    // The file's own error when it cannot be read; 'Fdmg' for a document shorter than its header or
    // that does not hold together, 'FLim' for one larger than 0x7FFFF000 bytes; 'nilP' when its bytes
    // do not fit in memory.
    explicit CPSFile(const TFSSpec& document);
    // A document already in memory; `name` stands in for the file name in GetTitle.
    CPSFile(std::vector<uint8_t> bytes, const TCFString& name);

    static bool IsPSFile(const TFSSpec& document);
    // By name or by file type, without reading the document.
    static bool HasPSFileInfo(const TFSSpec& document);
    // Whether an additional information block's length field is 8 bytes.
    static bool IsLargeTag(int32_t version, uint32_t signature, uint32_t key);

    // The file the document was read from; empty for one made in memory.
    const TFSSpec& GetFileSpec() const { return fDocument; }

    // The header.
    int16_t GetVersion() const { return fVersion; }
    int16_t GetChannelCount() const { return fChannels; }
    int32_t GetWidth() const { return fWidth; }
    int32_t GetHeight() const { return fHeight; }
    int16_t GetDepth() const { return fDepth; }
    int16_t GetColorMode() const { return fColorMode; }
    int16_t GetMergedCompression() const { return fMergedCompression; }
    bool HasMergedAlpha() const { return fMergedAlpha; }

    // Layers.
    int16_t GetLayerCount() const { return static_cast<int16_t>(fLayers.size()); }
    // -50 outside 1 ... GetLayerCount().
    const PSLayer& GetLayer(int16_t index) const;
    Rect GetImageRect() const;
    // All zero for an index out of range.
    Rect GetLayerRect(int16_t index) const;
    // With its origin at the lower left, as drawing surfaces with a rising y axis want it.
    QRectF GetLayerCGRect(int16_t index) const;
    double GetPixelAspectRatio() const;
    double GetDisplayAspectRatio() const;

    // Folders. Flag bits of GetFolderItems: which items of a folder are listed.
    static constexpr int32_t kFolderLayers = 1;
    static constexpr int32_t kFolderFolders = 2;
    static constexpr int32_t kFolderNested = 4;
    int32_t GetFolderItems(int16_t folder, int32_t flags, int32_t maxCount, int16_t* indexes) const;
    // The first layer or folder directly inside the folder with that name (case-blind), or 0.
    int16_t GetLayerPathIndex(int16_t folder, const char* name) const;

    // Metadata of the XMP packet.
    TCFString GetTitle() const;
    bool GetStringForKey(const char* key, TCFString& value) const;
    static bool GetXMPTitle(const char* packet, int32_t length, TCFString& title);
    static bool GetXMPStringForKey(const char* packet, int32_t length, const char* key, TCFString& value);
    static int32_t ResolveEntities(const char* src, int32_t srcLength, char* dst, int32_t dstSize);

    // Pixels. The merged image, converted to ARGB by colour mode unless `convert` is false (a CMYK
    // document's raw pixels are then five bytes wide). -50 when the data cannot be decoded.
    ARGBBuffer GetImageData(bool convert = true) const;
    QImage GetImageAsGWorld() const;
    // The thumbnail resource, or else the merged image scaled to 256 x 192; null when neither can be had.
    QImage GetPreview() const;
    // The picture of the document's resource fork: resource forks of themes are not kept on this system,
    // so there is none.
    static QImage GetMacPreview(const TFSSpec& document);

    // Decodes channel planes (after their two-byte compression code) into 8-bit samples placed `stride`
    // bytes apart in `dst`. False for data that cannot be decoded, including data too short for the
    // rows that it claims and output that would not fit in `dst`.
    static bool UnpackChannels(std::span<const uint8_t> src, std::span<uint8_t> dst, int32_t width,
                               int32_t height, int32_t sourceChannels, int32_t channelsToUnpack,
                               int32_t stride, bool alphaFirst, int32_t depth, int32_t version);
    // Decodes PackBits runs from `src` until `count` samples have been written `step` bytes apart;
    // answers the bytes of `src` used. Runs that pass the end of `src` stop there.
    static size_t FastUnpackBitsInterleaved(std::span<const uint8_t> src, uint8_t* dst, int32_t count,
                                            int32_t step, int32_t depth);
    // The fewest bytes that a channel of this compression can hold for the rows, so that a size in a
    // header that its data cannot back is refused before anything is allocated for it; no number of bytes
    // backs a compression that cannot be decoded.
    static int64_t MinimumChannelBytes(uint16_t compression, int32_t width, int32_t height, int32_t channels,
                                       int32_t depth, int32_t version);

    // In-place conversions to ARGB over `count` pixels (five-byte input for CMYK). The CMYK and Lab
    // conversions go through colour profiles and answer -50, leaving the pixels, when they are missing.
    static int32_t GrayScaleToARGB(uint8_t* pixels, int64_t count);
    static int32_t IndexedToARGB(uint8_t* pixels, int64_t count, std::span<const uint8_t, 768> table);
    static int32_t MultiChannelToARGB(uint8_t* pixels, int64_t count);
    static int32_t ACMYKToARGB(uint8_t* pixels, int64_t count);
    static int32_t LabToARGB(uint8_t* pixels, int64_t count);

    // Composition. A layer's own pixels with mask and opacity, over its rectangle.
    ARGBBuffer GetLayerData(const PSLayer& layer) const;
    // The listed layers composed bottom first over transparent white, at the document's size. A negative
    // entry -n draws layer n with the pixels filed for n in `external`.
    ARGBBuffer GetLayerListDataX(int16_t count, const int16_t* layers,
                                 const CPSExternalLayerList* external) const;
    // Lays the composition over a picture of the document's size in QImage::Format_ARGB32; -50 for
    // another picture.
    int32_t DrawLayerListInGWorldX(QImage& world, int16_t count, const int16_t* layers,
                                   const CPSExternalLayerList* external) const;
    // The picture's pixels cut out in the layer's shape; empty for a bad index or picture.
    ARGBBuffer ExtractLayerDataFromGWorld(const QImage& world, int16_t layerIndex) const;
    QImage GetLayerListAsCGImage(int16_t count, const int16_t* layers) const;
    QImage GetLayerAsCGImage(int16_t layerIndex, bool composed) const;
    static void FillPixels(uint8_t* pixels, int64_t count, uint32_t argb);
    static void FillGWorldPixels(QImage& world, uint32_t argb);
    // The display name of a blend mode, "????  " and the key for an unknown one; `name` holds 32 bytes.
    static void PSBlendModeToName(uint32_t key, char* name);
    static const uint8_t* GetDissolveTable();
    static constexpr int32_t kDissolveTableSize = 16384;

    // Text layers.
    bool GetTextLayerInfo(int16_t layerIndex, PSTextInfo& info) const;
    static int32_t GetColorFromDict(const CPSTextData& data, int32_t dictPosition, uint32_t& argb);
    static int32_t GetColorFromColorInfo(uint16_t type, const uint16_t* components, uint32_t& argb);
    static int16_t PSAntiAliasIDToNum(const char* id);
    static int32_t PSToATSUAlignment(int16_t justification);
    static int32_t PostScriptNameToFontNameAndStyle(const TCFString& postScriptName, TCFString& familyName,
                                                    int16_t& style);
    static int32_t GetLineData(const uint8_t* lines, int32_t length, char* text, int32_t size);

    // The document's bytes.
    std::span<const uint8_t> Bytes() const { return fBytes; }

private:
    CPSFile() = default;
    // kErrFileDamaged below the header's size, kErrFormatLimit above the largest document.
    void CheckSize(int64_t size) const;
    // The document breaks its format: kErrFileDamaged, naming its file and `what` is wrong.
    [[noreturn]] void Damaged(const char* what) const;

    struct Section {
        uint32_t offset = 0;
        uint32_t length = 0;
    };

    void Parse();
    void ParseHeader();
    void ParseImageResources();
    void ParseLayerAndMaskInfo();
    void ParseLayerInfo(uint32_t offset, uint32_t length);
    PSLayer ParseLayerRecord(uint32_t& position, uint32_t end);
    void ParseLayerBlocks(PSLayer& layer, uint32_t position, uint32_t end);
    void ParseDropShadow(PSLayer& layer, std::span<const uint8_t> effects);
    std::span<const uint8_t> SectionBytes(Section section) const;
    bool ReadTypeToolBlock(const PSLayer& layer, std::span<const uint8_t>& block, uint32_t& key) const;
    bool ReadTypeShape(std::span<const uint8_t> block, PSTextInfo& info) const;
    bool ReadOldTypeShape(std::span<const uint8_t> block, PSTextInfo& info) const;
    void ConvertPixels(ARGBBuffer& pixels) const;

    TFSSpec fDocument;
    TCFString fName;
    std::vector<uint8_t> fBytes;
    int16_t fVersion = 0;
    int16_t fChannels = 0;
    int32_t fHeight = 0;
    int32_t fWidth = 0;
    int16_t fDepth = 0;
    int16_t fColorMode = 0;
    int16_t fMergedCompression = 0;
    double fPixelAspectRatio = 0;
    Section fColorModeData;
    Section fImageResources;
    Section fLayerAndMask;
    Section fLayerInfo;
    Section fGlobalMask;
    uint32_t fAdditionalInfo = 0;
    Section fMergedImage;
    bool fMergedAlpha = false;
    std::vector<PSLayer> fLayers;
    TCFString fTitle;
    Section fThumbnail;
    Section fXMP;
};
