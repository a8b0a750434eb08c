#include "reading/request_walker.h"

#include "core/message_boxes.h"
#include "cosem/errors.h"
#include "dlms/uspd_helper.h"
#include "reading/reading_log.h"

#include <QTimer>

namespace {

int link_answer_ms = RequestWalker::default_link_answer_ms;

} // namespace

void RequestWalker::set_link_answer_time(int ms)
{
    link_answer_ms = ms > 0 ? ms : default_link_answer_ms;
}

int RequestWalker::default_answer_time()
{
    // The DLMS client sends a request and repeats it twice, waiting the link's answer time each time; half an answer
    // time more lets its own missing answer come first.
    return 3 * link_answer_ms + link_answer_ms / 2;
}

QString RequestWalker::no_answer_text(Info_Requesting_Data id)
{
    return QStringLiteral("Счётчик не ответил на запрос %1.").arg(USPD_Helper::request_to_str(id));
}

void RequestWalker::tell_read_cut_short(QWidget *parent, const QString &reading, bool on_purpose, bool anything_read)
{
    const QString title = QStringLiteral("Информация");
    const QString kept =
        anything_read ? QStringLiteral("Считанные записи сохранены.") : QStringLiteral("Ничего не считано.");
    if (on_purpose)
        MessageBoxes::information(
            parent, title, QStringLiteral("%1 прервано: соединение со счетчиком закрыто. %2").arg(reading, kept));
    else
        MessageBoxes::warning(parent, title,
                              QStringLiteral("%1 прервано: связь со счетчиком потеряна. %2").arg(reading, kept));
}

RequestWalker::RequestWalker() = default;
RequestWalker::~RequestWalker() = default;

QString RequestWalker::Failure::message() const
{
    return QStringLiteral("Error: ") + QString::fromStdString(text) + QStringLiteral("\nКод ошибки: ") +
           QString::number(int(code)) + QStringLiteral("\nOBIS: ") + QString::fromStdString(logical_name);
}

QString RequestWalker::Failure::title()
{
    return QStringLiteral("Ошибка запроса к ПУ");
}

void RequestWalker::start(std::initializer_list<Entry> entries)
{
    state.clear();
    state.append(entries);
    start_queued();
}

void RequestWalker::start_queued()
{
    if (state.in_flight()) {
        owe_flight();
        state.clear_missed_answers();
    }
    state.clear_errors();
    state.compute_step();
    set_progress(0);
    send_front();
}

void RequestWalker::abandon()
{
    if (state.in_flight())
        owe_flight();
    held_back = false;
    refused = false;
    awaiting_resume = false;
    reconnect_asked = false;
    disarm();
    state.reset();
}

bool RequestWalker::resumable() const
{
    return (state.missed_answers() > 0 || refused) && !state.empty();
}

void RequestWalker::resume()
{
    // A new association: nothing of the old one is still to come.
    owed.clear();
    held_back = false;
    awaiting_resume = false;
    reconnect_asked = false;
    if (refused) {
        // The request that failed is not asked again: its value stays unknown.
        refused = false;
        state.clear_errors();
        qCDebug(lcReading) << "Going on after the refused" << USPD_Helper::request_to_str(state.front().id);
        advance();
        return;
    }
    send_front();
}

void RequestWalker::send_front()
{
    refused = false;
    awaiting_resume = false;
    if (state.empty()) {
        finish();
        return;
    }
    state.set_in_flight(true);
    if (!owed.empty()) {
        // The DLMS client still owes the answer of an abandoned request: this one leaves when it is in.
        qCDebug(lcReading) << "Holding back" << USPD_Helper::request_to_str(state.front().id) << "until"
                           << owed.size() << "owed answer(s) are in";
        held_back = true;
        sent = false;
        arm(answer_time());
        return;
    }
    dispatch();
}

void RequestWalker::dispatch()
{
    held_back = false;
    reconnect_asked = false;
    if (policy.send_resets_missing)
        state.clear_missed_answers();
    if (policy.progress == Policy::Progress::OnSend)
        set_progress(state.add_step());
    const Entry entry = state.front(); // the hook may change the queue
    qCDebug(lcReading) << "Requesting" << USPD_Helper::request_to_str(entry.id);
    sent = true;
    owes = true;
    sent_kind = entry.kind;
    sent_id = entry.id;
    arm(answer_time());
    if (hooks.send && !hooks.send(entry)) {
        qCDebug(lcReading) << "Skipped:" << USPD_Helper::request_to_str(entry.id);
        sent = false;
        owes = false;
        disarm();
        advance();
    }
}

void RequestWalker::owe_flight()
{
    const bool abandoned = sent && owes;
    if (abandoned) {
        qCDebug(lcReading) << "The answer to" << USPD_Helper::request_to_str(sent_id) << "is owed";
        owed.push_back(Owed{sent_kind, sent_id});
    }
    sent = false;
    owes = false;
    held_back = false;
    disarm();
    state.set_in_flight(false);
    if (abandoned && hooks.abandon)
        hooks.abandon();
}

bool RequestWalker::drop_owed(Input input)
{
    if (!owed.empty()) {
        const Entry::Kind kind = owed.front().kind;
        bool matches = input == Input::Error;
        switch (input) {
        case Input::Value:
            matches = kind == Entry::Kind::Read || kind == Entry::Kind::Vendor;
            break;
        case Input::Ack:
            matches = kind == Entry::Kind::Write || kind == Entry::Kind::Method;
            break;
        case Input::EmptyVendor:
            matches = kind == Entry::Kind::Vendor;
            break;
        case Input::Error:
            break;
        }
        if (matches) {
            qCDebug(lcReading) << "Dropped an answer owed to an abandoned request";
            owed.pop_front();
            if (owed.empty() && held_back)
                dispatch();
            return true;
        }
        // The client answers in order: an input of another kind means the owed answers will not come.
        owed.clear();
    }
    if (held_back) {
        // Nothing of this walk has left, so nothing here answers it.
        dispatch();
        return true;
    }
    return false;
}

void RequestWalker::arm(int ms)
{
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this] { timed_out(); });
    }
    timer->start(ms);
}

void RequestWalker::disarm()
{
    if (timer)
        timer->stop();
}

void RequestWalker::abandoned_request_ended()
{
    if (owed.empty())
        return;
    qCDebug(lcReading) << "The DLMS client dropped the answer owed to" << USPD_Helper::request_to_str(owed.front().id);
    owed.pop_front();
    if (owed.empty() && held_back)
        dispatch();
}

void RequestWalker::timed_out()
{
    if (held_back) {
        // The owed answer did not come within the answer time: the walk ends as for an unanswered request, and
        // the answer stays owed (it may still come).
        const Info_Requesting_Data id = owed.empty() ? state.front().id : owed.front().id;
        qCWarning(lcReading) << "No answer to" << USPD_Helper::request_to_str(id) << "within" << answer_time() << "ms";
        held_back = false;
        fail(no_answer_text(id));
        return;
    }
    if (!state.in_flight() || !sent || !owes)
        return;
    const Info_Requesting_Data id = sent_id;
    qCWarning(lcReading) << "No answer to" << USPD_Helper::request_to_str(id) << "within" << answer_time() << "ms";
    owe_flight();
    fail(no_answer_text(id));
}

void RequestWalker::part_received()
{
    if (state.in_flight() && sent && owes)
        arm(answer_time());
}

void RequestWalker::reset()
{
    owed.clear();
    refused = false;
    awaiting_resume = false;
    reconnect_asked = false;
    held_back = false;
    sent = false;
    owes = false;
    disarm();
    state.reset();
}

void RequestWalker::advance()
{
    state.pop_front();
    send_front();
}

void RequestWalker::set_progress(int value)
{
    state.set_progress(value);
    if (hooks.progress)
        hooks.progress(value);
}

void RequestWalker::take_flight()
{
    reconnect_asked = false;
    sent = false;
    owes = false;
    disarm();
    state.set_in_flight(false);
    state.clear_missed_answers();
    state.clear_errors();
    if (policy.progress == Policy::Progress::OnAnswer)
        set_progress(state.add_step());
}

bool RequestWalker::answer(const QVariant &value)
{
    reconnect_asked = false; // the meter answers
    if (drop_owed(Input::Value))
        return false;
    // A value answers a read or a vendor command, never a set or a method.
    if (!state.in_flight() || !sent || state.empty() || sent_kind == Entry::Kind::Write ||
        sent_kind == Entry::Kind::Method)
        return false;
    take_flight();
    const Entry entry = state.front();
    apply(hooks.decode ? hooks.decode(entry, value) : Step::advance());
    return true;
}

bool RequestWalker::acknowledged(bool ok)
{
    reconnect_asked = false; // the meter answers
    if (drop_owed(Input::Ack))
        return false;
    if (!ok || !state.in_flight() || !sent || state.empty())
        return false;
    take_flight();
    const Entry entry = state.front();
    apply(hooks.decode ? hooks.decode(entry, QVariant(true)) : Step::advance());
    return true;
}

bool RequestWalker::error(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text)
{
    reconnect_asked = false; // the meter answers
    if (drop_owed(Input::Error))
        return false;
    if (!state.in_flight() || !sent)
        return false;
    owes = false;
    disarm();
    qCDebug(lcReading) << "Error on request obis" << QString::fromStdString(logical_name)
                       << "Reason:" << QString::fromStdString(text);
    const Failure failure{logical_name, code, text};
    if (hooks.error)
        hooks.error(failure);
    if (policy.skip_missing_objects && RequestQueue::object_missing(code)) {
        qCDebug(lcReading) << "Skip this request and request next...";
        advance();
        return true;
    }
    if (policy.on_error == Policy::OnError::Reconnect && code > 0 && code < cosem::InvalidState) {
        // The meter refused the object (a data-access result): a new association would be refused the same way, so
        // the request's value stays unknown and the walk goes on.
        qCDebug(lcReading) << "Refused by the meter: request next...";
        advance();
        return true;
    }
    if (state.add_error() <= policy.resends_on_error) {
        send_front();
        return true;
    }
    switch (policy.on_error) {
    case Policy::OnError::Reconnect:
        qCDebug(lcReading) << "Reconnecting...";
        // The error answered the request: nothing more comes for it, and no answer to another request (the main
        // window's serial-number check on the new association) is taken for it. The walk goes on with the next
        // request once it is resumed.
        sent = false;
        refused = true;
        awaiting_resume = true;
        if (hooks.reconnect)
            hooks.reconnect();
        break;
    case Policy::OnError::Skip:
        advance();
        break;
    case Policy::OnError::Stop:
        fail(failure.message());
        break;
    }
    return true;
}

bool RequestWalker::missing_answer()
{
    if (!owed.empty()) {
        // The DLMS client gave up the oldest request it had, one this walker abandoned: nothing is owed any more
        // (a late answer to it is dropped by the client).
        owed.clear();
        if (held_back) {
            dispatch();
            return false;
        }
    }
    if (reconnect_asked) {
        // The reconnect asked for after a missing answer went unanswered as well: the meter is still silent.
        qCDebug(lcReading) << "No answer to the reconnect either.";
        count_missing_answer();
        return true;
    }
    if (!state.in_flight() || !sent)
        return false;
    qCDebug(lcReading) << "No answer.";
    owes = false; // the DLMS client drops a late answer to a request it gave up
    disarm();
    if (policy.missing_answer_ends_flight) {
        state.set_in_flight(false);
        sent = false;
    }
    count_missing_answer();
    return true;
}

void RequestWalker::count_missing_answer()
{
    if (state.add_missed_answer() <= policy.reconnects) {
        if (state.in_flight()) {
            // The DLMS client drops a late answer to a request it gave up: no answer to another request (the main
            // window's serial-number check on the new association) is taken for it. resume() sends it again.
            sent = false;
            awaiting_resume = true;
        }
        reconnect_asked = true;
        if (hooks.reconnect)
            hooks.reconnect();
        return;
    }
    reconnect_asked = false;
    awaiting_resume = false;
    if (hooks.give_up)
        hooks.give_up();
}

bool RequestWalker::empty_vendor_answer()
{
    reconnect_asked = false; // the meter answers
    if (drop_owed(Input::EmptyVendor))
        return false;
    if (!state.in_flight() || !sent || state.empty())
        return false;
    qCDebug(lcReading) << "Empty vendor answer to" << USPD_Helper::request_to_str(state.front().id);
    sent = false;
    owes = false;
    disarm();
    state.set_in_flight(false);
    state.clear_missed_answers();
    const Entry entry = state.front();
    apply(hooks.empty_vendor ? hooks.empty_vendor(entry) : Step::advance());
    return true;
}

bool RequestWalker::stop()
{
    reconnect_asked = false;
    if (!state.in_flight())
        return false;
    refused = false;
    awaiting_resume = false;
    owe_flight();
    state.clear_missed_answers();
    state.clear_errors();
    if (!policy.stop_keeps_queue)
        state.clear();
    if (hooks.unlock)
        hooks.unlock();
    return true;
}

void RequestWalker::apply(const Step &step)
{
    switch (step.kind) {
    case Step::Kind::Advance:
        advance();
        break;
    case Step::Kind::Repeat:
        send_front();
        break;
    case Step::Kind::Hold:
        break;
    case Step::Kind::Stop:
        fail(step.error);
        break;
    }
}

void RequestWalker::finish()
{
    refused = false;
    awaiting_resume = false;
    reconnect_asked = false;
    sent = false;
    owes = false;
    held_back = false;
    disarm();
    state.set_in_flight(false);
    if (hooks.unlock)
        hooks.unlock();
    set_progress(100);
    if (hooks.finished)
        hooks.finished();
}

void RequestWalker::fail(const QString &error)
{
    refused = false;
    awaiting_resume = false;
    reconnect_asked = false;
    qCDebug(lcReading) << "Walk stopped:" << error;
    sent = false;
    owes = false;
    held_back = false;
    disarm();
    state.reset();
    if (hooks.unlock)
        hooks.unlock();
    if (hooks.failed)
        hooks.failed(error);
}
