// The top-level windows a capture can copy: on X11 every window of the screen (over xcb), elsewhere the
// program's own. The filter and the clipping are pure so they can be checked on made-up records.
#pragma once
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct WindowRecord {
    std::uint64_t id = 0;  // the native window id; 0 is the whole screen
    QString title;
    bool visible = false;
    bool minimised = false;
    int clientWidth = 0;
    int clientHeight = 0;
    QRect frame;  // where the window is on the screen
};

// The most windows the picker lists besides "Desktop".
inline constexpr int kMaxPickWindows = 254;
// Characters of a title that are read.
inline constexpr int kMaxWindowTitle = 520;

// The windows that may be picked, in the given order: visible, not minimised, a client area wider and
// higher than 4 pixels, and a title; at most kMaxPickWindows.
std::vector<WindowRecord> FilterPickableWindows(std::span<const WindowRecord> windows);

// The top-level windows in the platform's order (topmost first on X11).
std::vector<WindowRecord> ListTopLevelWindows();

// The part of a window on the screen: the source offset inside the window and the size.
struct CaptureArea {
    int srcX = 0;
    int srcY = 0;
    int width = 0;
    int height = 0;
};
// Clips a window's screen rectangle to a screen of `screen` size whose origin is (0, 0): the right and
// bottom edges to the screen, a negative left or top edge to 0 with its amount as the source offset.
// Nothing when no part is left.
std::optional<CaptureArea> ClipCaptureRect(const QRect& window, const QSize& screen);

// Whether this platform lets the program read the screen (Wayland does not).
bool CanCaptureScreen();
// Puts the window above the others (an X11 window of another program, or one of ours).
void RaiseNativeWindow(std::uint64_t id);
// Copies the area of the window (id 0: the screen) as the screen shows it; null when it cannot be read.
QImage GrabWindowArea(std::uint64_t id, const CaptureArea& area);
// A packed 24-bit bitmap (40-byte header, bottom-up BGR rows) of the image.
std::vector<std::uint8_t> PackedDibFromImage(const QImage& image);
