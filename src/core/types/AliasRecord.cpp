/*
 * Makes alias records from files and folders, turns them into bytes and back, and looks up the
 * item that a record names. Make fills the fields from the live item, and Encode and Parse must
 * agree on the order in which those fields are stored. Resolve works from the two stored paths
 * alone and does not look at the inode, volume name or stamp.
 */
#include "core/types/AliasRecord.h"

#include "core/Log.h"
#include "core/types/FilesInternal.h"
#include "platform/ByteStream.h"

#include <filesystem>

using namespace files_internal;

namespace {

constexpr uint16_t kFolderFlag = 1;
constexpr uint16_t kStampFlag = 2;

// The folder that relative paths start from: the base itself when it is a folder, else its folder.
std::string BaseFolder(const TFSSpec& base)
{
    const FSRef ref = base.GetFSRef();
    return base.IsFolder() ? CleanPath(ref.path) : ParentPath(CleanPath(ref.path));
}

// A text is stored as its length in bytes in 32 bits, then the bytes with no terminator: "ab"
// becomes 00 00 00 02 61 62.
void PutText(platform::BigEndianWriter& out, const std::string& text)
{
    out.U32(static_cast<uint32_t>(text.size()));
    out.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string TakeText(platform::BigEndianReader& in)
{
    const uint32_t length = in.U32();
    const auto bytes = in.Bytes(length);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::optional<FileStamp> FileStamp::Of(const std::string& path)
{
    platform::ItemInfo info;
    if (platform::GetItemInfo(path, info) != 0 || info.kind == platform::ItemKind::kFolder)
        return std::nullopt;
    return FileStamp{info.size, info.modifiedNanoseconds};
}

std::optional<std::vector<uint8_t>> AliasRecord::EncodedUnlessGone(const TFSSpec& target)
{
    try {
        return Make(target, nullptr).Encode();
    } catch (const LException& failure) {
        // Only a missing file turns into an empty answer; other errors go on to the caller
        // unchanged.
        if (failure.GetErrorCode() != kErrFileNotFound)
            throw;
        return std::nullopt;
    }
}

AliasRecord AliasRecord::Make(const TFSSpec& target, const TFSSpec* relativeTo)
{
    const FSRef ref = target.GetFSRef();
    AliasRecord record;
    record.absolutePath = CleanPath(ref.path);
    record.inode = ref.inode;
    record.isFolder = target.IsFolder();
    if (!record.isFolder)
        record.stamp = FileStamp::Of(record.absolutePath);
    // The relative path is worked out from the text of the two paths, without a look at the disk.
    // For /a/b/c.wav with the base file /a/p/x, the base folder is /a/p and the result is
    // ../b/c.wav.
    if (relativeTo)
        record.relativePath =
            std::filesystem::path(record.absolutePath).lexically_relative(BaseFolder(*relativeTo)).string();
    platform::VolumeInfo volume;
    // A volume that cannot be read does not stop the record; its name just stays empty.
    if (platform::GetVolumeOf(record.absolutePath, volume) == 0)
        record.volumeName = volume.name;
    return record;
}

std::vector<uint8_t> AliasRecord::Encode() const
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U32(kAliasRecordSignature);
    out.U16(kAliasRecordVersion);
    // The stamp flag tells Parse whether two more 64-bit values follow the inode: 1 for a folder,
    // 2 for a file with a stamp, 0 for a file without.
    out.U16(uint16_t((isFolder ? kFolderFlag : 0) | (stamp ? kStampFlag : 0)));
    PutText(out, relativePath);
    PutText(out, absolutePath);
    PutText(out, volumeName);
    out.U64(inode);
    if (stamp) {
        out.S64(stamp->size);
        out.S64(stamp->modifiedNanoseconds);
    }
    return bytes;
}

int32_t AliasRecord::Parse(std::span<const uint8_t> bytes, AliasRecord& record)
{
    try {
        platform::BigEndianReader in(bytes);
        if (in.U32() != kAliasRecordSignature)
            return kErrParam;
        const uint16_t version = in.U16();
        if (version != kAliasRecordVersion && version != kAliasRecordVersionWithoutStamp)
            return kErrParam;
        // Everything is read into a local record, so the caller's record stays as it was when a
        // later field is refused.
        AliasRecord parsed;
        const uint16_t flags = in.U16();
        parsed.isFolder = (flags & kFolderFlag) != 0;
        parsed.relativePath = TakeText(in);
        parsed.absolutePath = TakeText(in);
        parsed.volumeName = TakeText(in);
        parsed.inode = in.U64();
        // The first version had no stamp, and its flags held nothing but the folder's.
        if (version != kAliasRecordVersionWithoutStamp && (flags & kStampFlag) != 0) {
            FileStamp stamp;
            stamp.size = in.S64();
            stamp.modifiedNanoseconds = in.S64();
            // Make never stamps a folder, and no file has a negative size, so either one means
            // that the bytes are not a record.
            if (stamp.size < 0 || parsed.isFolder)
                return kErrParam;
            parsed.stamp = stamp;
        }
        // The absolute path must start at the root. A zero byte would end the path early in system
        // calls that take C strings, so it is refused in both paths; an empty relative path is
        // allowed.
        if (parsed.absolutePath.empty() || parsed.absolutePath.front() != '/' ||
            parsed.absolutePath.find('\0') != std::string::npos ||
            parsed.relativePath.find('\0') != std::string::npos)
            return kErrParam;
        record = std::move(parsed);
        return kNoErr;
    } catch (...) {
        LogCaught();
        return kErrParam;
    }
}

int32_t AliasRecord::Resolve(const TFSSpec* relativeTo, TFSSpec& target) const
{
    std::vector<std::string> candidates;
    // The relative path goes first, so when a base and its files were moved or copied together,
    // the item beside the base wins over one still at the old absolute place.
    if (relativeTo && !relativePath.empty())
        candidates.push_back(CleanPath(BaseFolder(*relativeTo) + "/" + relativePath));
    candidates.push_back(CleanPath(absolutePath));
    for (const std::string& path : candidates) {
        platform::ItemInfo info;
        if (platform::GetItemInfo(path, info, false) == 0) {
            target = TFSSpec::FromPOSIXPath(path);
            return kNoErr;
        }
    }
    // The item is gone; when its folder is still there, the answer names the missing item in it.
    for (const std::string& path : candidates) {
        platform::ItemInfo info;
        // Here too the relative candidate wins if both folders exist. The target is set although
        // the result is an error, so a caller can tell where the item would be.
        if (platform::GetItemInfo(ParentPath(path), info) == 0 && info.kind == platform::ItemKind::kFolder) {
            target = TFSSpec::FromPOSIXPath(path);
            return kErrFileNotFound;
        }
    }
    return kErrFileNotFound;
}
