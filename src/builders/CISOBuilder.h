#pragma once

#include "builders/CBuilder.h"
#include "builders/CISODir.h"
#include "builders/ISOConfiguration.h"
#include "builders/ISONames.h"
#include "builders/ISONode.h"
#include "builders/RockRidge.h"
#include "core/LException.h"
#include "core/prefs/PrefRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CBigFile;
class CISOLayout;

// Counts of a tree.
struct tISOTreeInfo {
    bool valid = false;
    int32_t numFolders = 0;
    int32_t numFiles = 0;
    int64_t sectors = 0;       // sectors of the ordinary files
    int32_t otherCount = 0;    // memory, virtual and track-reference files, counted apart
    int64_t otherSectors = 0;  // their sectors (none for track references)
};

// The texts of the primary volume descriptor, blank-padded as the descriptor stores them.
struct PrimaryVolumeDescriptorBE {
    std::array<char, 32> systemIdentifier{};
    std::array<char, 32> volumeIdentifier{};
    std::array<char, 128> volumeSetIdentifier{};
    std::array<char, 128> publisherIdentifier{};
    std::array<char, 128> dataPreparerIdentifier{};
    std::array<char, 128> applicationIdentifier{};
    std::array<char, 37> copyrightFileIdentifier{};
    std::array<char, 37> abstractFileIdentifier{};
    std::array<char, 37> bibliographicFileIdentifier{};
};

// What a scan of an earlier session found.
struct tISOScannerInfo {
    int64_t sessionStart = 0;
    TCFString sessionName;
};

// Reads 2,048-byte blocks of an earlier session; the recording layer's readers are adapted to it.
class CSessionSource {
public:
    virtual ~CSessionSource() = default;
    virtual void ReadBlocks(int64_t first, int64_t count, std::span<uint8_t> out) = 0;
};

// What the window layer shows for CheckName. Without one, refusals are returned quietly and a changed
// extension is taken as it is.
class CISONameAlerts {
public:
    virtual ~CISONameAlerts() = default;
    // Whether the user is asked before an extension changes (the preference).
    virtual bool PromptsForExtensionChange() { return false; }
    // True keeps the new extension.
    virtual bool AskForChangingExtension(const TCFString& oldName, const TCFString& newName) = 0;
    // Alert 530 for a name that Joliet cannot hold; true refuses the name.
    virtual bool RefuseJolietName(const TCFString& name, UniChar badChar) = 0;
    // Beeps and posts message 2 (invalid name) or 3 (rename failed) of string list 238.
    virtual void ReportNameRefused(int16_t message, const TCFString& name) = 0;
};

// Where a file's data lies in the laid-out volume: a contiguous run of sectors. Subclasses that add their
// own file system share these extents.
struct tFileExtent {
    CISONode* node = nullptr;
    int64_t start = 0;    // first sector
    int64_t length = 0;   // bytes
    int64_t sectors = 0;  // sectors it takes, including its last partial one
};

// Sector size of a Mode 2 Form 2 payload, and of a whole raw CD sector.
constexpr int32_t kForm2PayloadSize = 2324;
constexpr int32_t kISORawSectorSize = 2352;
// Attributes of an XA directory record.
constexpr uint16_t kXARecordForm2 = 0x1000;
constexpr uint16_t kXARecordInterleaved = 0x2000;

// The builder of an ISO 9660 volume with an optional Joliet tree. The tree is edited through (folder,
// index) addresses: a null folder is the root, index 0 the folder itself and k >= 1 its k-th item.
// Results are the program's codes (0 success).
class CISOBuilder : public CBuilder {
public:
    CISOBuilder();
    ~CISOBuilder() override;

    // ---- the tree
    CISODir* GetRoot() const { return fRoot ? fRoot->dir.get() : nullptr; }
    // Without a root, a null parent creates the root named `name` (the volume name). -50 for an empty
    // name, -48 when the folder already holds that name.
    int32_t AddDirectory(CISODir* dir, const TCFString& name, const DInfo* info = nullptr,
                         CISODir** newDir = nullptr);
    // Adds a file or folder (with its contents when `withContents`) from disk, under `name` or its own.
    // With no root and no name, the folder's contents become the root. Links that cannot be resolved go
    // to `unresolved` and are left out. -48 when the name exists, -43 when the item does not. A folder
    // that cannot be listed throws, naming it: leaving it out would lose its files without a word.
    int32_t AddHFSNode(CISODir* dir, const TFSSpec& item, const TCFString* name, bool withContents,
                       std::vector<TFSSpec>* unresolved = nullptr, TCFString* usedName = nullptr);
    // A file whose bytes are the block, which the builder then owns.
    int32_t AddMemoryFile(CISODir* dir, const TCFString& name, std::vector<uint8_t> bytes, uint8_t flags = 0,
                          const FInfo* info = nullptr);
    // A file of `length` bytes whose contents are read on demand; the builder owns the contents.
    int32_t AddVirtualFile(CISODir* dir, const TCFString& name, int64_t length,
                           std::unique_ptr<VirtualNodeContents> contents, const FInfo* info = nullptr);
    // A file whose extent (sectors [start, start + length bytes)) lies in another track of the disc.
    int32_t AddTrackReference(CISODir* dir, const TCFString& name, int64_t start, int64_t length,
                              int32_t attributes);
    int32_t Remove(CISODir* dir, int32_t index);
    int32_t Remove(CISODir* dir, const TCFString& name);
    // Moves an item into another folder; an empty name keeps its name.
    int32_t MoveNode(CISODir* dir, int32_t index, CISODir* target, const TCFString& name);
    int32_t MoveNode(CISODir* dir, const TCFString& name, CISODir* target, const TCFString& newName);
    std::unique_ptr<CISONode> RemoveNodeForMove(CISODir* dir, int32_t index);
    int32_t AddNodeForMove(CISODir* dir, std::unique_ptr<CISONode> node);
    int32_t Rename(CISODir* dir, int32_t index, const TCFString& name);
    // Moves another builder's tree into this one: into the root, or with `asFolder` as a folder named
    // after the other volume.
    int32_t AdoptContents(CISOBuilder* other, bool asFolder);

    // ---- queries
    int32_t GetNumSubnodes(CISODir* dir) const;
    int32_t GetNodeInfo(CISODir* dir, int32_t index, tISO9660Node& node) const;  // -43 when absent
    int32_t GetNodeInfo(CISODir* dir, const TCFString& name, tISO9660Node& node) const;
    int32_t GetLevel(CISODir* dir, int32_t index) const;
    int32_t GetUserFlags(CISODir* dir, int32_t index, int32_t& flags) const;
    int32_t SetUserFlags(CISODir* dir, int32_t index, int32_t flags);
    int32_t GetName(CISODir* dir, int32_t index, TCFString& name) const;
    int32_t GetNameForDisplay(CISODir* dir, int32_t index, TCFString& name) const;
    int32_t GetISOName(CISODir* dir, int32_t index, TCFString& name) const;
    uint32_t GetUniqueID(CISODir* dir, int32_t index) const;  // 0 when absent
    bool IsInvisible(CISODir* dir, int32_t index) const;
    int32_t SetIsInvisible(CISODir* dir, int32_t index, bool invisible);
    bool IsCommonData(CISODir* dir, int32_t index) const;
    uint8_t GetSessionState(CISODir* dir, int32_t index) const;
    int32_t IsRTF(CISODir* dir, int32_t index, bool* rtf) const;
    int32_t SetIsRTF(CISODir* dir, int32_t index, bool rtf, bool form2);
    int32_t SetIsRTF(CISODir* dir, const TCFString& name, bool rtf, bool form2);
    int32_t GetHybridFileSystems(CISODir* dir, int32_t index, bool& mac, bool& pc) const;
    int32_t SetHybridFileSystems(CISODir* dir, int32_t index, bool mac, bool pc);
    int32_t SetHybridFileSystems(CISODir* dir, const TCFString& name, bool mac, bool pc);
    // Checks a file node's source: 0, -43 when it is gone, -50 for an index outside the folder.
    int32_t Verify(CISODir* dir, int32_t index) const;
    // Follows a "/"-separated path of own names from `dir`: the folder and index of the item.
    int32_t ResolvePath(CISODir* dir, const TCFString& path, CISODir** outDir, int32_t* outIndex) const;
    // A folder addressed as (parent, k) becomes (folder, 0).
    void ResolveDirectoryNode(CISODir*& dir, int32_t& index) const;
    void GetInfo(tISOTreeInfo& info, CISODir* dir) const;
    int64_t GetApproximateNumSectors(tISOTreeInfo* info = nullptr);
    uint32_t GetWriteCount() const { return fWriteCount; }

    // ---- names
    void SortByMacNames(CISODir* dir, bool recursive);
    void SortByISONames(CISODir* dir, bool recursive);
    // Gives every item below the folder its ISO 9660 (and Joliet) name for the naming mode, unique in
    // its folder.
    void CreateISONames(CISODir* dir, bool recursive);
    void UpdateNames(CISODir* dir, bool recursive);
    // Checks a new name for the naming mode and renames the node; true when the node now has the name.
    bool CheckName(CISODir* dir, int32_t index, TCFString& name, bool quiet);
    static void SetNameAlerts(CISONameAlerts* alerts);
    // Runs `work` on a file from disk; a failure of it that says nothing of its own then names the file,
    // as a bare code leaves the user to guess which of the volume's files it was.
    template <class Work>
    static auto NamingSource(const CISONode& node, Work&& work) -> decltype(work())
    {
        try {
            return work();
        } catch (LException& failure) {
            NameSource(failure, node);
            throw;
        }
    }
    static void NameSource(LException& failure, const CISONode& node);
    // As NameSource, for a read of `count` bytes from `offset` of the node's file that failed: a read
    // error of the disk is said with the bytes it lies in.
    static void NameFailedRead(LException& failure, const CISONode& node, int64_t offset, int64_t count);

    // ---- memory files
    // The whole content of the named file, loaded the first time and the node turned into a memory file:
    // later changes of the block are what the volume holds. Null when absent or unreadable.
    std::vector<uint8_t>* LoadFileIntoMemory(CISODir* dir, const TCFString& name);
    std::vector<uint8_t>* SetMemoryFileLength(CISODir* dir, const TCFString& name, int64_t length);
    // Bytes at `offset` of a file node's contents: its memory block, its virtual contents or its file on
    // disk, read through `file` when the caller holds that open. Callers check lengths as they need;
    // this fails with kErrEndOfFile past a memory block, kErrNilPointer for virtual contents that are
    // missing and kErrParam for a node with no contents of its own.
    static void ReadNodeBytes(const CISONode& node, int64_t offset, std::span<uint8_t> out,
                              CBigFile* file = nullptr);

    // ---- settings
    virtual uint8_t GetNaming() const { return fSettings.naming; }
    virtual void SetNaming(uint8_t naming);
    uint8_t GetDiscType() const { return fSettings.discType; }
    void SetDiscType(uint8_t type) { fSettings.discType = type; }
    uint8_t GetLanguage() const { return fSettings.language; }
    void SetLanguage(uint8_t language) { fSettings.language = language; }
    bool GetUseAppleExtensions() const { return fSettings.appleExtensions; }
    void SetUseAppleExtensions(bool use) { fSettings.appleExtensions = use; }
    bool GetUsePosixExtensions() const { return fSettings.posixExtensions; }
    void SetUsePosixExtensions(bool use) { fSettings.posixExtensions = use; }
    bool GetAppendVersionNumbers() const { return fSettings.appendVersionNumbers; }
    void SetAppendVersionNumbers(bool append);
    uint8_t GetResolveAliasOption() const { return fSettings.resolveAliasOption; }
    void SetResolveAliasOption(uint8_t option) { fSettings.resolveAliasOption = option; }
    bool GetIgnoreExistingSessions() const { return fSettings.ignoreExistingSessions; }
    // Whether the disc starts afresh rather than continuing the sessions of a disc already written.
    void SetIgnoreExistingSessions(bool ignore) { fSettings.ignoreExistingSessions = ignore; }
    virtual uint8_t GetFileSystemType() const { return 0; }
    // 0 ISO, 1 HFS, 2 UDF.
    virtual uint8_t GetTargetFileSystem() const { return 0; }
    virtual void SetIsDVDFromVideoTS(bool dvd) { fDVDFromVideoTS = dvd; }
    bool GetIsDVDFromVideoTS() const { return fDVDFromVideoTS; }
    int16_t GetMacRefNum() const { return 0; }
    // Bytes per sector of the track the volume goes into (2,048, or 2,336/2,352 for Mode 2 tracks, whose
    // Form 2 files then take sectors of 2,324 bytes).
    void SetSectorSize(int16_t size);
    int16_t GetTrackSectorSize() const { return fTrackSectorSize; }
    PrimaryVolumeDescriptorBE& GetPVD() { return fPVD; }
    void GetConfiguration(tISOBuilderConfiguration& config, bool withSession) const;
    int32_t SetConfiguration(const tISOBuilderConfiguration& config);
    static int32_t GetSessionNameFromConfResource(const tISOBuilderConfiguration& config, TCFString& name);

    // Disc settings of the volume's root window.
    void SetCustomIcon(const TFSSpec& icon) { fCustomIcon = icon; }
    const TFSSpec& GetCustomIcon() const { return fCustomIcon; }
    int32_t GetRootView() const { return fRootView; }
    void SetRootView(int32_t view) { fRootView = view; }
    int32_t GetBackgroundOption() const { return fBackgroundOption; }
    void SetBackgroundOption(int32_t option) { fBackgroundOption = option; }
    const TFSSpec& GetBackgroundPictureSpec() const { return fBackgroundPicture; }
    void SetBackgroundPictureSpec(const TFSSpec& picture) { fBackgroundPicture = picture; }
    void GetBackgroundColor(uint16_t rgb[3]) const;
    void SetBackgroundColor(const uint16_t rgb[3]);

    // ---- sessions
    // An earlier session's files stay where they are on the disc: the new session's directories point at
    // their extents, and only new files are written.
    bool ReferencesExistingSession() const;
    TCFString GetReferencedSessionName() const { return fSessionName; }
    // Takes every item of the earlier session out of the tree (and the folders left empty by that) and
    // forgets the session.
    void RemoveOldSession();
    // Reads the directory tree of the ISO 9660 volume whose descriptors begin 16 sectors after
    // info.sessionStart: its Rock Ridge names where it has them, else its Joliet names, else its ISO 9660
    // names. Without a root the tree becomes the root, named after the volume; with one it joins the
    // root as AppendTo does. Fills info.sessionName with the volume's name. Throws kErrNotISOImage when
    // no volume is there and kErrParam for a damaged one; the tree is unchanged then.
    void Import(CSessionSource& source, tISOScannerInfo& info);
    // Merges the session's tree into `dir` (null: the root). An item of the tree that has the name of one
    // already there stays, and the session's item is left out; folders of the same name merge. With
    // `asFolder`, `dir` is the folder made for the session.
    void AppendTo(CSessionSource& source, tISOScannerInfo& info, CISODir* dir, bool asFolder);
    // The disc sector where the volume's first sector will lie: every address the volume writes is
    // counted from the disc's start. An import sets it to the first 16-aligned sector after the
    // session read; a writer that knows the medium's next writable address sets that.
    void SetSessionStart(int64_t sector);
    int64_t GetSessionStart() const { return fSessionStart; }

    // ---- layout and building
    // A new layout list of the files in disc order.
    std::unique_ptr<CISOLayout> CreateLayout();
    // The first sector and length of a file after layout: 0, or -43 when the file is missing.
    int32_t GetNodePosition(CISODir* dir, const TCFString& name, int64_t& startSector, int64_t& length);
    void PrepareToBuild(CProgressIndicator* progress) override;
    int64_t GetNumSectors() override;
    // System area, descriptors, path tables and directories.
    int64_t GetNumDirectorySectors() const { return fFirstFileSector; }
    virtual int64_t GetLayerBreak() { return 0; }
    void BuildSectors(CSectorSink& sink, int64_t first, int64_t count, CProgressIndicator* progress) override;
    void DoneBuilding() override;
    // The file extents in disc order, after PrepareToBuild.
    const std::vector<tFileExtent>& GetFileExtents() const { return fExtents; }
    // A real-time file that is not Form 2, in a volume of raw 2,352-byte sectors: its file holds whole
    // raw sectors, each one a sector of the volume, which the track's writer copies as they are.
    bool IsRawSectorFile(const CISONode& node) const
    {
        return node.info.isRTF && !node.info.isForm2 && fTrackSectorSize == kISORawSectorSize;
    }
    bool IsPrepared() const { return fPrepared; }

    // The order of files on disc and the padding between them, as CISOLayout stores it.
    struct tLayoutEntry {
        CISONode* node = nullptr;  // null for padding
        int64_t paddingSectors = 0;
        int32_t paddingKind = 0;
    };
    void StoreLayoutOrder(std::vector<tLayoutEntry> order);
    const std::vector<tLayoutEntry>& GetStoredLayoutOrder() const { return fStoredOrder; }
    // The default order: depth first, each folder's files (in ISO name order) before its folders.
    std::vector<tLayoutEntry> DefaultLayoutOrder();
    CISONode* FindNode(CISODir* dir, int32_t index) const;
    CISONode* FindNode(CISODir* dir, const TCFString& name) const;

protected:
    // Hooks for a builder that adds its own file system over the same file extents. They are called in
    // this order by PrepareToBuild; sectors are allocated from a running position (see AllocateSectors).
    // After the ISO descriptors and the terminator.
    virtual void ReserveDescriptorSectors() {}
    // After the ISO path tables and directories, before the first file.
    virtual void ReserveBeforeFiles() {}
    // After the last file.
    virtual void ReserveAfterFiles() {}
    // Once every address is final: place the bytes of the reserved sectors (PlaceSectors).
    virtual void WriteReservedSectors() {}
    // Called on each piece of file data before it streams, with the piece's offset in the file.
    virtual void FilterFileData(const tFileExtent& /*extent*/, int64_t /*offset*/,
                                std::span<uint8_t> /*bytes*/)
    {
    }

    int64_t CurrentSector() const { return fNextSector; }
    // Moves the allocation point forward (the sectors between stay zero); it never moves back.
    void SkipToSector(int64_t sector);
    int64_t AllocateSectors(int64_t count);
    // The bytes streamed from `sector` on; shorter than whole sectors is zero-filled.
    void PlaceSectors(int64_t sector, std::vector<uint8_t> bytes);
    void MarkChanged()
    {
        ++fWriteCount;
        fPrepared = false;
    }
    // 1970 seconds of the volume's creation, the same in every structure.
    int64_t GetVolumeDate() const { return fVolumeDate; }

private:
    // A run of sectors of the laid-out volume: generated bytes, or the data of one file extent.
    struct tRegion {
        int64_t start = 0;
        int64_t count = 0;
        std::vector<uint8_t> bytes;
        int64_t extent = -1;  // an index into fExtents
    };
    // One directory of the ISO 9660 or the Joliet tree.
    struct tDirPlan {
        CISODir* dir = nullptr;
        bool joliet = false;
        uint16_t parentNumber = 1;  // in the path table, from 1
        std::vector<CISONode*> children;
        int64_t sector = 0;
        int64_t sectors = 0;
    };
    void CheckWritable(CISODir* dir) const;
    CISODir* Dir(CISODir* dir) const { return dir ? dir : GetRoot(); }
    // Runs `action` on the item of that own name, or answers kErrFileNotFound.
    template <class Action>
    int32_t ByName(CISODir* dir, const TCFString& name, Action action) const
    {
        CISODir* d = Dir(dir);
        const int32_t index = d ? d->FindMacName(name) : 0;
        return index > 0 ? action(d, index) : kErrFileNotFound;
    }
    int32_t AddNode(CISODir* dir, std::unique_ptr<CISONode> node);
    int32_t AddItemFromDisk(CISODir* dir, const TFSSpec& item, const TCFString& name, bool withContents,
                            std::vector<TFSSpec>* unresolved, int depth);
    int32_t AddFolderContents(CISODir* dir, const std::string& path, std::vector<TFSSpec>* unresolved,
                              int depth);
    // The same, with the folder taken out of the tree again when its contents cannot be read.
    int32_t AddFolderContentsWhole(CISODir* dir, const std::string& path, std::vector<TFSSpec>* unresolved,
                                   int depth);
    std::unique_ptr<CISONode> NewNode(const TCFString& name, bool folder);
    void ForgetNode(CISONode* node);
    int64_t FileSectors(const CISONode& node) const;
    void LayoutVolume(CProgressIndicator* progress);
    void WriteISOStructures();
    std::vector<uint8_t> PathTable(bool joliet, bool bigEndian) const;
    std::vector<uint8_t> Identifier(const CISONode& node, bool joliet) const;
    const tDirPlan* PlanOf(const CISODir* dir, bool joliet) const;
    void DirectoryRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& id, int64_t sector,
                         int64_t length, uint8_t flags, int64_t date, const CISONode* node,
                         bool withXA = true, std::span<const uint8_t> systemUse = {}) const;
    // Rock Ridge, on the primary tree of a volume of 2,048-byte sectors (a Mode 2 track keeps the XA
    // records its players read, and nothing else). A record is the item's own entry in its folder, or
    // a folder's "." or "..".
    enum class tRecordKind : uint8_t { kSelf, kParent, kItem };
    bool WritesRockRidge() const;
    // What each item of the primary tree is to a POSIX reader: its mode and owner as on disk (or as
    // the builder made it), its names in the volume as its links.
    void GatherPosixAttributes(const std::function<uint32_t(const CISONode&)>& linksOf);
    std::vector<rockridge::Entry> RockRidgeEntries(const CISONode& node, tRecordKind kind) const;
    // The entries as a record with `room` bytes left holds them, with the continuation area that the
    // rest go on in (which PlanContinuations placed).
    std::vector<uint8_t> SystemUse(const CISONode& node, tRecordKind kind, size_t room) const;
    // Places the entries that no record has room for in the continuation sectors, none across a sector.
    void PlanContinuations();
    std::vector<uint8_t> DirectoryRecords(const tDirPlan& plan) const;
    std::vector<uint8_t> VolumeDescriptor(bool joliet) const;
    void ReadFileData(int64_t extent, int64_t offset, std::span<uint8_t> out);
    void CloseSource();
    // The disc address of a sector of this volume.
    int64_t DiscSector(int64_t volumeSector) const { return fSessionStart + volumeSector; }
    // Reads the earlier session's tree into a folder node of its own; see CISOBuilderImport.cpp.
    std::unique_ptr<CISONode> ReadSessionTree(CSessionSource& source, tISOScannerInfo& info,
                                              int64_t& nextSession);
    void MergeInto(CISODir* dir, CISODir& from);

    std::unique_ptr<CISONode> fRoot;
    uint32_t fNextID = 1;
    uint32_t fWriteCount = 0;
    // Naming, disc type, language, extensions, versions, alias and session options. The identifiers
    // live in fPVD and the file-system type and session name come from their own accessors, so those
    // fields of the record stay unused here.
    tISOSettings fSettings;
    bool fDVDFromVideoTS = false;
    int16_t fTrackSectorSize = 2048;
    PrimaryVolumeDescriptorBE fPVD;
    TFSSpec fCustomIcon;
    int32_t fRootView = 1;
    int32_t fBackgroundOption = 0;
    TFSSpec fBackgroundPicture;
    uint16_t fBackgroundColor[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<tLayoutEntry> fStoredOrder;
    // The folders (device, inode) being added from disk, outermost first.
    std::vector<std::pair<uint64_t, uint64_t>> fAddPath;

    // The earlier session that the tree refers to.
    TCFString fSessionName;
    int64_t fSessionStart = 0;

    // The laid-out volume.
    bool fPrepared = false;
    bool fPreparing = false;
    bool fWasLaidOut = false;
    int64_t fPVDSector = 0;
    int64_t fSVDSector = -1;
    int64_t fTerminatorSector = 0;
    int64_t fPathTableBytes[2] = {};
    int64_t fPathTableSector[2][2] = {};
    std::unique_ptr<CBigFile> fOpenFile;
    int64_t fOpenExtent = -1;
    int64_t fNextSector = 0;
    int64_t fNumSectors = 0;
    int64_t fFirstFileSector = 0;
    int64_t fVolumeDate = 0;
    std::vector<tFileExtent> fExtents;
    std::vector<tRegion> fRegions;
    std::vector<tDirPlan> fDirPlans;
    std::unordered_map<const CISONode*, rockridge::Attributes> fPosix;
    // The byte in the continuation sectors where each record's entries go on.
    std::map<std::pair<const CISONode*, tRecordKind>, int64_t> fContinuations;
    std::vector<uint8_t> fContinuationBytes;
    int64_t fContinuationSector = -1;
};
