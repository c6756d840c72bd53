#include "lookup/caller_id/desktop_notifier.h"

#include "lookup/output/system_text.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace rubricon::lookup {

namespace {

constexpr const char* kNoBus = "bus di sessione non raggiungibile: ";

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// Why Notify failed, in the user's language where the system's words allow it.
std::string Why(int result, const sd_bus_error& error)
{
    // No error from the bus itself: the bus was never reached.
    if (!sd_bus_error_is_set(&error)) {
        return std::string(kNoBus) + ErrnoText(-result);
    }
    if (sd_bus_error_has_names(&error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
        return "nessun servizio di notifiche sul bus di sessione";
    }
    // The bus words its own errors in English only: an Italian reader gets the system's words for the same errno.
    if (error.message != nullptr && !(UserReadsItalian() && sd_bus_error_get_errno(&error) != 0)) {
        return std::string("notifica non mostrata: ") + error.message;
    }
    return "notifica non mostrata: " + ErrnoText(-result);
}

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kObject = "/org/freedesktop/Notifications";

// Whether the service reads the body as markup. When it cannot say, the body
// is escaped all the same: a stray "&amp;" is better than a town's "<" read as a tag.
bool ReadsBodyMarkup(sd_bus* bus)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* replied = nullptr;
    const int result = sd_bus_call_method(bus, kService, kObject, kService, "GetCapabilities", &error, &replied, "");
    sd_bus_error_free(&error);
    const std::unique_ptr<sd_bus_message, MessageUnref> reply(replied);
    char** capabilities = nullptr;
    if (result < 0 || sd_bus_message_read_strv(reply.get(), &capabilities) < 0) {
        return true;
    }
    bool markup = false;
    for (char** capability = capabilities; capability != nullptr && *capability != nullptr; ++capability) {
        markup = markup || std::strcmp(*capability, "body-markup") == 0;
        std::free(*capability);
    }
    std::free(capabilities);
    return markup;
}

std::string EscapeMarkup(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::optional<std::string> ShowNotification(const std::string& title, const std::string& body)
{
    // A bus of its own per notification: the desktop session may have restarted since the last call.
    sd_bus* opened = nullptr;
    const int open = sd_bus_open_user(&opened);
    if (open < 0) {
        return kNoBus + ErrnoText(-open);
    }
    const std::unique_ptr<sd_bus, BusCloser> bus(opened);

    // The names and towns come from the directory: never markup of ours.
    const std::string shownBody = ReadsBodyMarkup(bus.get()) ? EscapeMarkup(body) : body;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* replied = nullptr;
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's own).
    const int result =
        sd_bus_call_method(bus.get(), kService, kObject, kService, "Notify", &error, &replied, "susssasa{sv}i",
                           "rubricon-lookup", 0u, "call-start", title.c_str(), shownBody.c_str(), 0, 0, -1);
    const std::unique_ptr<sd_bus_message, MessageUnref> reply(replied);
    std::optional<std::string> why;
    if (result < 0) {
        why = Why(result, error);
    }
    sd_bus_error_free(&error);
    return why;
}

} // namespace rubricon::lookup
