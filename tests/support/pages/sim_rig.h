#pragma once
// The real DLMS client on the meter simulator through an in-process byte relay: pages attached to it are wired as
// the main window wires them, with queued requests.
//
//   SimRig rig(config);                        // metersim::MeterSimConfig
//   MyPage page;
//   rig.attach(&page, my_page_slots());
//   QVERIFY(rig.associate());
//   rig.sim->clearRequests();
//   QVERIFY(run_until(&page, &MyPage::signal_end_of_read, [&] { page.start_requests(); }, 1, 10000));

#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_simulator.h"
#include "support/pages/page_rig.h"

#include <QByteArray>
#include <QList>

#include <memory>

class SimRig
{
public:
    explicit SimRig(const metersim::MeterSimConfig &config = metersim::MeterSimConfig());

    template <class Page> void attach(Page *page, const PageSlots<Page> &wiring)
    {
        wire_page(&ctrl, page, wiring, Qt::QueuedConnection);
    }

    // Associates as the meter's configurator client (32, password "12345678").
    bool associate();
    // Vendor (Tervo5) commands the simulator received, oldest first.
    QList<QByteArray> vendor_commands() const;

    static cosem::Bytes bytes(const QByteArray &b);
    static QByteArray qbytes(const cosem::Bytes &b);

    std::unique_ptr<metersim::MeterSimulator> sim;
    GuruxController ctrl;
};
