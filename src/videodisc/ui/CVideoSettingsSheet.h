#pragma once

#include <cstdint>

class CV5Document;
class QDialog;

// The video disc's settings that the drawer has no room for: the slides' pace, the menus' theme and
// buttons, and the video encoding. A sheet on the document's window with one tab each.
class CVideoSettingsSheet {
public:
    // Tabs; 0 opens the first.
    static constexpr int32_t kGeneralTab = 1;
    static constexpr int32_t kMenuTab = 2;
    static constexpr int32_t kEncodingTab = 3;

    // True when the user confirmed and the settings changed. `dvdAlbum` leaves the encoding of the
    // video out, which an album does not have.
    static bool DoVideoSettingsSheet(CV5Document& document, bool dvdAlbum, int32_t tab);

    // Runs each sheet as it opens, before it is shown, instead of waiting for the user: tests answer
    // it with this. The action returns the dialog's result.
    using Answerer = int (*)(QDialog& sheet);
    static Answerer SetAnswererForTesting(Answerer answerer);
};
