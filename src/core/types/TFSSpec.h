#pragma once

#include "core/types/TCFString.h"
#include "core/types/UTCDateTime.h"
#include "platform/Errors.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TCFURL;

// The identity of an item that exists: the path it was found under and the device and inode that path
// led to at the time.
struct FSRef {
    std::string path;  // absolute, UTF-8
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FSRef&) const = default;
};

// The short reference of older interfaces: a volume, a folder and a name of at most 31 bytes.
struct FSSpec {
    int16_t vRefNum = 0;
    int32_t parID = 0;
    std::array<uint8_t, 64> name{};  // length byte first
};

enum CFURLPathStyle : int32_t {
    kCFURLPOSIXPathStyle = 0,
    kCFURLHFSPathStyle = 1,
};

constexpr uint32_t kFolderType = platform::FourCharCode("fold");
constexpr uint32_t kFolderCreator = platform::FourCharCode("MACS");
// Folder ids with a fixed meaning: the parent of every volume's root, and the root itself.
constexpr uint32_t kRootParentID = 1;
constexpr uint32_t kRootFolderID = 2;
// The Finder flags that this program reads: the item is an alias file, hidden, or a bundle.
constexpr uint16_t kFinderFlagIsAlias = 0x8000;
constexpr uint16_t kFinderFlagIsInvisible = 0x4000;
constexpr uint16_t kFinderFlagHasBundle = 0x2000;

// A reference to a file or folder that need not exist yet: a volume, the id of a folder on it and the
// item's name in that folder. An empty name stands for the folder itself. The folder's path travels with
// the reference, so a reference to a new file in an existing folder converts to a path at once.
class TFSSpec {
public:
    TFSSpec();
    TFSSpec(const TFSSpec& other);
    TFSSpec& operator=(const TFSSpec& other);
    // The item `name` in the folder (volume, folderID); a folder found under that name becomes the
    // folder form. Never throws.
    TFSSpec(int16_t volume, uint32_t folderID, const TCFString& name);
    // The folder with that id: looked up when it is known, else the two numbers as they are.
    TFSSpec(int16_t volume, uint32_t folderID);
    explicit TFSSpec(const FSRef& item);
    // The item `name` inside the folder `parent`; -50 when `parent` is not a folder.
    TFSSpec(const FSRef& parent, const TCFString& name);
    explicit TFSSpec(const FSSpec& spec);
    // -43 for an empty URL, or when neither the item nor its folder exists.
    explicit TFSSpec(const TCFURL& url);
    // A POSIX path, or a URL in text ("file:///..."). -50 for an empty or malformed text.
    explicit TFSSpec(const char* pathOrURL);

    // A POSIX path: the same as the text form for a path.
    static TFSSpec FromPOSIXPath(std::string_view path);
    // The item at a POSIX path that should exist (a listed volume's mount point, say); an invalid spec
    // when it does not, or when it goes away while it is being described.
    static TFSSpec FromExistingPOSIXPath(std::string_view path);
    // A colon-separated path whose first component is a volume's name; -35 for an unknown volume, -50
    // for a malformed path.
    static TFSSpec FromHFSPath(const TCFString& path);

    bool IsValid() const { return fFolderID != 0; }
    int16_t GetVolume() const { return fVolume; }
    uint32_t GetParentID() const;
    uint32_t GetNodeID() const;
    TCFString GetName() const;
    TCFString GetDisplayName() const;
    TCFString GetFullPath(CFURLPathStyle style = kCFURLPOSIXPathStyle) const;
    // The POSIX path of the item, existing or not; empty for a reference whose folder is unknown.
    std::string GetPOSIXPath() const;
    // "file://" and the path, percent-encoded where a URL needs it.
    TCFString GetURLText() const;

    bool GetFSRef(FSRef& ref) const;
    FSRef GetFSRef() const;
    FSRef GetParentFSRef() const;
    FSSpec GetFSSpec() const;

    bool Exists() const;
    bool IsFolder() const;
    bool IsVolume() const;
    bool IsBundle() const;
    bool IsInvisible() const;
    UTCDateTime GetModificationDate() const;
    uint32_t GetFileCreator() const;
    uint32_t GetFileType() const;

    bool operator==(const TFSSpec& other) const;
    bool operator!=(const TFSSpec& other) const { return !(*this == other); }

    void SetName(const TCFString& name);

    // The path of the folder (volume, folder id); empty when that folder is unknown.
    const std::string& FolderPath() const { return fFolderPath; }

private:
    void Normalize();
    void InitFromFSRef(const FSRef& ref);
    void InitFromParentRefAndName(const FSRef& parent, const TCFString& name);
    void InitFromPath(const std::string& absolutePath);
    int32_t GetParIDFSRef(FSRef& ref) const;

    int16_t fVolume = 0;
    uint32_t fFolderID = 0;
    TCFString fName;
    // The folder (volume, folder id) under its path: the whole of the named form's place, and the item
    // itself for the folder form.
    std::string fFolderPath;
};

// Orders references as a file browser orders names: "Clip 9" before "Clip 10".
struct FinderCompareNames {
    bool operator()(const TFSSpec& a, const TFSSpec& b) const;
};

// Converts between seconds since 1970 and the volume time.
UTCDateTime UTCDateTimeFromUnixNanoseconds(int64_t nanoseconds);
