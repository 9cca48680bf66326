#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

class CDVDPlayer;

// The small translucent window over the viewer's lower-left corner: play and pause, previous and next
// chapter (held: scan backwards or forwards), screenshot, stop, and the title, chapter and elapsed time
// refreshed twice a second.
class CQ2PreviewControllerWindow : public QWidget {
public:
    // With the viewer as `parent` it floats over it and takes clicks while the viewer is modal.
    explicit CQ2PreviewControllerWindow(CDVDPlayer& player, QWidget* parent = nullptr);
    ~CQ2PreviewControllerWindow() override;

    void IQ2PreviewControllerWindow();
    void DoPlay();
    void DoPause();
    void TogglePlayPause();
    void DoNextChapter();
    void DoPreviousChapter();
    // A chapter button held down: scans while it stays down.
    void DoScan(bool backwards);
    // The chapter button released after a scan: back to the play state from before it.
    void EndScan();
    void DoScreenshot();
    void DoStop();
    void SyncToMedia();
    // The preview has ended: nothing more is asked of the player, which may go before this window.
    void Detach();

    QString TitleText() const { return fTitle->text(); }
    QString ChapterText() const { return fChapter->text(); }
    QString TimeText() const { return fTime->text(); }
    bool ShowsPause() const;

    // 3725 gives "01:02:05".
    static std::string ConvertTimeToString(uint32_t seconds);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    enum class Pending { kNone, kPlay, kPause };
    QPushButton* MakeButton(const QString& name, const QString& tip);
    void SetPlayButtonShowsPause(bool pause);

    CDVDPlayer& fPlayer;
    QLabel* fTitle = nullptr;
    QLabel* fChapter = nullptr;
    QLabel* fTime = nullptr;
    QPushButton* fPlay = nullptr;
    QPushButton* fPrevious = nullptr;
    QPushButton* fNext = nullptr;
    Pending fPending = Pending::kNone;
    bool fScanned = false;
    bool fDetached = false;
    QTimer fTimer;
};
