#pragma once
// Base of the meter pages: the outputs they all have, under the names the main window connects, and the usual
// wiring of a page's request walker to them.
//
//   class widget_x : public MeterPage {
//   public:
//       explicit widget_x(QWidget *parent = nullptr) : MeterPage(parent) { use_walker(walker, my_tab); ... }
//       bool transmitt() const { return walker.in_flight(); }
//   private:
//       RequestWalker walker;   // the page adds its decode hook and its queues
//   };

#include "core/common_types.h"
#include "dlms/info_requesting_data.h"
#include "reading/request_walker.h"

#include <QVariant>
#include <QWidget>

class MeterPage : public QWidget
{
    Q_OBJECT
public:
    explicit MeterPage(QWidget *parent = nullptr);

    // Emits one entry: DLMS entries by signal_write_data_via_PDU, vendor entries by signal_write_data_via_tervo5
    // under `vendor_id` with the entry's value as the command bytes.
    void send_entry(const RequestQueue::Entry &entry, Info_Requesting_Data vendor_id = request_tervo5);
    // Sets the walker's send, progress, unlock, reconnect and give-up hooks to the page's outputs: entries leave by
    // send_entry, progress goes to signal_progress_bar_value_changed, the end of a walk unlocks the meter tabs
    // (signal_disable_tab_kn(false, tab)), a missing answer asks for a reconnect, and giving up asks for a
    // disconnect after 100 ms, then unlocks the tabs, and a walk that ends with an error (a request unanswered for the
    // whole answer time among them) shows it in a critical box. The page adds its decode hook and may replace any of
    // these.
    // A request the walker gives up is reported by signal_abandon_request, and the DLMS client's word that it
    // dropped that answer (abandoned_request_ended) reaches the walker.
    void use_walker(RequestWalker &walker, int tab, Info_Requesting_Data vendor_id = request_tervo5);

public slots:
    // The DLMS client dropped the answer to a request a page abandoned.
    virtual void abandoned_request_ended();

signals:
    void signal_write_data_via_PDU(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method);
    void signal_write_data_via_tervo5(Info_Requesting_Data id, const QVariant &command);
    void signal_stop_keep_alive();
    void signal_progress_bar_value_changed(int);
    void signal_disable_tab_kn(bool lock, int tab);
    void signal_reconnect(bool);
    void signal_timer_disconnect_start(int ms);
    // The request on the wire is given up: the DLMS client drops its answer (connect directly, so that the client
    // knows before any answer still queued is handled).
    void signal_abandon_request();
    // A line for the main window's status after the page gave the tabs back, such as how far a stopped read came
    // (connect queued, after signal_disable_tab_kn, which sets "Готов").
    void signal_status_text(const QString &text);

protected:
    // "Чтение остановлено: считано 344 из 2000 записей"; without the number wanted when it is not known (0).
    static QString stopped_text(int read, int wanted);

private:
    RequestWalker *walker_ = nullptr;
};
