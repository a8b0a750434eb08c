#include "reading/request_queue.h"

uint16_t RequestQueue::step_for(std::size_t n)
{
    if (n < 2)
        return 30;
    return static_cast<uint16_t>((100 + n / 2) / n);
}

bool RequestQueue::object_missing(int error_code)
{
    return error_code == 4 || error_code == 9 || error_code == 11;
}

uint16_t RequestQueue::add_missed_answer()
{
    if (missed < UINT16_MAX)
        ++missed;
    return missed;
}

void RequestQueue::pop_front()
{
    if (!entries.empty())
        entries.pop_front();
}

void RequestQueue::append(Info_Requesting_Data id, bool vendor)
{
    entries.push_back(Entry{id, vendor});
}

void RequestQueue::append(std::initializer_list<Entry> list)
{
    for (const Entry &e : list)
        entries.push_back(e);
}

uint16_t RequestQueue::take_answer()
{
    in_flight_flag = false;
    missed = 0;
    progress_value = static_cast<uint16_t>(progress_value + progress_step);
    return progress_value;
}

bool RequestQueue::stop()
{
    const bool was = in_flight_flag;
    in_flight_flag = false;
    missed = 0;
    entries.clear();
    return was;
}
