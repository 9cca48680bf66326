#pragma once

#include "framework/views/CPane.h"
#include "recording/CRecorder.h"

#include <functional>
#include <memory>

class IDiscPaneDocument;

// The recorder line of the classic layout: the current recorder, and a menu of the others on a click.
// Nothing in the program makes one now.
class CRecorderPane : public CPane {
public:
    static constexpr int16_t kStringsID = 204;
    static constexpr int16_t kStrScanning = 1;
    static constexpr int16_t kStrSimulation = 25;
    static constexpr int16_t kStrSeparator = 26;
    static constexpr int16_t kStrNoRecorder = 14;
    static constexpr uint32_t kScanShownTicks = 20;

    // Offers the recorders at the point of the click and answers the chosen one, or null.
    using RecorderChooser = std::function<std::unique_ptr<CRecorder>(QPoint global)>;

    CRecorderPane();
    ~CRecorderPane() override;

    void IRecorderPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                       int16_t hEncl, int16_t vEncl, IDiscPaneDocument* document);
    // Looks for recorders again, saying so while it looks.
    virtual void DoScan();
    // The line as it is drawn now.
    QString Line() const;
    // A recorder's name with its maker, model and revision, the name only once where the model
    // repeats it.
    static QString Describe(const QString& name, const QString& detail, const QString& separator);

    void SetRecorderChooser(RecorderChooser chooser) { fChooser = std::move(chooser); }
    // Told after the user chose another recorder.
    void SetRecorderChanged(std::function<void()> changed) { fChanged = std::move(changed); }

    void Activate() override;
    void Deactivate() override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void Draw(Rect* area) override;

    // The recorders the device layer knows, each named by its description, in a menu at the point.
    static std::unique_ptr<CRecorder> ChooseFromMenu(QPoint global);

private:
    IDiscPaneDocument* fDocument = nullptr;
    bool fScanning = false;
    RecorderChooser fChooser = &ChooseFromMenu;
    std::function<void()> fChanged;
};
