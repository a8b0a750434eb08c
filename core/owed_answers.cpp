/*
 * Keeps a queue of owed answers, oldest first, beside at most one parked answer and one held
 * request. Entries come in through owe; drop, pay and sort take them out, and their removals end
 * in settle, which starts the held request once the queue is empty. That callback therefore runs
 * inside the call that removed the last entry, before the call returns. parked_entry is an index
 * into the queue, so code that erases entries has to shift or reset it. The timer runs only while
 * a request is held.
 */
#include "core/owed_answers.h"

#include "core/core_log.h"

#include <QTimer>

#include <algorithm>

OwedAnswers::OwedAnswers(const QString &name, int wait_ms, QObject *parent)
    : QObject(parent), name(name), wait_timer(new QTimer(this))
{
    wait_timer->setSingleShot(true);
    wait_timer->setInterval(wait_ms);
    connect(wait_timer, &QTimer::timeout, this, &OwedAnswers::wait_over);
}

OwedAnswers::~OwedAnswers() = default;

void OwedAnswers::set_wait_ms(int ms)
{
    // If a wait is already running, QTimer counts the new interval from this moment.
    wait_timer->setInterval(ms);
}

int OwedAnswers::wait_ms() const
{
    return wait_timer->interval();
}

void OwedAnswers::owe(const QByteArray &tag)
{
    if (parked) {
        // The parked answer was either an owed one or the answer of the request now given up: one of the two is in.
        parked.reset();
        // The entry it could have paid stays in the queue and stands for whichever of the two is
        // still to come: one owed and one given up, less the one that came, leaves one.
        parked_entry = -1;
        qCDebug(lcCore).noquote() << name << "- request given up with an answer parked," << owed.size() << "owed";
        return;
    }
    owed.push_back(Entry{tag, false});
    qCDebug(lcCore).noquote() << name << "- answer owed to a request given up," << owed.size() << "owed";
}

bool OwedAnswers::tag_fits(const QByteArray &owed_tag, const QByteArray &tag)
{
    return owed_tag.isEmpty() || owed_tag == tag;
}

int OwedAnswers::fitting(const QByteArray &tag) const
{
    for (size_t i = 0; i < owed.size(); ++i)
        if (tag_fits(owed[i].tag, tag))
            return int(i);
    return -1;
}

void OwedAnswers::forget_through(int index)
{
    owed.erase(owed.begin(), owed.begin() + index + 1);
    // Erasing index + 1 entries moves the rest down by as many: with index 1, a parked_entry of 3
    // becomes 1. If its entry is among those erased, the parked answer stays, tied to no entry,
    // and take_parked then returns it without forgetting anything.
    if (parked_entry >= 0)
        parked_entry = parked_entry > index ? parked_entry - index - 1 : -1;
    settle();
}

bool OwedAnswers::drop(const std::function<bool(const QByteArray &tag)> &fits)
{
    for (size_t i = 0; i < owed.size(); ++i) {
        if (!fits(owed[i].tag))
            continue;
        qCDebug(lcCore).noquote() << name << "- answer owed to a request given up dropped";
        // This changes the deque and may run the held request, so the loop must not go on after
        // it.
        forget_through(int(i));
        return true;
    }
    return false;
}

bool OwedAnswers::drop_tagged(const QByteArray &tag)
{
    return drop([&tag](const QByteArray &owed_tag) { return tag_fits(owed_tag, tag); });
}

void OwedAnswers::pay_oldest()
{
    if (owed.empty())
        return;
    forget_through(0);
}

bool OwedAnswers::pay(const QByteArray &tag)
{
    const auto it = std::find_if(owed.begin(), owed.end(), [&tag](const Entry &e) { return e.tag == tag; });
    if (it == owed.end())
        return false;
    const int index = int(it - owed.begin());
    // Only this entry goes, and those behind it move down by one.
    owed.erase(it);
    if (parked_entry == index) {
        parked.reset();
        parked_entry = -1;
    } else if (parked_entry > index) {
        --parked_entry;
    }
    settle();
    return true;
}

void OwedAnswers::clear()
{
    owed.clear();
    parked.reset();
    parked_entry = -1;
    // Emptied without being called, unlike in release, where settle runs it with true.
    held = nullptr;
    wait_timer->stop();
}

void OwedAnswers::release()
{
    owed.clear();
    parked.reset();
    parked_entry = -1;
    settle();
}

// Example: an answer tagged A is owed and waited out, and the request in flight also expects an A.
// The first A is parked with parked_entry 0. The second drops the parked one, forget_through(0)
// empties the queue, fitting gives -1 and the second A is taken.
OwedAnswers::Verdict OwedAnswers::sort(const QByteArray &answer, const QByteArray &tag, bool fits_in_flight)
{
    if (parked && fits_in_flight) {
        // A second answer for the request in flight: the parked one was owed.
        qCDebug(lcCore).noquote() << name << "- the parked answer was owed to a request given up: dropped";
        const int entry = parked_entry;
        parked.reset();
        parked_entry = -1;
        if (entry >= 0)
            forget_through(entry);
    }
    const int i = fitting(tag);
    if (i < 0)
        return fits_in_flight ? Verdict::Take : Verdict::Ignore;
    // An owed answer not yet waited out is not parked but dropped below, even if it fits the
    // request in flight: by the order of answers it comes first.
    if (fits_in_flight && owed[size_t(i)].waited_out && !parked) {
        qCDebug(lcCore).noquote() << name << "- an answer owed or the request's own: parked";
        parked = answer;
        parked_entry = i;
        return Verdict::Parked;
    }
    qCDebug(lcCore).noquote() << name << "- answer owed to a request given up dropped";
    forget_through(i);
    return Verdict::Owed;
}

std::optional<QByteArray> OwedAnswers::take_parked()
{
    if (!parked)
        return std::nullopt;
    // No other answer came: the owed one did not come, and the parked one is the request's own.
    qCDebug(lcCore).noquote() << name << "- the owed answer did not come: the parked answer is taken";
    const std::optional<QByteArray> answer = std::move(parked);
    const int entry = parked_entry;
    // Moving from an optional leaves it engaged, so without the reset has_parked would still be
    // true.
    parked.reset();
    parked_entry = -1;
    if (entry >= 0)
        forget_through(entry);
    return answer;
}

bool OwedAnswers::hold(std::function<void(bool)> go)
{
    // all_of is true for an empty queue as well, so one test covers both nothing owed and
    // everything waited out.
    if (std::all_of(owed.begin(), owed.end(), [](const Entry &e) { return e.waited_out; }))
        return false;
    qCDebug(lcCore).noquote() << name << "- request held back until" << owed.size() << "owed answer(s) are in";
    // A callback held earlier is replaced without being called, and the wait starts afresh.
    held = std::move(go);
    wait_timer->start();
    return true;
}

bool OwedAnswers::holding() const
{
    return bool(held);
}

void OwedAnswers::cancel_hold()
{
    held = nullptr;
    wait_timer->stop();
}

void OwedAnswers::not_waited()
{
    for (Entry &e : owed)
        e.waited_out = true;
}

// An entry owed under an empty tag counts here only when asked for with an empty tag, although
// tag_fits lets it match any answer.
bool OwedAnswers::owes(const QByteArray &tag) const
{
    return std::any_of(owed.begin(), owed.end(), [&tag](const Entry &e) { return e.tag == tag; });
}

void OwedAnswers::settle()
{
    if (!owed.empty() || !held)
        return;
    wait_timer->stop();
    // held is emptied before the call because go may itself call hold; emptying it afterwards
    // would wipe out the new callback.
    const std::function<void(bool)> go = std::move(held);
    held = nullptr;
    go(true);
}

void OwedAnswers::wait_over()
{
    // The request held back leaves; what is owed stays owed, and may come while it is in flight.
    not_waited();
    if (!held)
        return;
    qCDebug(lcCore).noquote() << name << "- the owed answers did not come in time:" << owed.size() << "still owed";
    const std::function<void(bool)> go = std::move(held);
    held = nullptr;
    go(false);
}
