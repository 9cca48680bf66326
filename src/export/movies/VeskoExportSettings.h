#pragma once

#include "media/convert/CVeskoExporter.h"

#include <cstdint>
#include <span>

struct VeskoSourceInfo;

// One line of the export save panel's format menu, in menu order (menu item = index + 1).
struct VeskoExportFormatEntry {
    int32_t textIndex;         // in the export strings list; 0 draws a separator line
    VeskoExportFormat format;  // 0: a section heading (or the separator)
    uint32_t fileType;
    const char* extension;
    bool hasOptions;      // the format has an options dialog
    bool device;          // a file for a device; the only kind a panel limited to devices offers
    int32_t iPodSubType;  // 1 high resolution, 2 low, 0 not an iPod line
};

// The export formats' static questions: the menu's table, which formats can be used here, their
// extensions, the default picture size for a source, the device's resolution choice and the fixed
// switches read by the movie and sound exporters.
struct VeskoExportSettings {
    static std::span<const VeskoExportFormatEntry> GetFormatTable();
    // The index of the table line of `format` (for the device formats the line of the current
    // resolution); -1 when the format has no line.
    static int32_t FindFormatEntry(VeskoExportFormat format);

    // When a format cannot be written with the codec library at hand, `reason` receives a sentence
    // for the user.
    static bool IsFormatAvailable(VeskoExportFormat format, TCFString* reason = nullptr);
    static bool IsPSPFormat(VeskoExportFormat format);
    // With its "."; the first line's extension for a format without a line.
    static TCFString GetExtensionForFormat(VeskoExportFormat format);
    // The display aspect of the source, and its default output size within the limits (0: none), both
    // even.
    static double GetDefaultDimensions(const VeskoSourceInfo& source, int32_t maxWidth, int32_t maxHeight,
                                       int32_t* width, int32_t* height);
    // 0 high, 1 low; kept in the preferences when the application has them.
    static int32_t GetIPodResolution();
    static void SetIPodResolution(int32_t resolution);
    // 1 chooses the high resolution, 2 the low one, other values nothing.
    static void SetIPodSubType(int32_t subtype);

    // No hardware H.264 encoder is driven on this platform.
    static bool IsTurboAvailable(bool requireDevice);
    static bool GetForceTurboUsage() { return false; }
    static bool GetAllowTurboSoftwareEncoding() { return false; }
    static bool GetUseAVIContainer() { return true; }
    static bool GetUseAVCPacking() { return true; }
    static bool GetAudioLock() { return true; }
    static bool GetUseAnamorphic() { return true; }
    static bool GetUseAACEncoder() { return false; }
    static bool GetUseMP3Encoder() { return false; }
    static int32_t GetMPUsage() { return 0; }
    // The program's own H.264 encoder in place of the codec library's default one; true only when set
    // and an H.264 encoder is present at all.
    static void SetUseMCCompressor(bool use);
    static bool GetUseMCCompressor();
};
