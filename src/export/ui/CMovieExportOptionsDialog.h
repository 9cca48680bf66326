#pragma once

#include "views/dialogs/CNibDialog.h"

#include <cstdint>

class CQTExporter;

// What the options of a movie export let the user change: the picture's size, data rate and key-frame
// interval (for DV streams only the wide-screen choice) and the sound's rate, channels and data rate.
// Data rates are kbit/s; 0 leaves them to the encoder.
struct MovieExportOptions {
    bool hasVideo = false;
    bool hasAudio = false;
    bool isDV = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t videoKbps = 0;
    int32_t keyInterval = 0;
    bool wide = false;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t audioKbps = 0;

    static MovieExportOptions Read(const CQTExporter& exporter);
    // Gives the exporter the options; 0, or -50 (the exporter then keeps what it had) for values it
    // cannot write. A DV exporter becomes the wide or the plain kind as asked.
    static int32_t Apply(CQTExporter& exporter, const MovieExportOptions& options);
};

// The options dialog of the movie formats (nib "Vesko", window "MovieExportOptions").
class CMovieExportOptionsDialog : public CNibDialogDirector {
public:
    static constexpr uint32_t kWidth = 0x56576964;        // 'VWid'
    static constexpr uint32_t kHeight = 0x56486569;       // 'VHei'
    static constexpr uint32_t kVideoRate = 0x56426974;    // 'VBit'
    static constexpr uint32_t kKeyInterval = 0x564B6579;  // 'VKey'
    static constexpr uint32_t kWide = 0x57696465;         // 'Wide'
    static constexpr uint32_t kSampleRate = 0x41526174;   // 'ARat'
    static constexpr uint32_t kChannels = 0x4143686E;     // 'AChn'
    static constexpr uint32_t kAudioRate = 0x41426974;    // 'ABit'

    // True when the user confirmed options that the exporter took.
    static bool RunDialog(CQTExporter& exporter);

    explicit CMovieExportOptionsDialog(const MovieExportOptions& options);
    void Initialize();
    // The options as the controls show them.
    MovieExportOptions ReadControls() const;

private:
    QWidget* Control(uint32_t code) const;

    MovieExportOptions fOptions;
};
