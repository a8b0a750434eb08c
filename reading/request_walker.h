#pragma once
//   RequestWalker walker;  // a page member; MeterPage::use_walker(walker, tab) sets the hooks below but decode
//   walker.hooks.send = [this](const RequestQueue::Entry &e) { send_entry(e); return true; };  // false: skip it
//   walker.hooks.decode = [this](const RequestQueue::Entry &e, const QVariant &v) { return decode(e.id, v); };
//   walker.hooks.progress = [this](int v) { emit signal_progress_bar_value_changed(v); };
//   walker.hooks.unlock = [this] { emit signal_disable_tab_kn(false, my_tab); };
//   walker.hooks.reconnect = [this] { emit signal_reconnect(true); };  // also give_up, error, finished, failed
//   start:  walker.start({RequestQueue::read(meter_serial_number), RequestQueue::vendor(id, command)});
//   slots:  data_from_meter_recieved(v) -> walker.answer(v); error_request -> walker.error(ln, code, text);
//           no_answer_from_meter -> walker.missing_answer(); empty vendor answer -> walker.empty_vendor_answer();
//           set/method done -> walker.acknowledged(ok); stop -> walker.stop(); disconnect -> walker.reset().
//
// The walker owns the cycle of a page that asks the meter one request at a time: it sends the front entry (a DLMS
// read, write or method, or a vendor command) through the page's send hook, takes an answer only while a request
// of its own is in flight (answers carry no request id, so answers meant for other pages pass by), lets the page
// decode it, then advances, repeats or stops, and reports progress (round(100 / n) per request, 30 when n < 2, 100
// at the end). `decode` returns Step::advance() (drop the front, send the next or finish), Step::repeat() (send the
// front again), Step::hold() (nothing; the page goes on later with send_front() or advance()) or Step::stop(text)
// (the walk ends with an error). Decoders may append entries through queue() meanwhile; one that replaces the
// answered front returns hold() and goes on with send_front(), since advance() drops the front. Request errors,
// missing answers and empty vendor answers follow `policy` (resends, skipping missing objects 4, 9 and 11,
// reconnect or give up, when progress moves).
//
// A value is taken only for a read or a vendor command in flight: a set or a method waits for its acknowledgement.
// A missing answer that asks for a reconnect takes nothing more for the request (the DLMS client drops its late
// answer) until resume() sends it again. A missing answer that comes while that reconnect is still under way (the
// new association's first frames went unanswered too) counts as the request's next one, so a silent meter is given
// up within the policy's bound rather than left to the link's own watchdog.
// A request error answers the request: a refusal by the meter (a data-access result) under the reconnect policy drops
// the request (its value stays unknown); another error that asks for a reconnect takes nothing more for the request,
// and resume() goes on with the next one.
//
// Answers owed to abandoned requests. A request the page gives up while its answer is still due (a stop, a new walk
// started over it, or its answer time) leaves that answer owed, and the DLMS client is told (abandon hook), so that
// it drops that answer itself. The answers carry no request id, so the walker keeps its own guard: the next input of
// a matching kind (a value for a read or a vendor command, an acknowledgement for a set or a method, an empty vendor
// answer for a vendor command, an error for any), or the client's word that it dropped the abandoned answer
// (abandoned_request_ended), pays what is owed and is never taken for a later request. While anything is owed the
// next request is held back, so the DLMS client never has two requests of the page outstanding; it leaves once the
// owed answers are in, however long that takes (an answer may come minutes late over a radio or cloud link). An
// input of another kind, a missing answer, a reconnect (resume) or a lost link (reset) clears what is owed. A
// request held back for the whole answer time ends the walk as an unanswered one does; what is owed stays owed.
//
// Every request ends. A request that gets neither an answer nor a missing answer within the answer time (the DLMS
// client's own answer time and repeats, and a little more) ends the walk: the tabs are given back (unlock) and the
// failed hook gets the text of no_answer_text(); its answer, should it still come, is owed.

#include "dlms/dlms_error_code.h"
#include "reading/request_queue.h"

class QWidget;

#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QTimer;

class RequestWalker
{
public:
    using Entry = RequestQueue::Entry;

    struct Step
    {
        enum class Kind
        {
            Advance,
            Repeat,
            Hold,
            Stop
        } kind = Kind::Advance;
        QString error;

        static Step advance() { return Step{Kind::Advance, QString()}; }
        static Step repeat() { return Step{Kind::Repeat, QString()}; }
        static Step hold() { return Step{Kind::Hold, QString()}; }
        static Step stop(const QString &error) { return Step{Kind::Stop, error}; }
    };

    // A DLMS request that failed, as the DLMS client reports it.
    struct Failure
    {
        std::string logical_name;
        DLMS_ERROR_CODE code;
        std::string text;
        // The text of the request-error box: "Error: …", "Код ошибки: …", "OBIS: …" on three lines.
        QString message() const;
        static QString title();
    };

    // What differs between pages: resends, error handling, missing answers and when progress moves.
    struct Policy
    {
        enum class OnError
        {
            Reconnect, // ask for a reconnect; the request stays in flight until the walk starts again
            Skip,      // drop the request and send the next one
            Stop       // end the walk with the error
        };
        enum class Progress
        {
            OnAnswer, // the step is added when an answer is taken
            OnSend,   // the step is added when a request leaves (the bar rises before the answer)
            Page      // the page sets the progress itself (set_progress); the walker only sets 0 and 100
        };

        bool skip_missing_objects = true;        // errors 4, 9 and 11 drop the request at once
        int resends_on_error = 0;                // other errors since the last answer that resend the request ...
        OnError on_error = OnError::Reconnect;   // ... before this applies
        int reconnects = 1;                      // missing answers in a row that ask for a reconnect; one more gives up
        bool missing_answer_ends_flight = false; // a missing answer clears the in-flight flag
        bool send_resets_missing = false;        // every request sent starts the missing-answer count afresh
        bool stop_keeps_queue = false;           // stop() leaves the queue for a later resume
        Progress progress = Progress::OnAnswer;
    };

    struct Hooks
    {
        std::function<bool(const Entry &)> send;                     // false: the entry is skipped
        std::function<Step(const Entry &, const QVariant &)> decode; // default: advance
        std::function<Step(const Entry &)> empty_vendor;             // default: advance
        std::function<void(int)> progress;                           // every progress value published
        std::function<void(const Failure &)> error;                  // every request error taken
        std::function<void()> reconnect;                             // a missing answer or an error asks for one
        std::function<void()> give_up;                               // one missing answer more than reconnects
        std::function<void()> unlock;                                // the walk ended or was stopped
        std::function<void()> finished;                              // after the last entry, progress at 100
        std::function<void(const QString &)> failed;                 // the walk ended with an error
        std::function<void()> abandon; // the request on the wire is given up: the DLMS client drops its answer
    };

    // The DLMS client waits this long for an answer (per link kind) and sends a request at most three times.
    static constexpr int default_link_answer_ms = 10000;
    // Answer time of every walker that has none of its own: three and a half times the link's answer time, so that
    // the DLMS client's own missing answer comes first. The main window sets it with the link kind.
    static void set_link_answer_time(int link_answer_ms);
    static int default_answer_time();

    RequestWalker();
    ~RequestWalker();
    RequestWalker(const RequestWalker &) = delete;
    RequestWalker &operator=(const RequestWalker &) = delete;

    Policy policy;
    Hooks hooks;
    // Answer time of this walker in milliseconds; 0 takes default_answer_time() (tests set a short one).
    int answer_time_ms = 0;
    int answer_time() const { return answer_time_ms > 0 ? answer_time_ms : default_answer_time(); }
    // The text of the box shown when a request went unanswered for the whole answer time.
    static QString no_answer_text(Info_Requesting_Data id);
    // Tells that the link ended under a read, the rows read kept: closed by the engineer (information) or lost
    // (warning). `reading` names what was read, as in "Чтение архива"; `anything_read` false: the read ended before
    // its first answer, and the box says that nothing was read.
    static void tell_read_cut_short(QWidget *parent, const QString &reading, bool on_purpose,
                                    bool anything_read = true);

    // Replaces the queue, publishes progress 0 and sends the first entry (an empty list finishes at once). A request
    // still in flight is abandoned (its answer is owed).
    void start(std::initializer_list<Entry> entries);
    // Starts with the entries already put into queue() (the page built it there).
    void start_queued();
    // Gives up the request in flight without a hook (its answer is owed) and empties the queue, the flag and the
    // counts: the page is about to build a new walk.
    void abandon();
    // After a reconnect: a walk interrupted by a missing answer goes on with the request that got none.
    bool resumable() const;
    void resume();
    // Sends the front entry (again), or finishes when the queue is empty.
    void send_front();
    // Drops the front entry and sends the next one, or finishes.
    void advance();

    // Inputs from the DLMS client; each returns whether the walker took it (a request of its own was in flight).
    bool answer(const QVariant &value);
    bool acknowledged(bool ok);
    bool error(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    bool missing_answer();
    bool empty_vendor_answer();

    // A part of a long answer came: the answer time starts again.
    void part_received();
    // The DLMS client dropped the answer to a request given up (abandon hook), or stopped waiting for it: the oldest
    // answer owed is paid.
    void abandoned_request_ended();

    // Stops a walk in flight (unlock hook); returns whether one was. The answer of the request in flight is owed.
    bool stop();
    // Forgets everything without a hook, what is owed included: the link is gone.
    void reset();

    // A request is in flight, or held back until the answers owed to abandoned requests are in. A walk waiting for
    // the reconnect it asked for (after a request error or a missing answer) is not: the page is started again and
    // goes on (resume()).
    bool in_flight() const { return state.in_flight() && !awaiting_resume; }
    // Answers still owed to abandoned requests.
    int owed_answers() const { return int(owed.size()); }
    bool empty() const { return state.empty(); }
    const Entry &front() const { return state.front(); }
    int progress() const { return state.progress(); }
    // Stores and publishes a progress value.
    void set_progress(int value);
    RequestQueue &queue() { return state; }
    const RequestQueue &queue() const { return state; }

private:
    // What came from the DLMS client.
    enum class Input
    {
        Value,
        Ack,
        Error,
        EmptyVendor
    };
    struct Owed
    {
        Entry::Kind kind;
        Info_Requesting_Data id;
    };

    void apply(const Step &step);
    // The answer to the request in flight came: the flag, the counts and the answer time end.
    void take_flight();
    void finish();
    void fail(const QString &error);
    // The request in flight is given up: its answer becomes owed.
    void owe_flight();
    // Sends the front now (hooks.send), arming the answer time.
    void dispatch();
    // Drops an input owed to an abandoned request; true when it was one (or when a held-back request is not out yet,
    // so nothing of this walk can be answered).
    bool drop_owed(Input input);
    // A missing answer counted: a reconnect while the policy allows one, else the walk gives up.
    void count_missing_answer();
    void arm(int ms);
    void disarm();
    void timed_out();

    RequestQueue state;
    std::deque<Owed> owed;
    bool held_back = false;       // the front waits for the owed answers before it leaves
    bool sent = false;            // the request in flight has left (an answer to it is taken)
    bool owes = false;            // ... and nothing has answered it yet (given up, its answer becomes owed)
    bool refused = false;         // the request in flight failed and a reconnect was asked for: resume() goes on
    bool awaiting_resume = false; // a reconnect was asked for (an error, a missing answer): resume() goes on
    bool reconnect_asked = false; // a missing answer asked for a reconnect, and nothing has answered since
    Entry::Kind sent_kind = Entry::Kind::Read;
    Info_Requesting_Data sent_id = Info_Requesting_Data(0);
    std::unique_ptr<QTimer> timer;
};
