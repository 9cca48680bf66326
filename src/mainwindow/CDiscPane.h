#pragma once

#include "core/types/TCFString.h"
#include "framework/views/CPane.h"

#include <array>
#include <cstdint>

class CButton;
class CDisc;
class CDropData;
class IDiscPaneDocument;

// The disc summary of the classic main-window layout: the disc's name (a click on it renames the
// disc), what it holds, its size, and buttons that choose its data. Files dropped on a data disc are
// added to it; other drops go to the document.
class CDiscPane : public CPane {
public:
    static constexpr int16_t kStringsID = 217;
    static constexpr int16_t kStrSizeLabel = 3;
    static constexpr int16_t kStrMacLabel = 4;
    static constexpr int16_t kStrISOLabel = 7;
    static constexpr int16_t kStrNoContents = 8;
    static constexpr int32_t cmdChooseData = 25066;
    static constexpr int32_t cmdChooseMacData = 25025;
    static constexpr int32_t cmdChooseISOData = 25026;
    static constexpr int32_t cmdMakeImage = 25076;
    static constexpr int32_t cmdRenameDisc = 25098;
    // Above this many sectors a single Mode 1 track shows its size in megabytes.
    static constexpr int64_t kLocationLimit = 445'500;
    static constexpr int16_t kDataDiscType = 2;
    static constexpr int16_t kHybridDiscType = 3;
    // The drag flavours the pane accepts.
    static constexpr std::array<uint32_t, 5> kFlavors{0x5452'4B4Cu, 0x5447'48AAu, 0x5447'4832u, 0x6866'7320u,
                                                      0x6974'756Eu};

    CDiscPane();
    ~CDiscPane() override;

    // The pane of a disc type, placed in the frame.
    static CDiscPane* NewDiscPane(int16_t discType, CView* enclosure, CBureaucrat* supervisor,
                                  IDiscPaneDocument* document, const Rect& frame);
    // The title shown for a disc type without contents (an entry of string list 217).
    static int16_t TitleIndexForDiscType(int16_t discType);
    // The size text of a disc: "-" when empty, the disc location up to kLocationLimit sectors or for
    // more than a single Mode 1 track, else megabytes.
    static TCFString SizeText(int64_t sectors, bool singleMode1Track);

    void IDiscPane(CView* enclosure, CBureaucrat* supervisor, IDiscPaneDocument* document, const Rect& frame);
    virtual void CreateButtons();
    virtual void DrawDiscInfo(const TCFString& title, const TCFString& line1, const TCFString& line2);
    virtual void DropData(CDropData* data);
    virtual void UpdateButtons() {}

    int16_t GetTitleIndex() const { return fTitleIndex; }
    void SetTitleIndex(int16_t index) { fTitleIndex = index; }
    CButton* GetFirstButton() const { return fFirstButton; }

    void Activate() override;
    void Deactivate() override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void Draw(Rect* area) override;

protected:
    CButton* MakeButton(int16_t cntlID, int16_t h, int16_t v, int32_t command);
    void DrawLine(const QString& text, int h, int baseline, int width, bool emphasized);
    IDiscPaneDocument* Document() const { return fDocument; }
    CDisc* Disc() const;

private:
    CButton* fFirstButton = nullptr;
    int16_t fTitleIndex = kStrNoContents;
    IDiscPaneDocument* fDocument = nullptr;
    int32_t fNameZoneWidth = 0;
};

// The summary of a Mac and PC hybrid disc: its Mac part and its ISO part.
class CHybridDiscPane : public CDiscPane {
public:
    void CreateButtons() override;
    void DrawDiscInfo(const TCFString& title, const TCFString& line1, const TCFString& line2) override;
    CButton* GetSecondButton() const { return fSecondButton; }

private:
    CButton* fSecondButton = nullptr;
};

// The summary of a CD-ROM with a button that makes an image of it. Nothing makes one now.
class CGenericCDROMDiscPane : public CDiscPane {
public:
    void CreateButtons() override;
    void UpdateButtons() override;
    CButton* GetSecondButton() const { return fSecondButton; }

private:
    CButton* fSecondButton = nullptr;
};

// The burn area of the classic layout: it draws nothing and ignores clicks while the document writes.
class CZivaCDROMPane : public CPane {
public:
    CZivaCDROMPane();
    ~CZivaCDROMPane() override;
    void IZivaCDROMPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                        IDiscPaneDocument* document);
    Rect GetDiscBox() const;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void Draw(Rect*) override {}

private:
    IDiscPaneDocument* fDocument = nullptr;
};
