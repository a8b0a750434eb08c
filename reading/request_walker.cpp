#include "reading/request_walker.h"

#include "dlms/uspd_helper.h"
#include "reading/reading_log.h"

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
    state.clear_errors();
    state.compute_step();
    set_progress(0);
    send_front();
}

bool RequestWalker::resumable() const
{
    return state.missed_answers() > 0 && !state.empty();
}

void RequestWalker::send_front()
{
    if (state.empty()) {
        finish();
        return;
    }
    state.set_in_flight(true);
    if (policy.send_resets_missing)
        state.clear_missed_answers();
    if (policy.progress == Policy::Progress::OnSend)
        set_progress(state.add_step());
    const Entry entry = state.front(); // the hook may change the queue
    qCDebug(lcReading) << "Requesting" << USPD_Helper::request_to_str(entry.id);
    if (hooks.send && !hooks.send(entry)) {
        qCDebug(lcReading) << "Skipped:" << USPD_Helper::request_to_str(entry.id);
        advance();
    }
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

bool RequestWalker::answer(const QVariant &value)
{
    if (!state.in_flight() || state.empty())
        return false;
    state.set_in_flight(false);
    state.clear_missed_answers();
    state.clear_errors();
    if (policy.progress == Policy::Progress::OnAnswer)
        set_progress(state.add_step());
    const Entry entry = state.front();
    apply(hooks.decode ? hooks.decode(entry, value) : Step::advance());
    return true;
}

bool RequestWalker::acknowledged(bool ok)
{
    if (!ok)
        return false;
    return answer(QVariant(true));
}

bool RequestWalker::error(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text)
{
    if (!state.in_flight())
        return false;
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
    if (state.add_error() <= policy.resends_on_error) {
        send_front();
        return true;
    }
    switch (policy.on_error) {
    case Policy::OnError::Reconnect:
        qCDebug(lcReading) << "Reconnecting...";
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
    if (!state.in_flight())
        return false;
    qCDebug(lcReading) << "No answer.";
    if (policy.missing_answer_ends_flight)
        state.set_in_flight(false);
    if (state.add_missed_answer() <= policy.reconnects) {
        if (hooks.reconnect)
            hooks.reconnect();
    } else if (hooks.give_up) {
        hooks.give_up();
    }
    return true;
}

bool RequestWalker::empty_vendor_answer()
{
    if (!state.in_flight() || state.empty())
        return false;
    qCDebug(lcReading) << "Empty vendor answer to" << USPD_Helper::request_to_str(state.front().id);
    state.set_in_flight(false);
    state.clear_missed_answers();
    const Entry entry = state.front();
    apply(hooks.empty_vendor ? hooks.empty_vendor(entry) : Step::advance());
    return true;
}

bool RequestWalker::stop()
{
    if (!state.in_flight())
        return false;
    state.set_in_flight(false);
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
    state.set_in_flight(false);
    if (hooks.unlock)
        hooks.unlock();
    set_progress(100);
    if (hooks.finished)
        hooks.finished();
}

void RequestWalker::fail(const QString &error)
{
    qCDebug(lcReading) << "Walk stopped:" << error;
    state.reset();
    if (hooks.unlock)
        hooks.unlock();
    if (hooks.failed)
        hooks.failed(error);
}
