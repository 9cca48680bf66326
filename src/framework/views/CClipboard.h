#pragma once

#include "core/types/TCFString.h"
#include "framework/app/CDirector.h"
#include "framework/app/Globals.h"
#include "platform/windowing/Clipboard.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

// The application's clipboard over the system clipboard. Types are four-character codes: 'utxt'
// (UTF-16) and 'TEXT' are the system's text, 'PICT' and 'PNGf' its image (PNG bytes); other types
// travel as flavours of our own.
class CPane;
class CScrollPane;
class CWindow;

class CClipboard : public CDirector {
public:
    static constexpr uint32_t kTextType = 0x54455854;     // 'TEXT'
    static constexpr uint32_t kUnicodeType = 0x75747874;  // 'utxt'
    static constexpr uint32_t kStyleType = 0x7374796C;    // 'styl'
    static constexpr uint32_t kPictureType = 0x50494354;  // 'PICT'
    static constexpr uint32_t kPNGType = 0x504E4766;      // 'PNGf'
    // The answer of GetGlobalScrap for a type the clipboard does not hold.
    static constexpr int32_t kNoTypeErr = -102;

    // With a window, the clipboard can show what it holds (from 'WIND' 200), hidden until Toggle.
    explicit CClipboard(bool withWindow = false);
    ~CClipboard() override;
    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;

    virtual void EmptyScrap();
    virtual void EmptyGlobalScrap();
    // Adds one flavour without clearing the others.
    virtual void PutData(uint32_t type, const std::vector<uint8_t>& data);
    virtual void PutGlobalScrap(uint32_t type, const std::vector<uint8_t>& data);
    // The string as 'utxt' and as 'TEXT'.
    virtual void PutString(const TCFString& text);
    virtual void PutPicture(const QImage& picture);
    // True with the data when the clipboard holds the type.
    virtual bool GetData(uint32_t type, std::vector<uint8_t>& data);
    virtual bool GetGlobalScrap(uint32_t type, std::vector<uint8_t>* data);
    virtual TCFString GetString();
    virtual bool GetPicture(QImage& picture);
    // The size of the type's data; 0 when the clipboard does not hold it.
    virtual int32_t DataSize(uint32_t type);
    // 1 when the program put data since the last conversion, else 2.
    virtual int16_t Status() const { return fPrivateChanged ? 1 : 2; }
    virtual void ScrapConverted() { fPrivateChanged = false; }
    virtual void ConvertGlobal() {}
    virtual void ConvertPrivate() {}
    virtual void PrivateChanged();
    // Shows the window with the current contents.
    virtual void Toggle();
    bool IsShown() const { return fShown; }
    // While the window is shown: a picture when the clipboard holds one, else its text.
    virtual void UpdateDisplay();
    CPane* GetClipView() const { return fClipView; }

    // The window only hides; the clipboard stays.
    void CloseWind(CWindow* window) override;
    bool Close(bool quitting) override;
    void Suspend() override;
    void Resume() override;
    // 'TEXT', 'styl', 'PICT'.
    static std::vector<uint32_t> GetSupportedTypes();

private:
    CPane* fClipView = nullptr;
    CScrollPane* fScrollPane = nullptr;
    bool fShown = false;
    int32_t fLastSize = 0;
    bool fPrivateChanged = false;
    // What this program put since the clipboard last changed hands.
    QString fText;
    QImage fImage;
    std::vector<platform::ClipboardFlavor> fOwn;
    uint32_t fChangeCount = 0;
};
