#pragma once
// A page on a DLMS client, wired as the main window wires it: answers, errors, empty vendor answers and set/method
// acknowledgements through queued connections, missing answers directly, into the page's slots; the page's
// requests into the client. The client is a ScriptedDlmsClient (PageRig) or the real GuruxController (SimRig).
//
//   PageSlots<MyPage> wiring;
//   wiring.answer = &MyPage::data_from_meter_recieved;
//   wiring.error = &MyPage::request_error_occured;
//   wiring.missing = &MyPage::no_answer_from_meter;
//   wiring.empty_vendor = &MyPage::slot_empty_arr;
//   PageRig<MyPage> rig(wiring);
//   rig.dlms.script(meter_serial_number, ScriptedDlmsClient::octets("1001"));
//   QVERIFY(run_until(&rig.page, &MyPage::signal_end_of_read, [&] { rig.page.start_requests(); }));
//   QCOMPARE(rig.dlms.request_names(), request_names({meter_serial_number}));

#include "dlms/dlms_error_code.h"
#include "support/pages/scripted_dlms_client.h"

#include <QEventLoop>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <string>

// The ends of an exchange that a page must give the tabs back after, one row each in a column "end": the last
// answer, an error, missing answers, the answer time, a stop and a lost link.
inline void add_exchange_end_rows()
{
    QTest::addColumn<QString>("end");
    for (const char *end : {"answer", "error", "missing answers", "answer time", "stop", "lost link"})
        QTest::newRow(end) << QString(end);
}

template <class Page> struct PageSlots
{
    void (Page::*answer)(const QVariant &) = nullptr;
    void (Page::*error)(const std::string &, DLMS_ERROR_CODE, const std::string &) = nullptr;
    void (Page::*missing)() = nullptr;
    void (Page::*empty_vendor)() = nullptr;
    void (Page::*set_done)(bool) = nullptr;
    void (Page::*method_done)(bool) = nullptr;
    // The main window queues request errors to most pages; the instantaneous-value pages get them directly.
    Qt::ConnectionType error_connection = Qt::QueuedConnection;
};

// The wiring of a page that takes its answers, errors, missing answers and empty vendor answers in the slots most
// meter pages name alike.
template <class Page> PageSlots<Page> common_page_slots()
{
    PageSlots<Page> w;
    w.answer = &Page::data_from_meter_recieved;
    w.error = &Page::request_error_occured;
    w.missing = &Page::no_answer_from_meter;
    w.empty_vendor = &Page::slot_log_event_empty_arr;
    return w;
}

// Connects a page to a DLMS client (anything with the DLMS client's signal and slot names) with the connection kinds
// of MainWindow::wire_dlms_client: a page never sees an acknowledgement or an error inside the call that sent its
// request, and a late one arrives after whatever the page did meanwhile. `requests` is the kind of the
// page-to-client connections: the main window queues them to the real client.
template <class Client, class Page>
void wire_page(Client *dlms, Page *page, const PageSlots<Page> &wiring,
               Qt::ConnectionType requests = Qt::AutoConnection)
{
    if (wiring.answer)
        QObject::connect(dlms, &Client::signal_data_from_device, page, wiring.answer, Qt::QueuedConnection);
    if (wiring.error)
        QObject::connect(dlms, &Client::error_request, page, wiring.error, wiring.error_connection);
    if (wiring.missing)
        QObject::connect(dlms, &Client::no_answer_from_meter, page, wiring.missing);
    if (wiring.empty_vendor)
        QObject::connect(dlms, &Client::signal_tervo5_from_device_empty_arr, page, wiring.empty_vendor,
                         Qt::QueuedConnection);
    if (wiring.set_done)
        QObject::connect(dlms, &Client::set_request_done, page, wiring.set_done, Qt::QueuedConnection);
    if (wiring.method_done)
        QObject::connect(dlms, &Client::method_request_done, page, wiring.method_done, Qt::QueuedConnection);
    QObject::connect(page, &Page::signal_write_data_via_PDU, dlms, &Client::request_object, requests);
    QObject::connect(page, &Page::signal_write_data_via_tervo5, dlms, &Client::slot_tervo5_to_device, requests);
}

// The page on a scripted DLMS client.
template <class Page> struct PageRig
{
    explicit PageRig(const PageSlots<Page> &wiring) { wire_page(&dlms, &page, wiring); }

    // Lets the page's exchange run to its end, releasing every held answer as it comes (pages with `transmitt`).
    bool run_to_end()
    {
        return QTest::qWaitFor(
            [this] {
                if (dlms.held_count() > 0)
                    dlms.release_held();
                return !page.transmitt() && dlms.held_count() == 0;
            },
            5000);
    }

    ScriptedDlmsClient dlms;
    Page page;
};

// Runs `start`, then an event loop of its own until `sender` has emitted `end` `ends` times; false after the guard
// time. The scripted answers come back without the polling pauses of qWaitFor.
template <class Sender, class Signal>
bool run_until(Sender *sender, Signal end, const std::function<void()> &start, int ends = 1, int guard_ms = 5000)
{
    QSignalSpy spy(sender, end);
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, end, &loop, [&]() {
        if (spy.count() >= ends) // the spy, connected first, has counted it
            loop.quit();
    });
    guard.start(guard_ms);
    start();
    if (spy.count() < ends)
        loop.exec();
    return spy.count() >= ends;
}
