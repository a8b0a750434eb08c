/*
 * Passes each frame the client emits straight to the in-memory simulator and returns the reply
 * through the event loop, so an exchange advances only while that loop runs.
 */
#include "support/pages/sim_rig.h"

#include <QMetaObject>
#include <QSignalSpy>

SimRig::SimRig(const metersim::MeterSimConfig &config) : sim(std::make_unique<metersim::MeterSimulator>(config))
{
    // The DLMS client registers the types its signals carry when it is made (before this body).
    QObject::connect(&ctrl, &GuruxController::signal_HDLC_to_device, &ctrl, [this](const QByteArray &frame) {
        const cosem::Bytes answer = sim->receive(bytes(frame));
        if (answer.empty())
            return;
        const QByteArray out = qbytes(answer);
        // Queued, so the client never gets a reply inside the emit that sent its frame; the lambda
        // holds its own copy of the bytes.
        QMetaObject::invokeMethod(
            &ctrl, [this, out] { ctrl.data_from_meter_ready(out); }, Qt::QueuedConnection);
    });
}

bool SimRig::associate()
{
    QSignalSpy states(&ctrl, &GuruxController::state_changed);
    ctrl.set_physical_address(int(sim->config().physicalAddress));
    ctrl.slot_connect(32, QByteArray("12345678"));
    // The wait ends at the first state change during it, and any state but connected gives false.
    return states.wait(30000) && ctrl.state() == DLMS_STATE_CONNECTED;
}

QList<QByteArray> SimRig::vendor_commands() const
{
    QList<QByteArray> out;
    for (const auto &r : sim->requests())
        if (r.kind == metersim::RequestKind::Vendor)
            out.append(qbytes(r.command));
    return out;
}

cosem::Bytes SimRig::bytes(const QByteArray &b)
{
    return cosem::Bytes(b.begin(), b.end());
}

QByteArray SimRig::qbytes(const cosem::Bytes &b)
{
    // Copies the bytes, so the result outlives `b`.
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}
