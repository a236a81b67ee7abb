/*
 * Lists windows a user can pick, raises one and copies part of it into a 24-bit packed bitmap. On
 * X11 the list comes from the server and covers other programs' windows; on other platforms it
 * holds just this application's visible top-level widgets. The records carry the native id that
 * RaiseNativeWindow and GrabWindowArea take, and a frame in the form ClipCaptureRect expects.
 * Raising belongs before grabbing, since it waits for the server to restack. Each X11 query here
 * is a blocking round trip.
 */
#include "platform/qt/window_list.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// xcb hands out replies allocated with malloc, so they are released with free; a null reply gives
// an empty pointer, which callers test.
template <class T>
XcbReply<T> Reply(T* r) {
    return XcbReply<T>(r, &std::free);
}

// Null on any platform other than xcb, which is how callers choose the path without X11.
xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // The 1 asks for existing atoms only: a name no client has interned yields XCB_ATOM_NONE,
    // which Property answers with empty bytes instead of a request.
    auto r = Reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property's bytes (at most `maxBytes`), empty when it is missing or of another type.
QByteArray Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, int maxBytes) {
    if (prop == XCB_ATOM_NONE) return {};
    // The request length counts 32-bit units, so the byte limit is rounded up (10 bytes ask for 3
    // units) and the result is cut back to `maxBytes` below.
    auto r = Reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, prop, type, 0, static_cast<std::uint32_t>((maxBytes + 3) / 4)),
        nullptr));
    if (!r || r->type == XCB_ATOM_NONE) return {};
    const int len = std::min(xcb_get_property_value_length(r.get()), maxBytes);
    if (len <= 0) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), len);
}

std::vector<WindowRecord> ListX11Windows(xcb_connection_t* c) {
    std::vector<WindowRecord> out;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem) return out;
    const xcb_window_t root = it.data->root;
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t wmState = Atom(c, "WM_STATE");
    const xcb_atom_t netState = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = Atom(c, "_NET_WM_STATE_HIDDEN");

    // A window manager lists the programs' windows in stacking order; without one the root's children
    // are the windows themselves.
    std::vector<xcb_window_t> windows;
    // Window ids are 4 bytes each in the reply, so this reads up to 4096 of them.
    const QByteArray stacking =
        Property(c, root, Atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 4 * 4096);
    if (!stacking.isEmpty()) {
        const auto* w = reinterpret_cast<const xcb_window_t*>(stacking.constData());
        windows.assign(w, w + stacking.size() / 4);
    } else if (auto tree = Reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr))) {
        const xcb_window_t* w = xcb_query_tree_children(tree.get());
        windows.assign(w, w + xcb_query_tree_children_length(tree.get()));
    }
    // Both lists run from the bottom; the picker lists the topmost first.
    std::reverse(windows.begin(), windows.end());

    for (xcb_window_t w : windows) {
        WindowRecord rec;
        rec.id = w;
        auto attrs = Reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        auto geom = Reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        // A window can be destroyed between the listing and these queries; its replies are then
        // null and it is left out.
        if (!attrs || !geom) continue;
        rec.visible = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        rec.clientWidth = geom->width;
        rec.clientHeight = geom->height;
        // A window manager may put a window inside a frame of its own, and geometry is relative to
        // that parent. Translating the window's origin to the root gives its screen position; the
        // raw geometry is only the fallback.
        auto at =
            Reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
        rec.frame = QRect(at ? at->dst_x : geom->x, at ? at->dst_y : geom->y, geom->width, geom->height);
        // A UTF-8 character takes up to four bytes, hence the larger limit; the title is cut to
        // kMaxWindowTitle after decoding. Windows without this property fall back to the older
        // Latin-1 name.
        QByteArray name = Property(c, w, netName, utf8, kMaxWindowTitle * 4);
        rec.title =
            name.isEmpty()
                ? QString::fromLatin1(Property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, kMaxWindowTitle))
                : QString::fromUtf8(name);
        rec.title.truncate(kMaxWindowTitle);
        const QByteArray state = Property(c, w, wmState, wmState, 8);
        // 3 is the iconic state.
        if (state.size() >= 4 && *reinterpret_cast<const std::uint32_t*>(state.constData()) == 3)
            rec.minimised = true;
        // The hidden state is a second sign of a minimised window, for window managers that report
        // it here. If the atom does not exist, `hidden` is zero, a value real entries in the list
        // do not have.
        const QByteArray states = Property(c, w, netState, XCB_ATOM_ATOM, 4 * 64);
        for (int i = 0; i + 4 <= states.size(); i += 4)
            if (*reinterpret_cast<const xcb_atom_t*>(states.constData() + i) == hidden) rec.minimised = true;
        out.push_back(std::move(rec));
    }
    return out;
}

std::vector<WindowRecord> ListOwnWindows() {
    std::vector<WindowRecord> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A hidden widget has no window to copy; asking for its id would make one.
        if (!w->isVisible() || w->windowType() == Qt::Desktop) continue;
        WindowRecord rec;
        rec.id = w->winId();
        rec.title = w->windowTitle().left(kMaxWindowTitle);
        rec.visible = true;
        rec.minimised = w->isMinimized();
        rec.clientWidth = w->width();
        rec.clientHeight = w->height();
        // The origin is the client area's corner in global coordinates, so window decorations are
        // not part of the frame, as on the X11 path.
        rec.frame = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace

// Keeps the input order, so with the topmost window first the limit drops the lowest ones. Both
// client sides must exceed 4 pixels: 5 by 5 passes, 4 by 300 does not.
std::vector<WindowRecord> FilterPickableWindows(std::span<const WindowRecord> windows) {
    std::vector<WindowRecord> out;
    for (const WindowRecord& w : windows) {
        if (static_cast<int>(out.size()) >= kMaxPickWindows) break;
        if (!w.visible || w.minimised || w.clientWidth <= 4 || w.clientHeight <= 4 || w.title.isEmpty())
            continue;
        out.push_back(w);
    }
    return out;
}

std::vector<WindowRecord> ListTopLevelWindows() {
    if (xcb_connection_t* c = X11Connection()) return ListX11Windows(c);
    return ListOwnWindows();
}

// Cuts a window's rectangle to the screen and gives the visible part in the window's own
// coordinates. A 200 by 100 window at (-10, 20) on a 1920 by 1080 screen gives srcX 10, srcY 0,
// width 190, height 100. Nothing is returned when no pixel is on the screen.
std::optional<CaptureArea> ClipCaptureRect(const QRect& window, const QSize& screen) {
    // Edges as the platform gives them: right and bottom are one past the last pixel.
    std::int64_t left = window.x(), top = window.y();
    std::int64_t right = left + window.width(), bottom = top + window.height();
    right = std::min<std::int64_t>(right, screen.width());
    bottom = std::min<std::int64_t>(bottom, screen.height());
    CaptureArea a;
    // The right edge was computed from the unclipped left, so moving left to zero shortens the
    // width by exactly the hidden part.
    if (left < 0) {
        a.srcX = static_cast<int>(-left);
        left = 0;
    }
    if (top < 0) {
        a.srcY = static_cast<int>(-top);
        top = 0;
    }
    if (right - left <= 0 || bottom - top <= 0) return std::nullopt;
    a.width = static_cast<int>(right - left);
    a.height = static_cast<int>(bottom - top);
    return a;
}

bool CanCaptureScreen() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void RaiseNativeWindow(std::uint64_t id) {
    if (id == 0) return;
    // A window of this process is raised through Qt, and `window()` goes up to its top-level
    // widget in case the id belongs to a child.
    if (QWidget* own = QWidget::find(static_cast<WId>(id))) {
        own->window()->raise();
        return;
    }
    if (xcb_connection_t* c = X11Connection()) {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, static_cast<xcb_window_t>(id), XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // A round trip, so the server has restacked before the copy is asked for.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

QImage GrabWindowArea(std::uint64_t id, const CaptureArea& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // grabWindow reads a negative width or height as "up to the window's edge", so empty and
    // negative areas are refused here first.
    if (!screen || area.width <= 0 || area.height <= 0) return {};
    const QPixmap shot =
        screen->grabWindow(static_cast<WId>(id), area.srcX, area.srcY, area.width, area.height);
    return shot.toImage();
}

// Builds a 40-byte header followed by bottom-up rows of blue, green, red; header fields not set
// here stay zero. A null image gives an empty vector.
std::vector<std::uint8_t> PackedDibFromImage(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> dib(40 + rowBytes * static_cast<std::size_t>(h), 0);
    // Writes the value low byte first whatever the machine's byte order.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 40);
    put(4, static_cast<std::uint32_t>(w));
    put(8, static_cast<std::uint32_t>(h));
    dib[12] = 1;
    dib[14] = 24;
    put(20, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(h)));
    for (int y = 0; y < h; ++y) {
        // A positive height in the header means the bottom row comes first, so output row 0 is
        // read from image row h - 1.
        const uchar* in = rgb.constScanLine(h - 1 - y);
        std::uint8_t* out = dib.data() + 40 + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return dib;
}
