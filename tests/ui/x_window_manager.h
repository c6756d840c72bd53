#pragma once

#include <QList>
#include <QWidget>

struct xcb_connection_t;

namespace rubricon::test {

// What the window manager on the X server that DISPLAY names has done with
// the windows, read from the server on a connection of the test's own.
class XWindowManager {
public:
    XWindowManager();
    XWindowManager(const XWindowManager&) = delete;
    XWindowManager& operator=(const XWindowManager&) = delete;
    ~XWindowManager();

    bool Connected() const;
    // A window manager has announced itself on the screen.
    bool Runs() const;
    // The windows it manages, bottom to top (_NET_CLIENT_LIST_STACKING).
    QList<WId> Stacking() const;
    // The window it gave the keyboard to (_NET_ACTIVE_WINDOW); 0 for none.
    WId ActiveWindow() const;
    // The width that the title bar of window's frame leaves for the caption;
    // 0 when the window has no such frame. Openbox draws the caption in a
    // child window of the title bar that is as wide as it may be.
    int CaptionSpace(WId window) const;

private:
    QList<WId> WindowsIn(WId window, const char* property) const;

    xcb_connection_t* m_connection;
    WId m_root = 0;
};

} // namespace rubricon::test
