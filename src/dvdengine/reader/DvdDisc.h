#pragma once

// The analysis of a DVD-Video or DVD+VR folder into a `DvdCheckDisc`, and the engine's small byte and
// file helpers.

#include "dvdengine/reader/DvdCheckRecords.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace dvdengine {

class CVRMI;
class _DVDVR_CVMGI;

// The context of one analysis or one release of a caller's record.
class CDvdDisc {
public:
    explicit CDvdDisc(DvdCheckDisc& disc);
    ~CDvdDisc();
    CDvdDisc(const CDvdDisc&) = delete;
    CDvdDisc& operator=(const CDvdDisc&) = delete;

    DvdCheckDisc& Disc() { return fDisc; }
    // n ≤ 0: the menu record; else title n, null beyond `titleCount`.
    DvdCheckTitle* Title(int32_t n);
    // Unchanged (and returned) when n is beyond `titleCount`.
    int32_t SetActiveTitle(int32_t n);
    int32_t ActiveTitle() const { return fActiveTitle; }
    void SetTitles(int32_t n);
    // Releases everything the record holds, the storage too, and zero-fills it.
    void Delete();

    // 0, kDvdTitleSetsDoNotAnalyse, or kDvdInformationFileDamaged with the record's `damagedFile` set.
    HRESULT AnalyzeDisc(IStorage* storage);

private:
    enum class Parsed { kParsed, kMissing, kDamaged };
    // Parses the information file `ifoName` of title set `titleSet` (0: the video manager) with
    // `parse`, and its .BUP when the .IFO is missing or fails: kDamaged when neither parses.
    template <class Parse>
    Parsed ParseWithBackup(IStorage* storage, const CString& ifoName, int32_t titleSet, Parse parse);
    bool AnalyzeVMGM(IStorage* storage);
    // Keeps the first VOB found missing that an information file needs.
    void NoteMissing(const CString& name);
    bool AnalyzeVTSI(IStorage* storage, int32_t vtsIndex, int32_t& titleTotal, bool titleSetOnly);
    void AnalyzeVRMI(IStorage* storage);
    HRESULT AnalyzeTitleSetsOnly(IStorage* storage);

    DvdCheckDisc& fDisc;
    int32_t fActiveTitle = -1;
    std::unique_ptr<CVRMI> fRecordingManager;
    std::unique_ptr<_DVDVR_CVMGI> fVideoManager;
};

// Calls `visit` with each element's name and type, in the storage's order, until it returns true:
// then S_OK; S_FALSE when it never did; the enumeration's code when it cannot start.
HRESULT EnumerateElements(IStorage* storage, const std::function<bool(const CString&, DWORD)>& visit);
// S_OK when the storage holds an IFO file (a name starting with "V" whose extension is "IFO", letters
// without case), S_FALSE when not, the enumeration's code when it fails, E_FAIL without an enumerator.
HRESULT VerifyDVDContentFile(IStorage* storage);
// The storage's path with exactly one "/" at the end.
CString PathBS(IStorage* storage);
// -1 for a null stream or an element that cannot be opened.
int64_t StreamSize(IStream* stream);
int64_t StreamSize(IStorage* storage, const wchar_t* name);
// The title VOBs of the title set as one stream.
int64_t StreamSize(IStorage* storage, int32_t vtsNumber);
// Reads the whole stream; false on a read error or a short read. At most `limit` bytes.
bool ReadWholeStream(IStream* stream, int64_t limit, std::vector<uint8_t>& bytes);
// Larger information files than this are not read: no DVD-Video IFO comes near it.
constexpr int64_t kIfoLimit = 16 * 1024 * 1024;
// The whole element, when it opens, is not larger than an information file can be and reads whole.
bool ReadElement(IStorage* storage, const wchar_t* name, DWORD kind, std::vector<uint8_t>& bytes);
// A title set's file name from a format with one number, such as "VTS_%02d_0.IFO".
CString TitleSetFileName(const char* format, int32_t vtsNumber);

// n rounded up to a multiple of 16.
int32_t Lbs16(int32_t n);
// A play time hh mm ss ff in BCD with the frame rate in bits 7-6 of the last byte, in seconds.
double _DVDVR_GetPB_TM(const uint8_t* bytes);
// Whether the 2,048-byte pack is a navigation pack.
bool IsNV_PCK(const uint8_t* pack);

// A plain file over the engine's file layer; never throws.
class cFile {
public:
    cFile(const char* path, bool forWriting);
    ~cFile();
    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    bool IsOpen() const { return fState == 1; }
    // False (and the file closed, state 2) on a failed or short write.
    bool Write(const void* data, int64_t n);
    void Close();

private:
    CString fPath;
    int fState = 0;
    int fDescriptor = -1;
    bool fWritten = false;
};

bool FileExists(const char* path);
// 0 when the file cannot be opened.
int64_t FileLength(const char* path);

}  // namespace dvdengine
