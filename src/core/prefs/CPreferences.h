#pragma once

#include "core/types/Int64.h"
#include "core/types/LongRect.h"
#include "core/types/TCFString.h"
#include "platform/Plist.h"

#include <cstdint>
#include <optional>

// Typed access to the application's preference domain. Every operation is class-wide and none throws:
// a Save stores the value (in memory until Flush), a Restore answers true only when the key holds a
// value of the kind asked for and leaves the caller's variable alone otherwise.
class CPreferences {
public:
    // What the window operations need of a window; the framework's windows provide it.
    class Window {
    public:
        virtual ~Window() = default;
        // The content area, in the window's own coordinates.
        virtual Rect GetInterior() const = 0;
        // The same area in global coordinates.
        virtual Rect InteriorToGlobal(const Rect& interior) const = 0;
        virtual void Move(int16_t h, int16_t v) = 0;
        virtual void ChangeSize(int16_t width, int16_t height) = 0;
        virtual bool IsVisible() const = 0;
        virtual void Show() = 0;
        virtual void FadeIn() = 0;
    };

    // The identifier of the application's domain.
    static const TCFString sApplicationID;

    static void SaveNamedString(const TCFString& value, const TCFString& key);
    static bool RestoreNamedString(TCFString& value, const TCFString& key);
    static void SaveNamedSInt32(int32_t value, const TCFString& key);
    static bool RestoreNamedSInt32(int32_t& value, const TCFString& key);
    static void SaveNamedInt64(const Int64& value, const TCFString& key);
    // An absent key takes the variable's value, which is stored; the answer is then false.
    static bool RestoreNamedInt64(Int64& value, const TCFString& key);
    // Stored as a 64-bit number, so an absent key is written with the variable's value as well.
    static void SaveNamedUInt32(uint32_t value, const TCFString& key);
    static bool RestoreNamedUInt32(uint32_t& value, const TCFString& key);
    static void SaveNamedBoolean(bool value, const TCFString& key);
    // A Boolean, or one of the texts "True", "Yes", "False", "No" in any case.
    static bool RestoreNamedBoolean(bool& value, const TCFString& key);
    // A null `bytes` removes the key.
    static void SaveNamedData(const void* bytes, int32_t length, const TCFString& key);
    // Copies a byte block that fits the buffer and answers true only when it fills it exactly.
    // `storedLength` receives the block's length (0 when there is none).
    static bool RestoreNamedData(void* buffer, int32_t bufferLength, int32_t* storedLength,
                                 const TCFString& key, const TCFString* domain = nullptr);

    // "v h".
    static TCFString PointToCFString(Point point);
    // Two parts separated by one blank, each read as a decimal number (0 for one that is not).
    static bool CFStringToPoint(const TCFString& text, Point& point);
    static void SaveNamedPoint(Point point, const TCFString& key);
    static bool RestoreNamedPoint(Point& point, const TCFString& key);

    // The position is the content area's top-left corner in global coordinates, the size its height and
    // width; the window is moved and sized to exactly what was stored.
    static void SaveWindowPosition(const Window& window, const TCFString& key);
    static void RestoreWindowPosition(Window& window, const TCFString& key);
    static void SaveWindowSize(const Window& window, const TCFString& key);
    static void RestoreWindowSize(Window& window, const TCFString& key);
    static void SaveWindowVisible(const Window& window, const TCFString& key);
    // Shows the window (fading it in when asked) when the stored flag, or the default, is true; never
    // hides it.
    static void RestoreWindowVisible(Window& window, const TCFString& key, bool visibleByDefault, bool fade);

    // Writes the pending changes; true on success. A failure keeps them for the next Flush.
    static bool Flush();

    // The value under a key, and storing one (none removes the key), for kinds without a typed form.
    static std::optional<platform::PlistValue> CopyValue(const TCFString& key,
                                                         const TCFString* domain = nullptr);
    static void SetValue(const TCFString& key, std::optional<platform::PlistValue> value);
};
