/*
 * Asks the X server over its own xcb connection what the window manager has done: whether one
 * runs, how windows are stacked, which is active and how much room a title bar leaves for its
 * caption. The first three read window lists from properties on the root window through WindowsIn;
 * the last walks the window tree through Children. Failed requests give an empty list, 0 or false.
 * Connected should be asked first, as the root window is set only on a working connection.
 */
#include "x_window_manager.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace rubricon::test {

namespace {

// xcb hands replies over to be freed by the caller.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Lets the compiler deduce the reply type. A null reply may be wrapped as well; the deleter is
// then not called.
template <class Reply>
Owned<Reply> Own(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

struct Geometry {
    WId id;
    int width, height;
    bool viewable;
};

QList<Geometry> Children(xcb_connection_t* x, WId window)
{
    QList<Geometry> children;
    const auto tree = Own(xcb_query_tree_reply(x, xcb_query_tree(x, static_cast<xcb_window_t>(window)), nullptr));
    if (!tree) {
        return children;
    }
    const xcb_window_t* ids = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto geometry = Own(xcb_get_geometry_reply(x, xcb_get_geometry(x, ids[i]), nullptr));
        const auto attributes = Own(xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, ids[i]), nullptr));
        // A window can disappear between the listing and these two requests; it is then left out.
        if (geometry && attributes) {
            children.append(
                {ids[i], geometry->width, geometry->height, attributes->map_state == XCB_MAP_STATE_VIEWABLE});
        }
    }
    return children;
}

} // namespace

// xcb_connect returns an object even when it fails, so success is read from its error state, and
// the destructor disconnects in either case. The null name selects the display from the
// environment.
XWindowManager::XWindowManager() : m_connection(xcb_connect(nullptr, nullptr))
{
    if (Connected()) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
}

XWindowManager::~XWindowManager()
{
    xcb_disconnect(m_connection);
}

bool XWindowManager::Connected() const
{
    return xcb_connection_has_error(m_connection) == 0;
}

bool XWindowManager::Runs() const
{
    // A window manager that follows the desktop conventions sets this property on the root window.
    return !WindowsIn(m_root, "_NET_SUPPORTING_WM_CHECK").isEmpty();
}

QList<WId> XWindowManager::Stacking() const
{
    return WindowsIn(m_root, "_NET_CLIENT_LIST_STACKING");
}

WId XWindowManager::ActiveWindow() const
{
    const QList<WId> active = WindowsIn(m_root, "_NET_ACTIVE_WINDOW");
    // 0 is no valid window, so it can stand for "none active".
    return active.isEmpty() ? 0 : active.first();
}

int XWindowManager::CaptionSpace(WId window) const
{
    // The client sits in the frame; the title bar is the frame's child with
    // the most parts (icon, caption, buttons), the caption its widest part
    // of at least half its height (the rest are square buttons and thin edges).
    const auto tree = Own(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, static_cast<xcb_window_t>(window)), nullptr));
    // A parent that is the root means that no frame was put around the window, so there is no
    // caption to measure.
    if (!tree || tree->parent == tree->root) {
        return 0;
    }
    WId titleBar = 0;
    int titleHeight = 0;
    qsizetype mostParts = 0;
    for (const Geometry& part : Children(m_connection, tree->parent)) {
        const qsizetype parts = Children(m_connection, part.id).size();
        if (part.viewable && parts > mostParts) {
            mostParts = parts;
            titleBar = part.id;
            titleHeight = part.height;
        }
    }
    int widest = 0;
    // If no visible part of the frame has children, titleBar is still 0, the query for it fails
    // and the result is 0.
    for (const Geometry& part : Children(m_connection, titleBar)) {
        // Doubling avoids rounding: in a title bar 25 high, a part 13 high counts (26) and one 12
        // high does not (24).
        if (part.viewable && 2 * part.height >= titleHeight && part.width > widest) {
            widest = part.width;
        }
    }
    return widest;
}

QList<WId> XWindowManager::WindowsIn(WId window, const char* property) const
{
    QList<WId> windows;
    const auto atom = Own(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 1, static_cast<uint16_t>(std::strlen(property)), property),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return windows;
    }
    const auto reply = Own(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, static_cast<xcb_window_t>(window), atom->atom, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    // A property that is not set comes back with format 0, and ids are stored as 32-bit values.
    if (!reply || reply->format != 32) {
        return windows;
    }
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes hold three ids.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
        windows.append(ids[i]);
    }
    return windows;
}

} // namespace rubricon::test
