#pragma once
// The settings tab on the real DLMS client against the meter simulator, with the maker's settings, control,
// plug-in module and NB-Fi radio commands behind it, wired as the main window wires it.
//
//   SettingsTabSimRig rig;
//   rig.modules.kind = 8;               // the meter's values, before the connection
//   QVERIFY(rig.associate());
//   QVERIFY(rig.exchange([&] { button->click(); }));

#include "meter_sim/control_objects.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/settings_objects.h"
#include "settings/settings_tab_slots.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/sim_rig.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

struct SettingsTabSimRig
{
    static constexpr int wait_ms = 60000;

    SettingsTabSimRig()
    {
        settings.install(*kit.sim);
        control.install(*kit.sim);
        modules.install(*kit.sim);
        kit.attach(&tab, tab_slots());
        QObject::connect(&tab, &widget_meter_settings::signal_stop_keep_alive, &kit.ctrl,
                         &GuruxController::stop_keep_alive, Qt::QueuedConnection);
    }

    // Tells the tab of a meter associated as `client`, of phases and build `build` and communication firmware
    // `version`, reached over TCP; the tab reads nothing yet.
    bool connect(unsigned client)
    {
        if (!kit.associate())
            return false;
        tab.set_connection_type(TCP);
        tab.set_client_addr(client);
        tab.set_meter_detected(true);
        tab.type_phase_meter_determined(build.meter_type);
        tab.set_phase_and_build_type_meter(build);
        tab.set_version_communication_soft(version);
        return true;
    }

    // Associates as client 48 with the service code (which opens the radio's writes) and waits for the end of the
    // tab's first exchange; the simulator's record of requests starts afresh after it.
    bool associate()
    {
        if (!connect(48))
            return false;
        tab.set_using_service_password(true);
        if (!exchange([this] {
                tab.slot_show_widget_pulse();
                tab.slot_start_requesting_meter_settings();
            }))
            return false;
        kit.sim->clearRequests();
        return true;
    }

    // Runs an exchange and waits for its end (the tabs given back, nothing in flight).
    bool exchange(const std::function<void()> &start)
    {
        const int before = locks.count();
        start();
        return QTest::qWaitFor(
            [&] { return locks.count() > before && !locks.last().at(0).toBool() && !tab.transmitt(); }, wait_ms);
    }

    Version_Communication_Soft version{7, 8};
    Meter_Phase_Build_Types build{METER_TYPE_3PH, BUILD_TYPE_2};
    SimRig kit;
    metersim::SettingsCommands settings;
    metersim::ControlObjects control;
    metersim::ModuleCommands modules;
    widget_meter_settings tab;
    QSignalSpy locks{&tab, &widget_meter_settings::signal_disable_tab_kn};
};
