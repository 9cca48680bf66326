#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <string>
#include <vector>

// A new image file of a chosen size that holds one empty volume, formatted with the system's tools and
// mounted so that it can be used like a disc, later ejected and deleted.
class CSoftPartition {
public:
    // The formats that the system has tools for.
    static constexpr uint32_t kFormatHFS = 0x68667320;    // 'hfs ', hformat
    static constexpr uint32_t kFormatMSDOS = 0x6D736473;  // 'msds', mkfs.fat
    static constexpr uint32_t kFormatUDF = 0x75646620;    // 'udf ', mkudffs

    CSoftPartition();
    virtual ~CSoftPartition();
    CSoftPartition(const CSoftPartition&) = delete;
    CSoftPartition& operator=(const CSoftPartition&) = delete;

    void SetName(const TCFString& name) { fName = name; }
    void SetSize(int32_t megabytes) { fSize = megabytes; }
    void SetFormat(uint32_t format) { fFormat = format; }
    void SetFolder(const std::string& folder) { fFolder = folder; }

    // Makes the file in the folder (a unique name from the volume name), zero-filled and formatted.
    // kErrDiskFull when the folder's volume lacks size + 2 MiB, kErrFileTooLarge when it cannot hold files
    // of that size, kErrParam for a format without a tool. A failure leaves no file behind.
    virtual int32_t CreateImageFile();
    // CreateImageFile, then mounting it through the desktop's disk service; a file that cannot be
    // mounted is deleted again (kErrUnimplemented without the service).
    virtual int32_t Create();
    virtual bool IsMounted(std::string* mountPoint = nullptr) const;
    // Unmounts and deletes the file; kNoErr when there is none.
    virtual int32_t Destroy();
    virtual std::string GetFilePath() const { return fPath; }

    // The argument vector that formats `path` with `format` and volume name `name`; empty for a format
    // without a tool.
    static std::vector<std::string> FormatCommand(uint32_t format, const std::string& path,
                                                  const std::string& name);

    // The settings the next soft partition starts with.
    static TCFString cVolName;
    static int32_t cSize;
    static uint32_t cFormat;

private:
    TCFString fName;
    int32_t fSize = 650;
    uint32_t fFormat = kFormatMSDOS;
    std::string fFolder;
    std::string fPath;
    std::string fLoopDevice;
};
