#pragma once
// The firmware page wired straight to the firmware side of a simulated device: every command the page emits is
// answered by a FirmwareResponder on the next turn of the event loop, as the DLMS client, the bootloader link or
// the cloud link would deliver it.

#include "core/message_boxes.h"
#include "dlms/uspd_helper.h"
#include "firmware/widget_update_fw.h"
#include "meter_sim/firmware_objects.h"

#include <QFile>
#include <QList>
#include <QMetaObject>
#include <QTemporaryDir>

#include <functional>
#include <optional>

inline QByteArray qbytes(const metersim::Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

inline metersim::Bytes sbytes(const QByteArray &b)
{
    return metersim::Bytes(b.begin(), b.end());
}

struct FirmwareRig
{
    explicit FirmwareRig(DeviceTypes type = DEVICE_METER) : page(type)
    {
        MessageBoxes::set_automatic(true);
        MessageBoxes::clear();
        QObject::connect(&page, &widget_update_fw::signal_write_data_via_tervo5, &page,
                         [this](Info_Requesting_Data, const QVariant &v) { deliver(v.toByteArray(), Route::Vendor); });
        QObject::connect(&page, &widget_update_fw::signal_write_data_to_tervo5_pseudo_hdlc, &page,
                         [this](const QByteArray &b) {
                             deliver(b, page.get_device_type() == DEVICE_NBFI_MODULE ? Route::Nbfi : Route::Pseudo);
                         });
        QObject::connect(&page, &widget_update_fw::signal_disconnect, &page, [this] { ++disconnects; });
        QObject::connect(&page, &widget_update_fw::signal_reconnect, &page, [this](bool) { ++reconnects; });
        QObject::connect(&page, &widget_update_fw::signal_timer_disconnect_start, &page,
                         [this](int ms) { disconnect_timer_ms = ms; });
        QObject::connect(&page, &widget_update_fw::signal_disable_tab_kn, &page,
                         [this](bool lock, int) { tabs_locked = lock; });
    }

    enum class Route
    {
        Vendor,
        Pseudo,
        Nbfi
    };

    void deliver(const QByteArray &command, Route route)
    {
        sent << command;
        const bool ordered = route != Route::Nbfi;
        if (ordered && due > given_up_due)
            ++overlaps;
        if (drop_answers > 0) {
            --drop_answers;
            return;
        }
        if (ordered)
            ++due;
        // The meter refuses the set of the vendor object: the DLMS client reports the request error.
        if (route == Route::Vendor) {
            if (const std::optional<uint8_t> code = device.takeDlmsRefusal(sbytes(command))) {
                post([this, code] {
                    answered();
                    page.request_error_occured("0.0.96.1.254.255", DLMS_ERROR_CODE(*code), "refused");
                });
                return;
            }
        }
        using Channel = metersim::FirmwareResponder::Channel;
        const Channel channel = route == Route::Vendor   ? Channel::Vendor
                                : route == Route::Pseudo ? Channel::PseudoHdlc
                                                         : Channel::NbfiModule;
        const std::optional<metersim::Bytes> a = device.answer(channel, sbytes(command));
        const QByteArray answer = a ? qbytes(*a) : QByteArray();
        const bool hold = hold_answer && hold_answer(command);
        if (hold)
            hold_answer = nullptr;
        auto delivery = [this, answer, route, command] {
            if (route != Route::Nbfi)
                answered();
            if (route == Route::Nbfi) {
                if (!answer.isEmpty())
                    page.data_from_meter_recieved_byte_array(answer);
                page.packet_delivered_to_device_via_nbfi(1234, command, QStringLiteral("tag"));
            } else if (answer.isEmpty() && route == Route::Vendor) {
                page.slot_read_empty_data_tervo5();
            } else {
                page.data_from_meter_recieved(QVariant(answer.isEmpty() ? QByteArray(1, '\0') : answer));
            }
        };
        // A held answer comes late; on the meter's link the answers after it keep their order and wait behind it,
        // the NB-Fi module's cloud link keeps no order.
        if (hold || (!held.isEmpty() && route != Route::Nbfi))
            held << delivery;
        else
            post(delivery);
    }

    void post(std::function<void()> f) { QMetaObject::invokeMethod(&page, std::move(f), Qt::QueuedConnection); }

    // Delivers the held answer and those waiting behind it.
    void release()
    {
        for (const std::function<void()> &f : held)
            post(f);
        held.clear();
    }

    // The held answer never comes: the link lost it, or the DLMS client dropped it. The answers waiting behind it
    // stay held until release().
    void lose_held()
    {
        if (held.isEmpty())
            return;
        held.removeFirst();
        if (page.get_device_type() != DEVICE_NBFI_MODULE)
            answered();
    }

    // The page gave up every command whose answer is still due on the meter's link ("Стоп"): those answers may come
    // ahead of the next command's.
    void given_up() { given_up_due = due; }

    // An answer on the meter's link came (or is lost): the oldest due, a given-up one first.
    void answered()
    {
        --due;
        if (given_up_due > 0)
            --given_up_due;
    }

    // A firmware file in the test's folder.
    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    // Answers the page's file dialog with path.
    static void choose(const QString &path)
    {
        MessageBoxes::set_file_name_provider([path](const MessageBoxes::FileQuestion &) { return path; });
    }

    QByteArray image(int t) const { return qbytes(device.target(t).image); }

    QTemporaryDir dir;
    metersim::FirmwareResponder device;
    widget_update_fw page;
    QList<QByteArray> sent;
    int drop_answers = 0;
    // The answer to the next command this picks is held back until release().
    std::function<bool(const QByteArray &)> hold_answer;
    QList<std::function<void()>> held;
    // The meter's link carries one command of the page at a time: commands sent while the answer of an earlier one
    // the page had not given up was still due (the page took another answer for its own and went on too early).
    int overlaps = 0;
    // Answers due on the meter's link, and how many of them belong to commands the page gave up.
    int due = 0;
    int given_up_due = 0;
    int disconnects = 0;
    int reconnects = 0;
    int disconnect_timer_ms = -1;
    bool tabs_locked = false;
};

inline QByteArray firmware_image(int size, int seed = 1)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return out;
}
