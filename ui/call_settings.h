#pragma once

#include "engine/calls/call_store.h"

#include <string>

class QSettings;

namespace rubricon::ui {

// What a ring brings up, when the call list follows a monitor.
enum class RingShows { card, notification };

// The call list's settings, kept with the program's others.
struct CallSettings {
    // The router's call monitor; nothing is followed while the host is empty or following is off.
    std::string monitorHost;
    int monitorPort = 1012;
    bool following = false;
    RingShows ringShows = RingShows::card;
    bool openListOnRing = false;
    int daysKept = kDefaultDaysKept;
};

// The program's settings file, $XDG_CONFIG_HOME/rubricon/rubricon.ini.
QSettings& ProgramSettings();

CallSettings LoadCallSettings(QSettings& settings);
void SaveCallSettings(QSettings& settings, const CallSettings& values);

} // namespace rubricon::ui
