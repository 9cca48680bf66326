#pragma once

#include "framework/views/CPane.h"

#include <QIcon>
#include <QImage>
#include <QPoint>

#include <optional>

// A 32 x 32 icon that tracks a click and sends its command, 0 included, when the mouse comes up over
// it. The icon is picture "icons/<id>.svg" or "icons/<id>.png" of the compiled-in resources, or an icon
// reference set later, which is drawn instead.
class CIconPane : public CPane {
public:
    static constexpr int16_t kIconSize = 32;

    CIconPane();
    ~CIconPane() override;

    // -192 when the icon is missing.
    void IIconPane(CView* enclosure, CBureaucrat* supervisor, int16_t hEncl, int16_t vEncl,
                   SizingOption hSizing, SizingOption vSizing, int16_t iconID, bool useColor);
    // After the pane's 22 bytes: icon id (16 bits), use colour (1 byte and a fill byte), click command
    // (32 bits).
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void SetClickCmd(int32_t command) { fClickCmd = command; }
    virtual int32_t GetClickCmd() const { return fClickCmd; }
    virtual void SetIconRef(const QIcon& icon);
    virtual void DrawIcon(bool hilite);
    // Follows the mouse while the button is down: hilited while over the icon. True when it came up
    // over it.
    virtual bool Track();

    int16_t GetIconID() const { return fIconID; }
    bool IsHilited() const { return fHilited; }

    void Draw(Rect* area) override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void DoMouseUp(EventRecord* event) override;

private:
    void IIconPaneX(bool useColor);
    void SetHilite(bool hilite);

    int16_t fIconID = 0;
    QImage fIcon;
    QIcon fIconRef;
    int32_t fClickCmd = 0;
    bool fHilited = false;
    bool fTracking = false;
    std::optional<QPoint> fPressedAt;  // where the click being tracked went down, in the widget
};
