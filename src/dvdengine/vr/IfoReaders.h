#pragma once

// The readers of VIDEO_TS.IFO, VTS_nn_0.IFO and the DVD+VR recording manager VIDEO_RM.IFO, and the
// program-chain reader they share. Each holds one whole file and fills the titles of the analysis
// context that made it. Every offset and count read from a file is checked against the file and the
// format: what does not fit ends the parse as a failure, and nothing is read past a table.

#include "dvdengine/Strings.h"
#include "dvdengine/reader/DvdCheckRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dvdengine {

class CDvdDisc;

// A byte image of one file. The getters fail (platform::Fail with kErrEndOfFile) outside the image.
class _DVDVR_CVirtFile {
public:
    // A copy of the bytes.
    _DVDVR_CVirtFile(const uint8_t* data, uint32_t size);
    // A zero-filled image that the caller fills.
    explicit _DVDVR_CVirtFile(uint32_t size);
    virtual ~_DVDVR_CVirtFile() = default;

    uint32_t Size() const { return size; }
    uint8_t* Data() { return data.data(); }
    std::span<const uint8_t> Bytes() const { return data; }

    uint8_t GetByte(uint32_t offset) const;
    uint16_t GetWord(uint32_t offset) const;
    uint32_t DVD_ReadMDWord(uint32_t offset) const;
    // The start of an IFO table whose sector pointer is at `pointerOffset`; 0 for an absent table.
    // Fails when the table does not start inside the image.
    uint32_t TableOffset(uint32_t pointerOffset) const;

protected:
    uint32_t size = 0;
    uint32_t readLength = 0;
    std::vector<uint8_t> data;
};

class _DVDVR_CMpeg2Stream {
public:
    _DVDVR_CMpeg2Stream() = default;
    virtual ~_DVDVR_CMpeg2Stream() = default;

private:
    _DVDVR_BString fName;
};

class _DVDVR_CVMGI : public _DVDVR_CVirtFile {
public:
    _DVDVR_CVMGI(uint32_t size, CDvdDisc& disc);

    // The IFO's size in bytes; 0 on a wrong identifier or a table that does not fit.
    uint32_t ReadData();

    int32_t srptTitleCount = 0;
    int32_t vtsCount = 0;
    bool hasMenuVobs = false;

private:
    void ReadTT_SRPT(uint32_t table);

    CDvdDisc& fDisc;
    _DVDVR_CMpeg2Stream fStream;
};

class _DVDVR_CVTSI : public _DVDVR_CVirtFile {
public:
    _DVDVR_CVTSI(uint32_t size, CDvdDisc& disc, int32_t vtsIndex);

    // True when the identifier is accepted and every table read fits.
    bool ReadData();

    int32_t vtsIndex = 0;
    int32_t pttTitleCount = 0;
    int32_t maxVobuStart = 0;
    int32_t audioCount = 0;
    DvdCheckStream audioAttributes[8] = {};
    int32_t subpictureCount = 0;
    DvdCheckStream subpictureAttributes[32] = {};
    // 2: 16:9; 4: not NTSC.
    int32_t videoFlags = 0;
    bool hasMenuVobs = false;
    bool hasTitleVobs = false;

private:
    void ReadVTSI_MAT();
    void ReadVTS_PTT_SRPT(uint32_t table);
    void ReadVTS_PGCIT(uint32_t table);
    void ReadVTS_VOBU_ADMAP(uint32_t map);

    CDvdDisc& fDisc;
};

class CVRMI : public _DVDVR_CVirtFile {
public:
    CVRMI(uint32_t size, CDvdDisc& disc);

    // The image size; 0 when the general information does not fit.
    uint32_t ReadData();

    int32_t maxRecordingLast = 0;

private:
    CDvdDisc& fDisc;
};

// One program chain of a title, read from the chain's bytes within its file's image. `chain` is the
// chain's offset in the image; its tables must lie inside the image.
class _DVDVR_CPGCI {
public:
    _DVDVR_CPGCI(const _DVDVR_CVirtFile& file, uint32_t chain, CDvdDisc& disc, int32_t title);

    // Fills the title from the chain. Returns the bytes from the chain's start to the end of its cell
    // position table. Fails (platform::Fail) when the chain does not fit its file.
    uint32_t ReadPGCI(const DvdCheckStream* audioAttributes, int32_t audioCount,
                      const DvdCheckStream* subpictureAttributes, int32_t subpictureCount, bool entry);

private:
    uint32_t GetC_PBI(uint32_t entry, int32_t cellIndex, int32_t& angle);

    const _DVDVR_CVirtFile& fFile;
    uint32_t fChain = 0;
    DvdCheckTitle* fTitle = nullptr;
};

// The decoding stream number of each of a program chain's 8 audio stream controls (2 bytes each, from
// `controls`), -1 for an entry not available. An entry repeating an earlier entry's number (some
// authoring tools write 0 in every entry) is taken as its own index.
std::array<int32_t, 8> AudioStreamNumbers(const _DVDVR_CVirtFile& file, uint32_t controls);

// Sets the disc's `cellIdBound` from the cell address table at `table` in the image.
void GetC_ADT(const _DVDVR_CVirtFile& file, uint32_t table, DvdCheckDisc& disc);

}  // namespace dvdengine
