/*
 * Reads and writes the call list's settings in the "chiamate" group of one ini file. Loading and
 * saving spell out the same keys separately, so a key changed in one must change in the other.
 * Loading replaces values it cannot use, so a file edited by hand still gives a port and a day
 * count within range.
 */
#include "ui/call_settings.h"

#include <QSettings>

#include <algorithm>

namespace rubricon::ui {

namespace {

// The most days a call may be kept: ten years.
constexpr int kLongestDaysKept = 3650;

} // namespace

// Made at the first call and shared by all callers from then on.
QSettings& ProgramSettings()
{
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("rubricon"),
                              QStringLiteral("rubricon"));
    return settings;
}

CallSettings LoadCallSettings(QSettings& settings)
{
    CallSettings values;
    settings.beginGroup(QStringLiteral("chiamate"));
    values.monitorHost = settings.value(QStringLiteral("host")).toString().toStdString();
    const int port = settings.value(QStringLiteral("porta"), values.monitorPort).toInt();
    // A port of 0, 70000 or plain text, which toInt reads as 0, falls back to the default 1012.
    values.monitorPort = port > 0 && port <= 65535 ? port : values.monitorPort;
    values.following = settings.value(QStringLiteral("attivo"), false).toBool();
    // A missing or unknown value means the card.
    values.ringShows = settings.value(QStringLiteral("squillo")).toString() == QStringLiteral("notifica")
                           ? RingShows::notification
                           : RingShows::card;
    values.openListOnRing = settings.value(QStringLiteral("apri_elenco"), false).toBool();
    // 0 becomes 1 and 5000 becomes 3650.
    values.daysKept =
        std::clamp(settings.value(QStringLiteral("giorni"), values.daysKept).toInt(), 1, kLongestDaysKept);
    settings.endGroup();
    return values;
}

void SaveCallSettings(QSettings& settings, const CallSettings& values)
{
    settings.beginGroup(QStringLiteral("chiamate"));
    settings.setValue(QStringLiteral("host"), QString::fromStdString(values.monitorHost));
    settings.setValue(QStringLiteral("porta"), values.monitorPort);
    settings.setValue(QStringLiteral("attivo"), values.following);
    settings.setValue(QStringLiteral("squillo"), values.ringShows == RingShows::notification
                                                     ? QStringLiteral("notifica")
                                                     : QStringLiteral("scheda"));
    settings.setValue(QStringLiteral("apri_elenco"), values.openListOnRing);
    settings.setValue(QStringLiteral("giorni"), values.daysKept);
    settings.endGroup();
    settings.sync();
}

} // namespace rubricon::ui
