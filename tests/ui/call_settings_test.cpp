/*
 * Follows call settings through an INI file and through the settings dialog, and checks that they
 * come back unchanged. Describe flattens a CallSettings into one line, so a single comparison
 * covers all six fields and a failure shows both sides. Each test function names its own INI file,
 * which keeps the hand-edited values of one away from the others.
 */
#include "ui/call_settings.h"
#include "ui/call_settings_dialog.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

using namespace rubricon::test;
using rubricon::ui::CallSettings;
using rubricon::ui::RingShows;

// QTest keeps data columns as meta-types, which addColumn and QFETCH rely on for CallSettings. The
// macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(rubricon::ui::CallSettings)

namespace {

// Booleans print as 0 or 1. An empty host, port 1012, not following, the card, list not opened and
// 90 days give ":1012 0 scheda 0 90".
QString Describe(const CallSettings& values)
{
    return QStringLiteral("%1:%2 %3 %4 %5 %6")
        .arg(QString::fromStdString(values.monitorHost))
        .arg(values.monitorPort)
        .arg(values.following)
        .arg(values.ringShows == RingShows::notification ? "notifica" : "scheda")
        .arg(values.openListOnRing)
        .arg(values.daysKept);
}

} // namespace

class CallSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void Defaults()
    {
        // Nothing is written to this file before loading, so every value in the expected line is a
        // default.
        QSettings empty(m_scope.TempFile(QStringLiteral("vuoto.ini")), QSettings::IniFormat);
        QCOMPARE(Describe(rubricon::ui::LoadCallSettings(empty)), QStringLiteral(":1012 0 scheda 0 90"));
    }

    void KeptAndShownAsSaved_data()
    {
        QTest::addColumn<CallSettings>("values");
        QTest::newRow("a router followed, notifications")
            << CallSettings {"fritz.box", 1013, true, RingShows::notification, true, 30};
        QTest::newRow("an IPv6 router, the card")
            << CallSettings {"fe80::1", 1012, false, RingShows::card, false, 3650};
    }

    void KeptAndShownAsSaved()
    {
        QFETCH(CallSettings, values);
        QSettings file(m_scope.TempFile(QStringLiteral("impostazioni.ini")), QSettings::IniFormat);
        rubricon::ui::SaveCallSettings(file, values);
        QCOMPARE(Describe(rubricon::ui::LoadCallSettings(file)), Describe(values));
        // The dialog starts from them and gives them back untouched.
        const rubricon::ui::CallSettingsDialog dialog(values);
        QCOMPARE(Describe(dialog.Values()), Describe(values));
    }

    // A file edited by hand cannot set a port or a number of days that the dialog would refuse.
    void OutOfRangeValuesFallBack()
    {
        QSettings file(m_scope.TempFile(QStringLiteral("a-mano.ini")), QSettings::IniFormat);
        file.setValue(QStringLiteral("chiamate/porta"), 70000);
        file.setValue(QStringLiteral("chiamate/giorni"), 0);
        file.setValue(QStringLiteral("chiamate/squillo"), QStringLiteral("sirena"));
        // The three bad values end differently: port 70000, above 65535, goes back to the default
        // 1012, the unknown word becomes the card, but 0 days is raised to 1 and not reset to 90.
        QCOMPARE(Describe(rubricon::ui::LoadCallSettings(file)), QStringLiteral(":1012 0 scheda 0 1"));
    }

    void TheDialogReadsWhatTheUserChose()
    {
        rubricon::ui::CallSettingsDialog dialog(CallSettings {});
        qobject_cast<QCheckBox*>(Child(&dialog, "following"))->setChecked(true);
        qobject_cast<QLineEdit*>(Child(&dialog, "monitorHost"))->setText(QStringLiteral("  192.168.178.1 "));
        qobject_cast<QSpinBox*>(Child(&dialog, "monitorPort"))->setValue(1013);
        qobject_cast<QComboBox*>(Child(&dialog, "ringShows"))->setCurrentIndex(1);
        qobject_cast<QSpinBox*>(Child(&dialog, "daysKept"))->setValue(7);
        // The spaces typed around the host are gone, and index 1 of the combo box reads back as
        // the notification. The list-opening choice was not touched, hence its 0.
        QCOMPARE(Describe(dialog.Values()), QStringLiteral("192.168.178.1:1013 1 notifica 0 7"));
    }

private:
    WindowTestScope m_scope;
};

QTEST_MAIN(CallSettingsTest)
#include "call_settings_test.moc"
