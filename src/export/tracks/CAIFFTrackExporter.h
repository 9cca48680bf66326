#pragma once

#include "audio/files/USoundFileHeaders.h"
#include "export/tracks/CTrackExporter.h"
#include "export/tracks/CTrackSampleSource.h"

// Writes a track as an uncompressed AIFF-C file (and, as CWAVTrackExporter, as a WAVE file): the
// track's samples are copied when the output is CD audio, otherwise converted to the chosen rate,
// channels and sample width. A zero placeholder stands for the header until the data's length is known.
class CAIFFTrackExporter : public CTrackExporter {
public:
    // The user's choice: a rate or channel count of 0 keeps the track's; float allows 32 or 64 bits.
    struct Settings {
        int32_t rate = 0;
        int32_t channels = 0;
        int32_t bits = 16;
        bool isFloat = false;
        bool operator==(const Settings&) const = default;
    };

    CAIFFTrackExporter(TrackExportFormat format, const TFSSpec& target);

    TCFString GetDescription() override;
    TCFString GetSuffixedName(const TCFString& baseName) override;

    void SetSettings(const Settings& settings) { fSettings = settings; }
    const Settings& GetSettings() const { return fSettings; }
    // The output format that the settings and the format code give.
    TrackPCMFormat GetUserSettings() const;

    // Write the header at offset 0 of an open file whose length includes the header and every sample.
    static void WriteAIFFHeader(CBigFile& file, const USoundFileHeaders::SampleShape& shape,
                                const USoundFileHeaders::ChannelLayoutWords& layout);
    static void WriteWAVEHeader(CBigFile& file, const USoundFileHeaders::SampleShape& shape,
                                uint32_t channelMask);

protected:
    void ExportTrack() override;
    void FinishOutput(const TFSSpec& written) override;
    bool IsWAVE() const;

private:
    Settings fSettings;
};
