#pragma once

#include "framework/views/CPane.h"

#include <QIcon>

#include <cstdint>
#include <string>

// A pane that shows one icon: a theme icon, a program icon by resource id, or a volume's icon. Dimmed
// while inactive.
class CIconSuitePane : public CPane {
public:
    CIconSuitePane();
    ~CIconSuitePane() override;

    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    // The icon of the volume mounted at the path: its own ".VolumeIcon.png" or "autorun" icon when it
    // has one, else the desktop's icon of a drive; none when neither exists.
    virtual void GetDriveIcon(const std::string& volumePath);
    // Shows the icon; `owned` only tells whether the pane forgets it with itself.
    virtual void SetIconSuite(const QIcon& suite, bool owned);
    // The compiled-in icon of that id ("icons/<id>.svg" or ".png"); -192 when there is none.
    virtual void SetIconSuiteResID(int16_t id);
    // An icon of the desktop theme by name.
    virtual void SetIconRef(const QIcon& icon, bool acquire);
    virtual void ForgetIcon();

    bool HasIcon() const { return !fSuite.isNull() || !fRef.isNull(); }
    bool HasIconRef() const { return !fRef.isNull(); }
    bool HasIconSuite() const { return !fSuite.isNull(); }

    void Activate() override;
    void Deactivate() override;
    void Draw(Rect* area) override;

private:
    QIcon fSuite;
    QIcon fRef;
    bool fOwnsSuite = false;
};
