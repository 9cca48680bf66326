#pragma once

#include "audio/items/CSoundItem.h"
#include "audio/items/USoundItem.h"
#include "audio/pipeline/CAIFFSoundOutputSocket.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDocument.h"
#include "framework/views/CWindow.h"
#include "support/Shell.h"
#include "support/ui/XDisplay.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>

inline const CSoundTraits kCDTraits(CSampleType::k16Bit, 2, 44100);

// The burn document that the popups belong to, with a window as a project has.
class Project : public CDocument {
public:
    explicit Project(CApplication& app) : CDocument(false)
    {
        IDocument(&app, false);
        const Rect bounds{60, 500, 300, 900};
        SetWindow(new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, this));
    }
    void NewFile() override {}
    void OpenFile(const TFSSpec&) override {}
};

// What the track list shows of a track: a readout that the user presses.
class PressCell : public QLabel {
public:
    std::function<void(QPoint)> pressed;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (pressed)
            pressed(event->position().toPoint());
    }
};

// A small window with one readout, settled on the display.
struct TrackListStandIn {
    explicit TrackListStandIn(const char* text)
    {
        window.setWindowTitle("Tracks");
        auto* layout = new QVBoxLayout(&window);
        cell = new PressCell;
        cell->setText(text);
        cell->setAlignment(Qt::AlignCenter);
        cell->setMinimumSize(200, 40);
        layout->addWidget(cell);
        window.setGeometry(200, 250, 260, 140);
        window.show();
        settled = xdisplay::WaitUntilSettled(&window);
    }
    QWidget window;
    PressCell* cell = nullptr;
    bool settled = false;
};

// A sound file that sox makes, as a track's item.
inline TRackPtr<CSoundItem> ItemOfSoxFile(const std::string& path, const std::string& synth)
{
    ShellOutput("sox -D -n -r 44100 -c 2 -b 16 " + Quoted(path) + " " + synth);
    CSoundItemSpec spec(TFSSpec::FromPOSIXPath(path), 0);
    return TRackPtr<CSoundItem>(USoundItem::NewSoundItem(spec, kCDTraits, false));
}

// The item's track written to an AIFF file, in whole frames as the track data reads it.
inline void WriteTrack(CSoundItem& item, const std::string& path)
{
    TRackPtr<CAIFFSoundOutputSocket> file(new CAIFFSoundOutputSocket(path, kCDTraits));
    std::vector<uint8_t> buffer(588 * 4);
    item.SetFrameMark(KDuration{});
    for (int64_t written = 0;;) {
        int32_t frames = 588;
        item.ReadFrames(reinterpret_cast<char*>(buffer.data()), &frames);
        if (frames <= 0)
            break;
        file->Write(buffer.data(), frames, written);
        written += frames;
    }
    file->Finish();
}
