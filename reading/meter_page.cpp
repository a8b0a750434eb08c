/*
 * Connects a page's request walker to the page's signals, so that the walker needs no knowledge of
 * the window around it. The walker calls a hook, the hook emits a signal, and an entry is sent by
 * one of two signals depending on whether it is a vendor entry.
 */
#include "reading/meter_page.h"

#include "core/message_boxes.h"

QString MeterPage::stopped_text(int read, int wanted)
{
    // A total of zero or less means unknown, and only the number read is shown.
    if (wanted <= 0)
        return tr("Чтение остановлено: считано записей: %1").arg(read);
    // "из 1 записи", "из 21 записи", "из 2000 записей"
    const bool one = wanted % 10 == 1 && wanted % 100 != 11;
    return (one ? tr("Чтение остановлено: считано %1 из %2 записи")
                : tr("Чтение остановлено: считано %1 из %2 записей"))
        .arg(read)
        .arg(wanted);
}

MeterPage::MeterPage(QWidget *parent) : QWidget(parent)
{
    // Registration by name lets these types travel as arguments of queued signals.
    qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
    qRegisterMetaType<Request_Types>("Request_Types");
}

void MeterPage::send_entry(const RequestQueue::Entry &entry, Info_Requesting_Data vendor_id)
{
    if (entry.is_vendor())
        emit signal_write_data_via_tervo5(vendor_id, entry.value);
    else
        emit signal_write_data_via_PDU(entry.id, entry.request_type(), entry.value, entry.method);
}

void MeterPage::abandoned_request_ended()
{
    // The walker is null until use_walker() has been called.
    if (walker_)
        walker_->abandoned_request_ended();
}

void MeterPage::use_walker(RequestWalker &walker, int tab, Info_Requesting_Data vendor_id)
{
    // Only the address is kept and the hooks capture this page, so the walker must live as long as
    // the page may use it.
    walker_ = &walker;
    walker.hooks.abandon = [this] { emit signal_abandon_request(); };
    walker.hooks.send = [this, vendor_id](const RequestQueue::Entry &entry) {
        send_entry(entry, vendor_id);
        return true;
    };
    walker.hooks.progress = [this](int value) { emit signal_progress_bar_value_changed(value); };
    walker.hooks.unlock = [this, tab] { emit signal_disable_tab_kn(false, tab); };
    walker.hooks.reconnect = [this] { emit signal_reconnect(true); };
    walker.hooks.give_up = [this, tab] {
        emit signal_timer_disconnect_start(100);
        emit signal_disable_tab_kn(false, tab);
    };
    walker.hooks.failed = [this](const QString &text) {
        MessageBoxes::critical(this, RequestWalker::Failure::title(), text);
    };
}
