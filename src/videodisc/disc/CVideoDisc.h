#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "disc/CDataVCDWithMenu.h"
#include "disc/CDisc.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDataMediaAssetList;
class CISOBuilder;
class CISODir;
class CProgressIndicator;
class CTrack;
class VeskoMediaAsset;
class VeskoMediaAssetList;

// Names of the files a video disc adds beside its video.
inline constexpr char kSlideShowApp[] = "Slideshow.app";
inline constexpr char kSlideshowBatApp[] = "slideshow.bat";

// Subtypes a video disc is given: the format chosen in the drawer.
enum EVideoDiscSubtype : int32_t {
    kVideoSubtypeVCD = 10,
    kVideoSubtypeSVCD = 11,
    kVideoSubtypeDVD = 12,
    kVideoSubtypeDivX = 28,
    kVideoSubtypeDVDFromFiles = 29,
    kVideoSubtypeDevice = 30,
};

// String lists of the video disc's messages. 8118 entry 9 is the video disc's text; the write flow keeps
// its own 8118 entries, so the video disc's list lives at 18118.
constexpr int16_t kVideoDiscStrings = 8117;
constexpr int16_t kVideoDiscStrTooManySlides = 10;
constexpr int16_t kVideoDiscStrBlackMovie = 13;
constexpr int16_t kVideoDiscStrTooManyAssets = 14;
constexpr int16_t kVideoDiscStrTooManyVCDSlides = 35;
constexpr int16_t kVideoDiscStrDivXLabel = 98;
constexpr int16_t kVideoDiscWriteStrings = 18118;
constexpr int16_t kVideoDiscStrNothingToExport = 9;
constexpr int16_t kVideoDiscStrNothingToWrite = 12;
constexpr int16_t kVideoDiscStrLeftOffDivX = 13;
constexpr int16_t kVideoDiscStrVideoCDDisc = 14;
constexpr int16_t kVideoDiscStrDVDDisc = 15;
constexpr int16_t kVideoDiscKindStrings = 8119;
constexpr int16_t kVideoDiscKindVideo = 3;
constexpr int16_t kVideoDiscKindDevice = 14;
constexpr int16_t kAssetCountStrings = 222;
constexpr int16_t kAssetCountMany = 37;
constexpr int16_t kAssetCountOne = 38;

// A Video CD's disc: an 80-minute CD, in sectors of 1/75 second.
constexpr int64_t kVideoCDSectors = 80 * 60 * 75;

// The limits a video disc is checked against before it is written.
constexpr int32_t kMaxVideoDiscAssets = 98;
constexpr int32_t kMaxSlidesPerSlideshow = 99;
constexpr int32_t kMaxVCDSlidesInAll = 1900;

// The disc of a video project (types 18 and 30). While it is edited it holds one track whose data is the
// project's content (CDataMediaAssetList). Writing encodes the assets and puts the tracks of the real
// content (a UDF volume for DVD-Video and DivX, a Video CD track and one MPEG track per movie otherwise)
// in its place; DoneWriting gives the project back as the user left it. Which disc a type 18 project
// makes is the video-format preference's choice.
class CVideoDisc : public CDisc, public IVCDVideoDisc {
public:
    explicit CVideoDisc(int16_t discType);
    ~CVideoDisc() override;

    // ---- CDisc
    int16_t GetTOCType() override;
    bool IsDVDDisc() override;
    void SetDiscSubtype(int32_t subtype) override;
    void PrepareToWrite(CProgressIndicator* progress) override;
    void DoneWriting() override;
    bool CanWriteSession() override { return false; }
    void ImportMedia(CProgressIndicator* progress) override;
    void EncodeAndBuild(CProgressIndicator* progress) override;
    bool CanCancelZiva() override { return fCanCancelZiva; }
    int64_t GetLayer0Sectors();
    void GetDescription(TCFString& kind, TCFString& detail) override;
    void GetDataDescription(TCFString& title, TCFString& line1, TCFString* line2) override;
    // 'DvIm' for DVD-Video and DivX, 'SvIm' for Super Video CD, 'CDIR' for Video CD.
    uint32_t GetVideoImageFileType() const;
    bool IsEmpty() const;
    // Opens the project: the disc record through CDisc, then the content of track 1.
    void Open(CVeskoSaver& saver) override;
    // Saves the project; a disc the user never named takes the project's name first.
    void Save(CVeskoSaver& saver) override;
    // A disc still under the name a new disc gets, or none, is named `project`, and its menu title
    // follows when it was the disc's name: the volume label and the menu are the project's then.
    void TakeProjectName(const TCFString& project);

    // ---- assets
    // 1-based; 'nilP' when there is no list.
    virtual void InsertAsset(VeskoMediaAsset* asset, int32_t position);
    // Runs the encoder over the list without writing anything.
    virtual int32_t TestEncoding();
    CDataMediaAssetList* PeekMediaAssetList() const;
    // -50 with `mustExist` when there is no content.
    CDataMediaAssetList* GetMediaAssetList(bool mustExist) const;
    // 'nilP' with `mustExist` when there is no list.
    VeskoMediaAssetList* GetAssets(bool mustExist) const;
    bool HasAssets() const { return PeekMediaAssetList() != nullptr; }
    // The project's estimate, in sectors, once the trial encodes it asks for have ended (0 when built or
    // without content): a write or an image save asks for it before it starts.
    int64_t GetFinalEstimate();
    // GetFinalEstimate for a write or a save about to start. Of a disc that comes to nothing the user is
    // told why: in the words of what keeps it from being made (a missing movie), else that it holds
    // nothing yet; it answers 0 then.
    int64_t GetFinalEstimateOrSayWhyNot();
    // For any disc about to be written or saved: false for a video disc that comes to nothing, which
    // the user has been told about.
    static bool HasSomethingToWrite(CDisc* disc);
    // The estimate shown now lacks a trial's figure still to come.
    bool IsEstimateProvisional();
    bool IsDVD() const;
    bool IsDivX() const;
    // The format of a disc that goes on a CD (kVideoFormatVCD or kVideoFormatSVCD); 0 for one that goes
    // on a DVD or into files.
    int32_t GetVideoCDFormat() const;
    // A Video CD or Super Video CD: its tracks are raw Mode 2 sectors, which only a bin/cue pair holds.
    bool IsVideoCD() const;
    // The disc the project is made for, in the sectors of CalcDiscSize, and its words for a message
    // ("an 80-minute CD"): a CD for a Video CD or Super Video CD, the DVD the fill indicator shows for
    // DVD-Video. No sectors when there is none (a DivX disc, or no DVD chosen).
    struct IntendedDisc {
        int64_t sectors = 0;
        TCFString name;
    };
    IntendedDisc GetIntendedDisc() const;

    // Moves the content of the disc reference's data disc into `builder`.
    void AddDataContent(CISOBuilder* builder);
    // A black movie when a Video CD has none: a Video CD must hold at least one.
    void AddFakeVideoTrack();
    void RemoveFakeVideoTrack();
    bool HasFakeVideoTrack() const { return fFakeVideoTrackAdded; }
    static void MakeFakeVideoAsset(VeskoMediaAssetList& list);

    // ---- building (public for tests of the volumes they make)
    void BuildDVD(const TFSSpec& folder, CProgressIndicator* progress,
                  std::vector<std::unique_ptr<CTrack>>& tracks);
    void BuildVCD(CProgressIndicator* progress, std::vector<std::unique_ptr<CTrack>>& tracks);
    void BuildDivX(CProgressIndicator* progress, std::vector<std::unique_ptr<CTrack>>& tracks);
    // One folder per slideshow in the root, its pictures in it, the viewer and the batch file that shows
    // them on Windows. Throws the builder's code.
    void AddSlideshowFiles(CISOBuilder& builder);
    bool IsBuilt() const { return fSetAsideTrack != nullptr; }
    // The limits every write is checked against first; each refusal is told to the user and throws 1.
    void CheckLimits();
    // Runs the encode, once more when it asks for it; a failure without a code fails as -50.
    static void RunEncodeAttempts(const std::function<void()>& attempt);

    // ---- IVCDVideoDisc
    const IVCDAssetList& GetVCDAssets() const override;
    std::vector<TFSSpec> MakeMenuSegments(const TFSSpec& folder, int32_t stillSetting) override;
    std::vector<TFSSpec> GetSlideSegments(int32_t asset) const override;
    bool GetMovieTiming(int32_t asset, tMovieTiming& timing) const override;
    bool IsPAL() const override;
    TFSSpec MakeTemporaryFolder(const TCFString& name) override;
    void RemoveTemporaryFiles() override;
    // Notes the converted items' temporary names before a build, so that what the build adds goes again.
    void NoteTemporaryItems();

private:
    // Each slideshow's folder as made, in list order; the batch file names these.
    std::vector<TCFString> AddSlideshowPhotos(CISOBuilder& builder);
    void ReplaceAssetTrack(std::vector<std::unique_ptr<CTrack>>& built);

    std::unique_ptr<CTrack> fSetAsideTrack;
    std::unique_ptr<CDiscReference> fSetAsideReference;
    bool fSetAsideReferenceFlag = false;
    bool fFakeVideoTrackAdded = false;
    bool fChangedBeforeBuild = false;
    mutable std::unique_ptr<IVCDAssetList> fVCDAssets;
    std::vector<TFSSpec> fTemporaryItems;
    // The temporary items of the converted-items folder before this write began: what the write adds
    // there under a temporary name is its own and goes when the write ends, whichever way.
    std::vector<std::string> fTemporaryItemsBefore;
    bool fSweepTemporaryItems = false;
};

// The name itself when the directory holds nothing of that name, else the name, a space and the first
// counter from 1 that is free.
TCFString CreateUniqueISOBuilderName(CISOBuilder& builder, CISODir* dir, const TCFString& name);
// True when a UTF-16 unit of the text is 256 or more.
bool ContainsDoubleByteCharacters(const TCFString& text);
// The slideshow viewer among the application's resources; may name no file.
TFSSpec GetSlideShowAppSpec();
// The Windows batch file that shows each folder's pictures full screen, in Windows Latin-1 with CR LF
// line ends. Each folder name is quoted, with the characters the command interpreter treats specially
// escaped; a character Latin-1 lacks becomes "_", and a line break in a name a space.
std::vector<uint8_t> MakeSlideshowBatchFile(const std::vector<TCFString>& folders);

// Makes the video disc for types 18 and 30 and hands every other type to the maker installed before.
void InstallVideoDiscs();
