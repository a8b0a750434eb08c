#pragma once
// The DLMS client: associates with the meter at the other end of the active link, turns request ids into DLMS
// requests over whole HDLC frames, resends unanswered frames, keeps the association alive, dispatches the
// answers as Qt values and carries the vendor commands. Frames in and out travel as signals; the engine
// (cosem/) builds and parses them.

#include "core/common_types.h"
#include "cosem/client.h"
#include "dlms/dlms_error_code.h"
#include "dlms/gurux_client.h"
#include "dlms/info_requesting_data.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

struct RequestAddress;

class GuruxController : public QObject
{
    Q_OBJECT
public:
    // Default periods; the main window sets others per link kind.
    static constexpr int default_wait_answer_ms = 9000;
    static constexpr int default_keep_alive_ms = 13000;

    explicit GuruxController(QObject *parent = nullptr);
    ~GuruxController() override;

    DLMSControllerStates state() const { return current_state; }
    // Why the last association failed (state_changed(DLMS_STATE_FAILED)): the meter refused the password, refused
    // the association for another reason (a refusal in the AARE that is not about the password, DM, an
    // exception-response), or answered the association with something that is no answer to it.
    enum class AssociationFailure
    {
        WrongPassword,
        Refused,
        UnexpectedAnswer
    };
    AssociationFailure association_failure() const { return failure; }
    // The engine client of the current association (null before the first connect).
    GuruxClient *client() const { return meter_client.get(); }
    int wait_answer_interval() const;
    int keep_alive_interval() const;
    bool is_keep_alive_active() const;

signals:
    void signal_HDLC_to_device(const QByteArray &data);
    void signal_data_from_device(const QVariant &vpdu);
    // The same value with the caller whose request it answers (the object whose signal reached request_object or
    // slot_tervo5_to_device; null for direct calls): the readers of the main window take only the answers to their
    // own requests.
    void signal_answer_to(const QObject *owner, const QVariant &vpdu);
    void state_changed(DLMSControllerStates state);
    void no_keep_alive();
    void no_answer_from_meter();
    void signal_tervo5_from_device_empty_arr();
    void set_request_done(bool result);
    void method_request_done(bool result);
    void error_request(const std::string &obis, DLMS_ERROR_CODE error, const std::string &error_string);
    void part_frame_recieved();
    // The HDLC link asked to end by release_link() has ended: the meter answered the DISC with UA or DM, or there
    // was no link to end (nothing was sent then).
    void link_released();
    // A request abandoned by its page (abandon_request) is over: its answer came and was dropped, its answer time
    // ran out, or it had not left yet. Pages that owe that answer stop waiting for it.
    void abandoned_request_ended();

    // Every way a request ends, with its caller (as signal_answer_to for values; null for a direct call and for the
    // client's own requests): a page or reader takes only the outcomes of its own requests. Each request ends with
    // exactly one of them, or with a value. The signals without a caller above say the same to every listener.
    // Refused by the meter, not buildable, or ended with the link (InvalidState): the object's logical name, the
    // code and its text.
    void refused_to(const QObject *caller, const std::string &obis, DLMS_ERROR_CODE error,
                    const std::string &error_string);
    void no_answer_to(const QObject *caller);
    void set_done_to(const QObject *caller, bool result);
    void method_done_to(const QObject *caller, bool result);
    void empty_vendor_answer_to(const QObject *caller);
    // The request its caller gave up (or "Стоп" ended) is over.
    void abandoned_to(const QObject *caller);
    // A piece of a long answer came; the rest is asked for.
    void part_received_to(const QObject *caller);

public slots:
    // A new association on the active link. Requests of the association before that are outstanding end for their
    // callers first, as with a lost link: none of them waits for an answer that will never come, and none takes an
    // answer of the new association for its own.
    void slot_connect(uint32_t client, const QByteArray &passw);
    void request_object(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method_index);
    void slot_tervo5_to_device(Info_Requesting_Data info, const QVariant &data_for_send = QVariant());
    void data_from_meter_ready(const QByteArray &data);
    void set_physical_address(int address);
    QString request_to_str(Info_Requesting_Data r);
    void start_keep_alive();
    void stop_keep_alive();
    void set_keep_alive_interval(int msecs);
    void stop_reading();
    void stop_wait_answer_timer();
    // The link under the association is gone: nothing is outstanding any more and the client is not connected. The
    // request on the wire and every waiting one end with error_request (InvalidState), each in its turn, so that
    // every caller hears the end of its own; a request its page gave up ends with abandoned_request_ended.
    void link_lost();
    void start_wait_answer_timer();
    void set_tmr_wait_answer_interval(int interval_ms);
    // Ends the HDLC link of the association with DISC, so that the meter is free for other clients at once; the
    // answer (UA or DM) gives link_released(). How long to wait for it is the caller's choice.
    void release_link();
    // The caller (the object whose signal reaches this slot) gives its own request up, and only its own. When that
    // request is on the wire its answer is dropped whenever it comes, the request is not sent again, the rest of a
    // write in several frames does not go out, and the next request waits for that answer (at most the rest of the
    // answer time). When it still waits to leave it is simply removed. Requests of other callers go on.
    void abandon_request();

private slots:
    void alive_timer_timeout();
    void tmr_wait_answer_timeout();

private:
    // ---- association ----
    void create_meter_client();
    void set_client_addr(unsigned client);
    void InitializeConnection();
    void make_SNRMRequest();
    void make_AARQRequest();
    void make_Authentication();
    void handle_connecting_answer();
    void handle_connected_answer();

    // ---- sending ----
    // `secret`: the frame may carry a password, a key or a vendor command and is never written to the log.
    void send(const QByteArray &frame, bool secret = false);
    void send_data(const cosem::Frames &frames, bool secret = false);
    void send_queued(const cosem::Frames &frames, bool secret);
    // The association under way failed for `why`: state 4, told with state_changed.
    void fail_association(AssociationFailure why);
    // What an error answering a request of the association tells of it.
    static AssociationFailure association_failure_of(int rc);
    // A request of a page is about to leave: it is the one on the wire, and its answer is awaited.
    void begin_page_request();
    // A request arriving while another one (a page's, the keep-alive, an abandoned one) is on the wire or waits
    // waits for its turn; true when `request` was kept to be sent then. False when it leaves now: its caller is then
    // the owner of the request on the wire.
    // `name`: the logical name of the object the request is for (empty for a vendor command).
    bool wait_for_flight(std::function<void()> request, std::string name = std::string());
    // A request of `caller` takes the wire: it gets a record of its own.
    void take_turn(const QObject *caller, std::string name);
    // After a DISC nothing more leaves on this association: true (and the request is dropped) then.
    bool refused_after_release(const char *what);
    // The answer half-joined (segments, blocks) of the request on the wire and the bytes of a frame not whole yet:
    // nothing of them is carried into the next request.
    void drop_partial_answer();
    // The request on the wire got its answer, or is over: a request waiting for it leaves.
    void end_flight();
    // The request given up on the wire is over: a page's abandoned request is reported ended, then the flight ends.
    void end_abandoned_flight();
    // The meter named in a REJ or an RR the frame it expects: the request on the wire goes again at once with that
    // N(S).
    void resend_as_asked();
    bool write_next_data_to_meter();
    void clear_queue_write_to_meter();

    // ---- keep-alive ----
    void do_keep_alive();
    void keep_alive_recieved();

    // ---- requests and answers ----
    // Hands a value out: to every listener, then with the caller of its request (signal_answer_to).
    void emit_value(const QVariant &value);
    // The other outcomes, each to every listener and then with the caller of its request.
    void tell_refused(const QObject *caller, const std::string &name, DLMS_ERROR_CODE code, const std::string &text);
    void tell_no_answer(const QObject *caller);
    void tell_set_done(const QObject *caller);
    void tell_method_done(const QObject *caller);
    void tell_empty_vendor_answer(const QObject *caller);
    void tell_abandoned(const QObject *caller);
    void tell_part_received(const QObject *caller);
    void reset_current_reading_object();
    void add_objects();
    void read_profile_buffer(Info_Requesting_Data id, const QVariant &value);
    void key_transfer(const QVariant &value);
    void update_value();
    void object_read(cosem::CosemObject *object, DLMS_ERROR_CODE code);
    void object_set(cosem::CosemObject *object, DLMS_ERROR_CODE code);
    void object_action_done(cosem::CosemObject *object, DLMS_ERROR_CODE code);
    void handle_undefined_objects(DLMS_ERROR_CODE code);
    // `text`: the error's text when it says more than the code (an exception-response's codes).
    void handle_request_error(DLMS_ERROR_CODE code, const std::string &text = std::string());
    void handle_vendor_reply();
    // Nothing is outstanding any more (the link is lost, or a new association begins): the request on the wire and
    // every waiting one end, each for its own caller, in the order they came. A request its page gave up ends with
    // abandoned_request_ended, any other with error_request (InvalidState).
    void end_outstanding_requests();
    // A request that could not be built: logged by the caller, reported to the page waiting for it.
    void report_unbuilt_request(const std::string &obis, int code);
    const RequestAddress *find_request_object(Info_Requesting_Data id);
    void print_object_data(std::string_view name, const std::vector<std::string> &values) const;
    std::string current_name() const;

    // One request of a caller, from its arrival to its end: who asked, what for, the frames it still has to send,
    // how often its frame went again, and whether its answer is still wanted.
    struct Request
    {
        enum class Kind
        {
            Step,     // a step of the association (SNRM, AARQ, authentication): its end is the association's state
            Page,     // a request of a page, of the identity reader or of the window
            KeepAlive // the keep-alive's get: its answer never reaches a caller
        };
        Kind kind = Kind::Step;
        // The caller (the object whose signal reached request_object or slot_tervo5_to_device; null for direct
        // calls and for the client's own requests): every outcome of the request goes to it alone.
        const QObject *caller = nullptr;
        // The logical name of the object asked (empty for a vendor command not built yet).
        std::string name;
        // What it reads, writes or calls, once found.
        cosem::CosemObject *object = nullptr;
        int attribute = 0;
        // A vendor command: its set response carries the meter's answer.
        bool vendor = false;
        // The frames of the request that have not left yet (the front one is on the wire), kept out of the log
        // when secret.
        std::deque<QByteArray> frames_left;
        bool frames_secret = false;
        // The frame on the wire, sent again when no answer comes, and how often it went again.
        QByteArray last_sent;
        bool last_sent_secret = false;
        uint16_t resends = 0;
        // Its answer is awaited (a page's request or the keep-alive).
        bool on_wire = false;
        // Its answer is dropped whenever it comes: its caller gave it up, or it went unanswered.
        bool given_up = false;
        // "Стоп" came while it was on the wire: a long answer is not asked for further.
        bool stop_asked = false;
        // Waiting: builds and sends it when its turn comes.
        std::function<void()> send;
    };
    // One association: made new at every connect, so that nothing of the one before (its requests, answers, counts,
    // a stop, half an answer) reaches it.
    struct Association
    {
        // The step under way while connecting: 0 SNRM, 1 AARQ, 2 the reply to the meter's challenge.
        uint32_t step = 0;
        // The meter's UA was taken and no DISC has ended the link since.
        bool link_up = false;
        // A DISC was sent; its UA or DM is awaited.
        bool releasing = false;
        // The link was released (DISC) on purpose: no request leaves until the next association.
        bool released = false;
        // Bytes of a frame not whole yet, and the answer being joined (segments, blocks).
        QByteArray received;
        cosem::Reply reply;
        // The request on the wire (or the last one, its answer given up).
        Request current;
        // Requests that wait for the answer to the request on the wire, in the order they came.
        std::deque<Request> waiting;
        // The front waiting request is being sent: it does not wait again.
        bool leaving = false;
        // The keep-alive: its next tick is its first, its last get was answered, a get is due.
        bool keep_alive_first = false;
        bool keep_alive_answered = false;
        bool keep_alive_in_progress = false;
    };

    // The frames of a request are wiped when it ends: they may carry a password, a key or a vendor command.
    static void wipe_frames(Request &request);

    std::unique_ptr<GuruxClient> meter_client;
    DLMSControllerStates current_state = DLMS_STATE_DISCONNECTED;
    Association assoc;
    int32_t physical_address = 0;
    QTimer *alive_timer = nullptr;
    QTimer *tmr_wait_answer = nullptr;
    AssociationFailure failure = AssociationFailure::WrongPassword;
};
