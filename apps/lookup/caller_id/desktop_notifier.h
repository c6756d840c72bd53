#pragma once

#include <optional>
#include <string>

namespace rubricon::lookup {

// Shows a desktop notification through org.freedesktop.Notifications on
// the session bus (DBUS_SESSION_BUS_ADDRESS). Title and body are UTF-8.
// Returns why it could not, in Italian, or nothing once it is shown.
std::optional<std::string> ShowNotification(const std::string& title, const std::string& body);

} // namespace rubricon::lookup
