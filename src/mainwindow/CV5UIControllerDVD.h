#pragma once

#include "mainwindow/CV5DataPane.h"
#include "mainwindow/CV5UIControllerData.h"

// The data-disc controller of a DVD made of files: until the disc has its root folder, the new-folder
// command and the window's new-disc button speak of a DVD folder.
class CV5UIControllerDVD : public CV5UIControllerData {
public:
    static constexpr int16_t kNewDVDFolderItem = 9;

    CV5UIControllerDVD(CV5Document& document, IDataDiscDocument& disc) : CV5UIControllerData(document, disc)
    {
    }

    void UpdateMenus() override;
    CPane* SwapIn() override;
    void SwapOut(bool destroy) override;

private:
    void SetNewDiscButtonText(int16_t item);
};

// The data-disc controller of an MP3 disc.
class CV5UIControllerMP3 : public CV5UIControllerData {
public:
    CV5UIControllerMP3(CV5Document& document, IDataDiscDocument& disc) : CV5UIControllerData(document, disc)
    {
    }
};

// The content panes of those kinds: the data pane's.
class CV5DVDPane : public CV5DataPane {
public:
    void IV5DVDPane(CV5Document* document, IDataDiscDocument* disc, CView* enclosure, CBureaucrat* supervisor,
                    int16_t width, int16_t height, int16_t left, int16_t top, SizingOption hSizing,
                    SizingOption vSizing)
    {
        IV5DataPane(document, disc, enclosure, supervisor, width, height, left, top, hSizing, vSizing);
    }
};

class CV5MP3Pane : public CV5DataPane {
public:
    static constexpr int32_t cmdMP3FileSystem = 25115;

    void IV5MP3Pane(CV5Document* document, IDataDiscDocument* disc, CView* enclosure, CBureaucrat* supervisor,
                    int16_t width, int16_t height, int16_t left, int16_t top, SizingOption hSizing,
                    SizingOption vSizing)
    {
        IV5DataPane(document, disc, enclosure, supervisor, width, height, left, top, hSizing, vSizing);
    }
    // The file system an MP3 disc has is the one its menu command names now.
    TCFString GetFileSystemOptionName(uint8_t type);
};
