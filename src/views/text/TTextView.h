#pragma once

#include "core/threads/LPeriodical.h"
#include "views/hiview/TViewRegistrar.h"

#include <QPointer>
#include <QTextDocument>

#include <memory>

class TFSSpec;

// Read-only, unselectable Unicode text in a scroll container: from a file, a file among the resources,
// or a string. The view is as wide as the container's visible area and as tall as its laid-out text
// plus 10 points, so the container scrolls it; after the container is resized the text is laid out
// again for the new width on the next pass of the event loop.
class TTextView : public TViewPlus, public LPeriodical {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TTextView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("TxtV"))};
    static constexpr float kMargin = 5;
    static constexpr float kBottomSlack = 10;

    explicit TTextView(QWidget* view);
    ~TTextView() override;

    // A text view inside a new scroll container made a subview of `parent` with `frame`.
    static TTextView* CreateScrollingTextView(QWidget* parent, const TRect& frame);

    // A file among the resources, by its path below them; a missing one throws -43.
    virtual void LoadText(const TCFString& resourceName);
    // The whole file, as UTF-8; a failure to read throws with the system's code.
    virtual void LoadText(const TFSSpec& file);
    virtual void SetStringContents(const TCFString& text);
    virtual void GetStringContents(TCFString& text);
    virtual QTextDocument* GetTXNObject();
    virtual void SpendTime(const EventRecord& event) override;
    // The whole text to the clipboard; 0 also when there is no text object yet.
    virtual OSStatus CopyAll();
    // The visible area of the scroll container, in the container's coordinates.
    virtual void GetContentFrame(TRect& frame);
    virtual void ContentChanged();

    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    bool ResizePending() const { return IsRepeating(); }

private:
    class SuperviewWatcher;
    void CreateTXNObject();
    void SuperViewBoundsChanged();
    // The text laid out for the container's width; the view's new height.
    float Relayout();

    std::unique_ptr<QTextDocument> fText;
    QPointer<SuperviewWatcher> fWatcher;  // a child of the superview
};
