#include "export/tracks/CTrackOutputFile.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <filesystem>
#include <string>

CTrackOutputFile::CTrackOutputFile(const TFSSpec& target)
    : fTarget(target), fDirect(platform::AsideFile::IsOpenablePath(target.GetPOSIXPath()))
{
    const std::filesystem::path path(target.GetPOSIXPath());
    std::error_code error;
    if (!fDirect && (path.empty() || !std::filesystem::is_directory(path.parent_path(), error)))
        LException::Throw(kErrFolderNotFound);
}

CTrackOutputFile::~CTrackOutputFile()
{
    Discard();
}

CBigFile& CTrackOutputFile::Open(uint32_t creator, uint32_t type)
{
    Discard();
    fCreator = creator;
    fType = type;
    if (fDirect) {
        fFile = std::make_unique<CBigFile>(fTarget, false);
        fFile->Open(kFileReadWritePermission);
        fFile->SetLength(0);
        return *fFile;
    }
    if (const int32_t error = fAside.Create(fTarget.GetPOSIXPath()))
        LException::Throw(error);
    // Opened through the descriptor of the file just made, never through a name in the folder.
    fFile = std::make_unique<CBigFile>(GetAside(), false);
    fFile->Open(kFileReadWritePermission);
    return *fFile;
}

CBigFile& CTrackOutputFile::File()
{
    if (!fFile)
        LException::Throw(kErrFileNotOpen);
    return *fFile;
}

TFSSpec CTrackOutputFile::GetAside() const
{
    if (fDirect)
        return fFile ? fTarget : TFSSpec();
    return fAside.IsOpen() ? TFSSpec::FromPOSIXPath(fAside.OpenablePath()) : TFSSpec();
}

void CTrackOutputFile::Close()
{
    if (fFile && fFile->IsOpen())
        fFile->Close();
}

void CTrackOutputFile::Commit()
{
    if (fDirect) {
        // The caller's aside file takes its name, and its side file, when the caller commits it.
        if (!fFile)
            LException::Throw(kErrFileNotOpen);
        Close();
        fFile.reset();
        return;
    }
    if (!fAside.IsOpen())
        LException::Throw(kErrFileNotOpen);
    Close();
    fFile.reset();
    if (const int32_t result = fAside.Commit())
        LException::Throw(result);
    // The type and creator go with the new file; a side file the old one had is replaced whole.
    platform::AppleDouble side;
    if (fCreator != 0 || fType != 0) {
        platform::FinderInfo info{};
        platform::SetFinderInfoTypeAndCreator(info, fType, fCreator);
        side.finderInfo = info;
    }
    if (const int32_t result = platform::WriteAppleDouble(fTarget.GetPOSIXPath(), side))
        LException::Throw(result);
}

void CTrackOutputFile::Discard() noexcept
{
    try {
        if (fFile && fFile->IsOpen())
            fFile->Close();
    } catch (...) {
        LogCaught();
        // What was written goes anyway.
    }
    fFile.reset();
    fAside.Discard();
}
