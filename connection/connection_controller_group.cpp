// Group reading: the meters of a list are connected one after another; meters whose connection ran out the watchdog,
// or whose reading the identity reader gave up, are tried again in up to connect_attempts_number further passes.

#include <QTimer>

#include "connection/connection_controller.h"
#include "connection/connection_log.h"
#include "connection/device_conector_wgt.h"
#include "connection/device_connector.h"

void ConnectionController::read_data()
{
    if (panel->get_connection_type() == NBFIV4_TYPE2_GROUP) {
        const std::vector<unsigned int> numbers = meter_didazadurare.get_meter_numbers();
        set_list_meters(std::vector<uint32_t>(numbers.begin(), numbers.end()));
    }
    btnConnectToDeviceClicked(true);
}

void ConnectionController::set_list_meters(const std::vector<uint32_t> &meters)
{
    // A new list replaces what is left of the old one.
    clear_queue(pending_meters);
    clear_queue(failed_meters);
    current_meter_failed = false;
    retry_passes = 0;
    list_meters = meters;
    emit sgn_meter_numbers_loaded(list_meters);
    for (uint32_t meter : list_meters)
        pending_meters.push(meter);
    if (!pending_meters.empty()) {
        panel->set_meter_number(pending_meters.front());
        emit sgn_current_exchange_meter_number_changed(pending_meters.front());
    }
}

uint32_t ConnectionController::group_meter() const
{
    if (connect_kind != NBFIV4_TYPE2_GROUP || pending_meters.empty())
        return 0;
    return pending_meters.front();
}

bool ConnectionController::connect_to_meter_from_queue()
{
    if (pending_meters.empty())
        return false;
    panel->set_meter_number(pending_meters.front());
    emit sgn_current_exchange_meter_number_changed(pending_meters.front());
    connect_(false);
    return true;
}

void ConnectionController::current_meter_given_up()
{
    if (!pending_meters.empty())
        current_meter_failed = true;
}

void ConnectionController::connect_next_meter()
{
    // Only a group reading walks the list: the end of an ordinary read must not connect the meters of a list that
    // was loaded while another link was chosen.
    if (connect_kind != NBFIV4_TYPE2_GROUP) {
        current_meter_failed = false;
        emit sgn_end_of_read_meters();
        return;
    }
    // One step at a time; nothing of the group moves while a disconnect is under way either.
    if (group_step_running || disconnecting) {
        qCDebug(lcConnection) << "Group reading: a step is under way; this call starts none";
        return;
    }
    group_step_running = true;
    // The meter read (or given up) is let go before the next one is called: its DISC goes out and the step goes
    // on when the meter has answered it or after release_wait_ms, from the event loop.
    if (!pending_meters.empty() && can_release_meter_link()) {
        group_release_pending = true;
        release_pending = true;
        group_release_timer->start(release_wait_ms);
        emit signal_release_link();
        return;
    }
    finish_group_step();
}

void ConnectionController::group_release_ended()
{
    if (!group_release_pending)
        return;
    group_release_pending = false;
    release_pending = false;
    finish_group_step();
}

void ConnectionController::cancel_group_release()
{
    group_release_timer->stop();
    group_release_pending = false;
    release_pending = false;
    group_step_running = false;
}

void ConnectionController::finish_group_step()
{
    if (!pending_meters.empty()) {
        if (current_meter_failed)
            failed_meters.push(pending_meters.front());
        pending_meters.pop();
    }
    current_meter_failed = false;
    if (!connect_to_meter_from_queue())
        process_failed_connect_meters();
    group_step_running = false;
}

void ConnectionController::process_failed_connect_meters()
{
    clear_queue(pending_meters);
    std::swap(pending_meters, failed_meters);
    if (pending_meters.empty()) {
        emit sgn_end_of_read_meters();
        return;
    }
    if (retry_passes < connect_attempts_number) {
        ++retry_passes;
        connect_to_meter_from_queue();
        return;
    }
    qCDebug(lcConnection) << "Exceeded connection attemps. max attemps=" << connect_attempts_number;
    disconnect_timer->stop();
    std::vector<uint32_t> meters;
    while (!pending_meters.empty()) {
        meters.push_back(pending_meters.front());
        pending_meters.pop();
    }
    emit sgn_no_connection_with_meters(meters);
}

void ConnectionController::connecting_to_meter_timeout()
{
    if (connect_kind != NBFIV4_TYPE2_GROUP) {
        disconnect_timer->stop();
        emit sgn_timer_disconnect_timeout();
        return;
    }
    if (pending_meters.empty()) {
        qCDebug(lcConnection) << "connecting_to_meter_timeout. EMPTY QUEUE METER FOR CONNECT!";
        disconnect_timer->stop();
        return;
    }
    // The meter being released has had its verdict; the repeating watchdog comes again for the next one.
    if (group_step_running)
        return;
    // The watchdog's own verdict: the meter failed whatever the reader reported before.
    current_meter_failed = true;
    connect_next_meter();
}

void ConnectionController::prepare_group_run(CONNECTION_TYPE kind)
{
    if (kind != NBFIV4_TYPE2_GROUP) {
        // What the reader reads over another link belongs to no column of the group grid.
        emit sgn_current_exchange_meter_number_changed(0);
        return;
    }
    // A group connect with nothing queued runs the last list again, from an empty grid.
    if (pending_meters.empty() && failed_meters.empty() && !list_meters.empty()) {
        const std::vector<uint32_t> meters = list_meters;
        set_list_meters(meters);
    }
}

bool ConnectionController::end_group_run()
{
    const bool group_run = !pending_meters.empty() || !failed_meters.empty();
    clear_queue(pending_meters);
    clear_queue(failed_meters);
    current_meter_failed = false;
    if (group_release_pending)
        cancel_group_release();
    group_step_running = false;
    if (group_run) {
        qCDebug(lcConnection) << "Group reading ended";
        disconnect_timer->stop();
        emit sgn_current_exchange_meter_number_changed(0);
    }
    return group_run;
}

bool ConnectionController::stop_connecting()
{
    const bool group_run = !pending_meters.empty() || !failed_meters.empty();
    // The DISC of the meter left has gone out already: its link is closed, not kept. The disconnect runs while the
    // release is still pending, so that it neither sends a second DISC nor waits for its answer (a new run started
    // during that wait would find the disconnect still under way). A connect still waiting for its link is called
    // off too; either gives the panel back. An open link to the LX520 adapter stays: its tab ends its own job.
    const bool lx520_open = (lx520_serial_connector && lx520_serial_connector->is_connected()) ||
                            (lx520_tcp_connector && lx520_tcp_connector->is_connected());
    if ((group_release_pending || (!connected && !lx520_open)) && panel->is_connect_pressed())
        slot_disconnect();
    end_group_run();
    return group_run;
}

void ConnectionController::clear_queue(std::queue<uint32_t> &queue)
{
    std::queue<uint32_t>().swap(queue);
}
