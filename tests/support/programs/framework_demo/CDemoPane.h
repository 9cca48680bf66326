#pragma once

#include "framework/views/CPane.h"

#include <QPoint>
#include <QString>

#include <vector>

// The demo document's content: it marks the places it is clicked, shows the keys typed into it and
// the stamps its document adds, and prints what it shows. It becomes the gopher when clicked.
class CDemoPane : public CPane {
public:
    CDemoPane(CView* enclosure, CBureaucrat* supervisor);

    void AddStamp();
    void ClearMarks();
    bool HasMarks() const { return !fMarks.empty(); }
    int32_t StampCount() const { return int32_t(fStamps.size()); }

    void Draw(Rect* area) override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;

private:
    std::vector<QPoint> fMarks;
    std::vector<QString> fStamps;
    QString fTyped;
};
