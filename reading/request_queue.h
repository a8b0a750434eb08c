#pragma once
// The request protocol shared by every page that talks to a meter. Answers from the DLMS client carry no request
// id, so each reader keeps its own queue, has at most one request in flight, and takes an answer, an error, a
// missing-answer report or an empty vendor answer only while its in-flight flag is set. This class holds that
// state and the progress rule; the page owns the signals and decides what each answer means.
//
// Typical use in a page:
//   begin:   queue.clear(); queue.append(...); queue.compute_step(); queue.set_progress(0); send(queue.front())
//   send:    queue.set_in_flight(true); emit the DLMS request or the vendor command of queue.front()
//   answer:  if (!queue.in_flight()) return; queue.take_answer(); handle(queue.front().id, value); advance
//   advance: queue.pop_front(); queue.empty() ? finish (queue.finish(), progress 100) : send(queue.front())

#include "dlms/info_requesting_data.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>

class RequestQueue
{
public:
    struct Entry
    {
        Info_Requesting_Data id;
        bool vendor = false; // sent as a vendor (Tervo5) command instead of a DLMS read
    };

    // Step added to the progress for each answer taken: round(100 / n) for a queue of n entries, 30 when n < 2.
    static uint16_t step_for(std::size_t entries);
    // Error codes by which the meter says it lacks the object: undefined (4), inconsistent (9), unavailable (11).
    static bool object_missing(int error_code);

    bool in_flight() const { return in_flight_flag; }
    void set_in_flight(bool on) { in_flight_flag = on; }

    uint16_t missed_answers() const { return missed; }
    // One more missing answer; returns the new count.
    uint16_t add_missed_answer();
    void clear_missed_answers() { missed = 0; }

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    // The request in flight or the one to send next; only valid while the queue is not empty.
    const Entry &front() const { return entries.front(); }
    void pop_front();
    void clear() { entries.clear(); }
    void append(Info_Requesting_Data id, bool vendor = false);
    void append(std::initializer_list<Entry> list);

    uint16_t progress() const { return progress_value; }
    uint16_t step() const { return progress_step; }
    void set_progress(uint16_t value) { progress_value = value; }
    // Recomputes the step from the entries now queued (the request in flight included).
    void compute_step() { progress_step = step_for(entries.size()); }
    // An answer was taken: clears the in-flight flag and the missed-answer count, adds the step (16-bit
    // arithmetic) and returns the new progress.
    uint16_t take_answer();
    // Stops the walk: clears the flag, the missed-answer count and the queue. Returns whether a request was in
    // flight.
    bool stop();

private:
    bool in_flight_flag = false;
    uint16_t missed = 0;
    uint16_t progress_value = 0;
    uint16_t progress_step = 0;
    std::deque<Entry> entries;
};
