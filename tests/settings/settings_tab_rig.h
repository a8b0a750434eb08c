#pragma once
// The settings tab on the scripted DLMS client, wired as the main window wires it to the real one: a meter as the
// reader reports it, the end of an exchange, the page choice, and what was sent.

#include "core/message_boxes.h"
#include "settings/widget_meter_settings.h"
#include "settings_tab_slots.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

namespace settings_tab_rig {

using S = ScriptedDlmsClient;

// The types the tab's signals carry, and message boxes that answer by themselves.
inline void init_test_case()
{
    qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
    qRegisterMetaType<Request_Types>("Request_Types");
    qRegisterMetaType<DLMS_ERROR_CODE>("DLMS_ERROR_CODE");
    qRegisterMetaType<std::string>("std::string");
    MessageBoxes::set_automatic(true);
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The tab on the scripted client, wired as the main window wires it to the DLMS client.
struct Rig
{
    PageRig<widget_meter_settings> kit{tab_slots()};
    widget_meter_settings &tab = kit.page;
    S &dlms = kit.dlms;
    bool started = false;
    QSignalSpy progress{&tab, &widget_meter_settings::signal_progress_bar_value_changed};
    QSignalSpy locks{&tab, &widget_meter_settings::signal_disable_tab_kn};

    Rig()
    {
        MessageBoxes::clear();
        progress.clear();
        locks.clear();
    }

    // The DLMS sets and methods sent, oldest first.
    QList<S::Request> writes() const
    {
        QList<S::Request> out;
        for (const S::Request &r : dlms.requests)
            if (!r.vendor && r.type != REQUEST_READ)
                out << r;
        return out;
    }

    // A meter as the reader reports it, with client address 48 and the service flag as given.
    void meter(Version_Communication_Soft version, Meter_type type = METER_TYPE_3PH,
               Build_Type_Meter build = BUILD_TYPE_2, bool detected = true)
    {
        tab.set_connection_type(TCP);
        tab.set_client_addr(48);
        tab.set_meter_detected(detected);
        tab.type_phase_meter_determined(type);
        tab.set_phase_and_build_type_meter(Meter_Phase_Build_Types{type, build});
        tab.set_version_communication_soft(version);
        if (detected && !started) {
            // The tab is started once on the connection; its first answer ends the wait for the meter.
            started = true;
            dlms.script(request_tervo5, S::vendor(QByteArray::fromHex("EF17000064006400")));
            tab.slot_show_widget_pulse();
            tab.slot_start_requesting_meter_settings();
            QVERIFY(wait_end());
            dlms.requests.clear();
            progress.clear();
            locks.clear();
            MessageBoxes::clear();
        }
    }

    // Waits for the end of the exchange (the tabs given back).
    bool wait_end(int ends = 1, int timeout_ms = 5000)
    {
        return QTest::qWaitFor(
            [&]() {
                int n = 0;
                for (const auto &l : locks)
                    n += l.at(0).toBool() ? 0 : 1;
                return n >= ends;
            },
            timeout_ms);
    }

    QStringList titles() const
    {
        QStringList out;
        for (int i = 0; i < tab.page_list()->count(); ++i)
            out << tab.page_list()->item(i)->text();
        return out;
    }

    void choose(SettingsType type)
    {
        const auto items = tab.page_list()->findItems(umapSettingsNames().at(type), Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        tab.page_list()->setCurrentItem(items.first());
    }

    QList<int> progress_values() const
    {
        QList<int> out;
        for (const auto &p : progress)
            out << p.at(0).toInt();
        return out;
    }

    QList<QByteArray> vendor_commands() const
    {
        QList<QByteArray> out;
        for (const auto &r : dlms.requests)
            if (r.vendor)
                out << r.command;
        return out;
    }
};

} // namespace settings_tab_rig
