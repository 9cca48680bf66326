/*
 * Keeps one file reference and sends work on the disk to UFSSpec. Both forms of Specify meet in
 * one assignment, which follows an alias when resolution is on. Close runs through the virtual
 * DoClose, which here does nothing and gives a derived class its place to finish work.
 */
#include "core/types/CFile.h"

#include "core/Failure.h"
#include "core/types/FilesInternal.h"
#include "core/types/UFSSpec.h"

CFile::CFile(bool resolveAlias) : fResolveAlias(resolveAlias) {}

CFile::~CFile() = default;

void CFile::Specify(const TCFString& name, int16_t vRefNum, uint32_t dirID)
{
    Specify(TFSSpec(vRefNum, dirID, name));
}

void CFile::Specify(const TFSSpec& spec)
{
    fSpec = fResolveAlias ? UFSSpec::ResolveAlias(spec, false) : spec;
}

void CFile::SetResolveAlias(bool resolve)
{
    // Counts from the next Specify; the reference already held stays as it is.
    fResolveAlias = resolve;
}

bool CFile::GetResolveAlias() const
{
    return fResolveAlias;
}

void CFile::ResolveFileAlias()
{
    const TFSSpec target = UFSSpec::ResolveAlias(fSpec, false);
    if (target.IsFolder())
        LException::Throw(kErrNotAFile, QuotedName(fSpec.GetName()) +
                                            TCFString(" leads to a folder, where a file was wanted."));
    fSpec = target;
}

void CFile::Open(int8_t)
{
    LException::Throw(kErrParam);
}

void CFile::Close()
{
    DoClose(true);
}

bool CFile::IsOpen() const
{
    return false;
}

bool CFile::ExistsOnDisk() const
{
    return fSpec.Exists();
}

TCFString CFile::GetName() const
{
    return fSpec.GetName();
}

uint32_t CFile::GetFileType() const
{
    return fSpec.GetFileType();
}

TFSSpec CFile::GetFSSpec() const
{
    return fSpec;
}

void CFile::CreateNew(uint32_t creator, uint32_t type)
{
    UFSSpec::CreateFile(fSpec, creator, type);
}

void CFile::ThrowOut()
{
    // IsOpen is virtual, so a derived class that reports an open file is closed before its file
    // goes.
    if (IsOpen())
        Close();
    UFSSpec::Delete(fSpec, true, false);
}

void CFile::ChangeName(const TCFString& name)
{
    fSpec = UFSSpec::Rename(fSpec, name);
}

void CFile::DoClose(bool) {}
