/*
 * Sends one notification over the session bus and waits for the reply, so that a refusal can be
 * reported. ShowNotification opens a connection, makes the call and turns a failure into text
 * through Why. The connection and the reply are held by smart pointers, which release them on
 * every return.
 */
#include "lookup/desktop_notifier.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

namespace rubricon::lookup {

namespace {

// Flushes what is still queued before closing and dropping the reference.
struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// Prefers the message set in error; without one it uses the result, a negative errno, hence the
// sign change.
std::string Why(const char* step, int result, const sd_bus_error& error)
{
    return std::string(step) + ": " + (error.message ? error.message : std::strerror(-result));
}

} // namespace

std::optional<std::string> ShowNotification(const std::string& title, const std::string& body)
{
    // A bus of its own per notification: the desktop session may have restarted since the last call.
    sd_bus* opened = nullptr;
    const int open = sd_bus_open_user(&opened);
    if (open < 0)
        return "bus di sessione non raggiungibile: " + std::string(std::strerror(-open));
    const std::unique_ptr<sd_bus, BusCloser> bus(opened);

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* replied = nullptr;
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's own).
    const int result = sd_bus_call_method(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", "Notify", &error, &replied,
                                          "susssasa{sv}i", "rubricon-lookup", 0u, "call-start", title.c_str(),
                                          body.c_str(), 0, 0, -1);
    // Stays null when no reply came, and the deleter is then not called. Declared after bus, it is
    // released before the connection.
    const std::unique_ptr<sd_bus_message, MessageUnref> reply(replied);
    std::optional<std::string> why;
    if (result < 0)
        why = Why("notifica non mostrata", result, error);
    // Only after Why has copied the message, which this frees.
    sd_bus_error_free(&error);
    return why;
}

} // namespace rubricon::lookup
