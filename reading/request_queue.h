#pragma once
// The state of one walk through a meter's requests: the queue (the front is the request in flight or the next to
// send), the in-flight flag, the missing-answer and error counts, and the progress rule. RequestWalker drives it;
// pages reach it through RequestWalker::queue() to add or drop entries while they decode.

#include "core/common_types.h"
#include "dlms/info_requesting_data.h"

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>

class RequestQueue
{
public:
    struct Entry
    {
        enum class Kind
        {
            Read,   // DLMS get
            Write,  // DLMS set of `value`
            Method, // DLMS action `method` with the parameter `value`
            Vendor  // vendor (Tervo5) command; `value` may carry its bytes
        };

        Entry(Info_Requesting_Data request, bool vendor = false) : id(request), kind(vendor ? Kind::Vendor : Kind::Read)
        {
        }
        Entry(Info_Requesting_Data request, Kind k, const QVariant &v = QVariant(), int method_index = 0)
            : id(request), kind(k), value(v), method(method_index)
        {
        }

        bool is_vendor() const { return kind == Kind::Vendor; }
        // The DLMS request kind of a Read, Write or Method entry.
        Request_Types request_type() const;

        Info_Requesting_Data id;
        Kind kind = Kind::Read;
        QVariant value;
        int method = 0;
    };

    static Entry read(Info_Requesting_Data id) { return Entry(id, Entry::Kind::Read); }
    static Entry write(Info_Requesting_Data id, const QVariant &value) { return Entry(id, Entry::Kind::Write, value); }
    static Entry method(Info_Requesting_Data id, int index, const QVariant &parameter = QVariant())
    {
        return Entry(id, Entry::Kind::Method, parameter, index);
    }
    static Entry vendor(Info_Requesting_Data id, const QVariant &command = QVariant())
    {
        return Entry(id, Entry::Kind::Vendor, command);
    }

    // Step added to the progress for each request: round(100 / n) for a queue of n entries, 30 when n < 2.
    static uint16_t step_for(std::size_t entries);
    // Error codes by which the meter says it lacks the object: undefined (4), inconsistent (9), unavailable (11).
    static bool object_missing(int error_code);

    bool in_flight() const { return in_flight_flag; }
    void set_in_flight(bool on) { in_flight_flag = on; }

    uint16_t missed_answers() const { return missed; }
    // One more missing answer; returns the new count.
    uint16_t add_missed_answer();
    void clear_missed_answers() { missed = 0; }

    // Request errors since the last answer.
    int errors() const { return error_count; }
    int add_error() { return ++error_count; }
    void clear_errors() { error_count = 0; }

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    // The request in flight or the one to send next; only valid while the queue is not empty.
    const Entry &front() const { return entries.front(); }
    void pop_front();
    void clear() { entries.clear(); }
    void append(const Entry &entry) { entries.push_back(entry); }
    void append(std::initializer_list<Entry> list);
    void prepend(const Entry &entry) { entries.push_front(entry); }

    int progress() const { return progress_value; }
    uint16_t step() const { return progress_step; }
    void set_progress(int value) { progress_value = value; }
    // Recomputes the step from the entries now queued (the request in flight included).
    void compute_step() { progress_step = step_for(entries.size()); }
    // Adds the step to the progress and returns the new value.
    int add_step();
    // Clears the flag, both counts and the queue.
    void reset();

private:
    bool in_flight_flag = false;
    uint16_t missed = 0;
    int error_count = 0;
    int progress_value = 0;
    uint16_t progress_step = 0;
    std::deque<Entry> entries;
};
