/*
 * Keeps the queue, counters and progress arithmetic of a request walk; sending and timing stay
 * with RequestWalker.
 */
#include "reading/request_queue.h"

Request_Types RequestQueue::Entry::request_type() const
{
    switch (kind) {
    case Kind::Write:
        return REQUEST_WRITE;
    case Kind::Method:
        return REQUEST_METHOD;
    case Kind::Read:
    case Kind::Vendor:
        break;
    }
    return REQUEST_READ;
}

uint16_t RequestQueue::step_for(std::size_t n)
{
    if (n < 2)
        return 30;
    // Adding n / 2 rounds to nearest: 8 entries give 104 / 8 = 13. Above 200 entries the step is
    // 0.
    return static_cast<uint16_t>((100 + n / 2) / n);
}

bool RequestQueue::object_missing(int error_code)
{
    return error_code == 4 || error_code == 9 || error_code == 11;
}

uint16_t RequestQueue::add_missed_answer()
{
    // Stops at the maximum, since wrapping to 0 would restart the count.
    if (missed < UINT16_MAX)
        ++missed;
    return missed;
}

void RequestQueue::pop_front()
{
    if (!entries.empty())
        entries.pop_front();
}

void RequestQueue::append(std::initializer_list<Entry> list)
{
    for (const Entry &e : list)
        entries.push_back(e);
}

int RequestQueue::add_step()
{
    progress_value += progress_step;
    return progress_value;
}

void RequestQueue::reset()
{
    // Progress and step keep their values.
    in_flight_flag = false;
    missed = 0;
    error_count = 0;
    entries.clear();
}
