#include "dlms/guruxcontroller.h"

#include "cosem/hdlc.h"
#include "cosem/security.h"
#include "dlms/cosem_object_registry.h"
#include "dlms/dlms_error_code.h"
#include "dlms/dlms_log.h"
#include "dlms/dlms_logical_names.h"
#include "dlms/request_table.h"
#include "dlms/uspd_helper.h"

#include <QTimer>

#include <algorithm>

namespace {

// The error text of a request that ended with its link, on the wire or waiting to leave.
const std::string link_lost_text = "Link lost before the answer came";

cosem::Bytes to_bytes(const QByteArray &b)
{
    return cosem::Bytes(reinterpret_cast<const uint8_t *>(b.constData()),
                        reinterpret_cast<const uint8_t *>(b.constData()) + b.size());
}

QByteArray to_qbytes(const cosem::Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

bool is_nonzero_number_or_boolean(const cosem::Value &v)
{
    using cosem::DataType;
    switch (v.type()) {
    case DataType::Boolean:
        return v.toBool();
    case DataType::Float32:
    case DataType::Float64:
        return v.toDouble() != 0.0;
    default:
        return v.isInteger() && v.toUInt64() != 0;
    }
}

// Log text of an AARE that refused the association, naming the authentication level asked for.
const char *failed_association_text(cosem::Authentication level)
{
    switch (level) {
    case cosem::Authentication::Low:
        return "Low Authentication failed. Error:";
    case cosem::Authentication::High:
        return "High Authentication failed. Error:";
    default:
        return "Association without authentication failed. Error:";
    }
}

void wipe(QByteArray &b)
{
    std::fill(b.begin(), b.end(), '\0');
    b.clear();
}

} // namespace

GuruxController::GuruxController(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
    qRegisterMetaType<DLMS_ERROR_CODE>("DLMS_ERROR_CODE");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<DLMSControllerStates>("DLMSControllerStates");
    qRegisterMetaType<Request_Types>("Request_Types");

    tmr_wait_answer = new QTimer(this);
    tmr_wait_answer->setInterval(default_wait_answer_ms);
    tmr_wait_answer->setSingleShot(false);
    connect(tmr_wait_answer, &QTimer::timeout, this, &GuruxController::tmr_wait_answer_timeout);

    alive_timer = new QTimer(this);
    alive_timer->setSingleShot(false);
    set_keep_alive_interval(default_keep_alive_ms);
    connect(alive_timer, &QTimer::timeout, this, &GuruxController::alive_timer_timeout);
}

void GuruxController::emit_value(const QVariant &value)
{
    emit signal_data_from_device(value);
    // A value is dispatched while its request's record is the current one, so its caller is known here.
    emit signal_answer_to(assoc.current.caller, value);
}

// ============================================================================================== outcomes
// The caller hears first, then every listener (the window, which decides after the pages what a missing answer
// means for the link).

void GuruxController::tell_refused(const QObject *caller, const std::string &name, DLMS_ERROR_CODE code,
                                   const std::string &text)
{
    emit refused_to(caller, name, code, text);
    emit error_request(name, code, text);
}

void GuruxController::tell_no_answer(const QObject *caller)
{
    emit no_answer_to(caller);
    emit no_answer_from_meter();
}

void GuruxController::tell_set_done(const QObject *caller)
{
    emit set_done_to(caller, true);
    emit set_request_done(true);
}

void GuruxController::tell_method_done(const QObject *caller)
{
    emit method_done_to(caller, true);
    emit method_request_done(true);
}

void GuruxController::tell_empty_vendor_answer(const QObject *caller)
{
    emit empty_vendor_answer_to(caller);
    emit signal_tervo5_from_device_empty_arr();
}

void GuruxController::tell_abandoned(const QObject *caller)
{
    emit abandoned_to(caller);
    emit abandoned_request_ended();
}

void GuruxController::tell_part_received(const QObject *caller)
{
    emit part_received_to(caller);
    emit part_frame_recieved();
}

void GuruxController::wipe_frames(Request &request)
{
    wipe(request.last_sent);
    for (QByteArray &f : request.frames_left)
        wipe(f);
    request.frames_left.clear();
}

GuruxController::~GuruxController()
{
    wipe_frames(assoc.current);
    for (Request &r : assoc.waiting)
        wipe_frames(r);
}

int GuruxController::wait_answer_interval() const
{
    return tmr_wait_answer->interval();
}

int GuruxController::keep_alive_interval() const
{
    return alive_timer->interval();
}

bool GuruxController::is_keep_alive_active() const
{
    return alive_timer->isActive();
}

QString GuruxController::request_to_str(Info_Requesting_Data r)
{
    return USPD_Helper::request_to_str(r);
}

std::string GuruxController::current_name() const
{
    return assoc.current.object ? assoc.current.object->name() : std::string();
}

// ============================================================================================== association

void GuruxController::slot_connect(uint32_t client, const QByteArray &passw)
{
    // The requests of the association before end for their callers before anything of the new one is sent.
    end_outstanding_requests();
    // Nothing of the association before reaches the new one: its timers (the answer time and its count of sends,
    // the keep-alive), its frames, half an answer, a stop, a vendor answer it waited for.
    tmr_wait_answer->stop();
    alive_timer->stop();
    assoc = Association();
    create_meter_client();
    failure = AssociationFailure::WrongPassword;

    meter_client->set_password(passw.toStdString());
    set_client_addr(client);

    if (meter_client->setServerAddress(1, physical_address) != cosem::Ok)
        qCWarning(lcDlms) << "Physical address out of range:" << physical_address;
    qCDebug(lcDlms) << "Client address:" << client << "physical_address Meter address:" << physical_address
                    << "Server address:" << meter_client->settings().serverAddress.value;
    InitializeConnection();
}

void GuruxController::create_meter_client()
{
    meter_client.reset();
    meter_client = std::make_unique<GuruxClient>();
    add_objects();
}

void GuruxController::add_objects()
{
    for (const CosemObjectEntry &entry : cosem_object_registry()) {
        cosem::Obis ln{};
        if (!cosem::parseObis(entry.logical_name, ln)) {
            qCWarning(lcDlms) << "Bad logical name in the object registry:" << entry.logical_name.c_str();
            continue;
        }
        meter_client->objects().add(uint16_t(entry.object_type), ln);
    }
}

void GuruxController::set_client_addr(unsigned client)
{
    cosem::Authentication auth = cosem::Authentication::None;
    if (client == 32)
        auth = cosem::Authentication::Low;
    else if (client == 48)
        auth = cosem::Authentication::High;
    meter_client->setAuthentication(auth);
    meter_client->setClientAddress(client);
}

void GuruxController::set_physical_address(int address)
{
    physical_address = address;
}

void GuruxController::InitializeConnection()
{
    qCDebug(lcDlms) << "Initialize Connection...";
    current_state = DLMS_STATE_CONNECTING;
    assoc.reply.clear();
    make_SNRMRequest();
}

void GuruxController::make_SNRMRequest()
{
    qCDebug(lcDlms) << "SNRMRequest()";
    cosem::Frames frames;
    const int rc = meter_client->snrmRequest(frames);
    if (rc != cosem::Ok) {
        qCDebug(lcDlms) << "SNRMRequest failed. Error:" << dlms_error_text(rc);
        return;
    }
    assoc.step = 0;
    send_data(frames);
}

void GuruxController::make_AARQRequest()
{
    qCDebug(lcDlms) << "AARQRequest()";
    cosem::Frames frames;
    const int rc = meter_client->aarqRequest(frames);
    if (rc != cosem::Ok) {
        if (rc == cosem::ApplicationContextNameNotSupported)
            qCDebug(lcDlms) << "Use Logical Name referencing is wrong. Change it!";
        qCDebug(lcDlms) << "AARQRequest failed. Error:" << dlms_error_text(rc);
        return;
    }
    assoc.step = 1;
    // The AARQ carries the password of low-level authentication. Longer than the meter's information field it
    // goes in segments, each sent when the meter has acknowledged the one before.
    send_queued(frames, meter_client->settings().authentication != cosem::Authentication::None);
}

void GuruxController::make_Authentication()
{
    qCDebug(lcDlms) << "Authentication()";
    cosem::Frames frames;
    const int rc = meter_client->applicationAssociationRequest(frames);
    if (rc != cosem::Ok) {
        qCDebug(lcDlms) << "Authentication failed. Error:" << dlms_error_text(rc);
        return;
    }
    assoc.step = 2;
    send_queued(frames, true);
}

// ============================================================================================== sending

void GuruxController::send(const QByteArray &frame, bool secret)
{
    // The engine takes from now on only the answer to this frame.
    if (meter_client)
        meter_client->frameSent(to_bytes(frame));
    assoc.current.last_sent = frame;
    assoc.current.last_sent_secret = secret;
    tmr_wait_answer->start();
    emit signal_HDLC_to_device(frame);
}

void GuruxController::send_data(const cosem::Frames &frames, bool secret)
{
    // A request longer than the meter's information field goes in segments, each after the meter's RR to the one
    // before (a window of one frame).
    if (frames.size() > 1) {
        send_queued(frames, secret);
        return;
    }
    for (const cosem::Bytes &f : frames)
        send(to_qbytes(f), secret);
}

void GuruxController::send_queued(const cosem::Frames &frames, bool secret)
{
    clear_queue_write_to_meter();
    for (const cosem::Bytes &f : frames)
        assoc.current.frames_left.push_back(to_qbytes(f));
    assoc.current.frames_secret = secret;
    if (!assoc.current.frames_left.empty())
        send(assoc.current.frames_left.front(), secret);
}

void GuruxController::resend_as_asked()
{
    const int ns = meter_client ? meter_client->resendSequence() : -1;
    // Only the request being waited for goes again, and no more often than the answer timer would send it.
    if (ns < 0 || assoc.current.last_sent.isEmpty() || !tmr_wait_answer->isActive() || assoc.current.given_up ||
        assoc.current.resends > 1)
        return;
    const bool queued = !assoc.current.frames_left.empty() && assoc.current.frames_left.front() == assoc.current.last_sent;
    cosem::Frames frames;
    if (queued) {
        for (const QByteArray &f : assoc.current.frames_left)
            frames.push_back(to_bytes(f));
    } else {
        frames.push_back(to_bytes(assoc.current.last_sent));
    }
    if (meter_client->resequence(frames, ns) != cosem::Ok)
        return;
    // The meter never heard a frame before this one (a request given up while it was lost on the line): the
    // request goes again at once with the N(S) the meter expects.
    qCDebug(lcDlms) << "The meter expects the frame N(S)" << ns << ": the request goes again with it";
    if (queued) {
        for (size_t i = 0; i < frames.size(); ++i) {
            wipe(assoc.current.frames_left[i]);
            assoc.current.frames_left[i] = to_qbytes(frames[i]);
        }
    }
    ++assoc.current.resends;
    send(to_qbytes(frames.front()), assoc.current.last_sent_secret);
}

bool GuruxController::write_next_data_to_meter()
{
    if (!assoc.current.frames_left.empty()) {
        wipe(assoc.current.frames_left.front());
        assoc.current.frames_left.pop_front();
    }
    if (assoc.current.frames_left.empty())
        return false;
    qCDebug(lcDlms) << "Send next part of data";
    start_wait_answer_timer();
    send(assoc.current.frames_left.front(), assoc.current.frames_secret);
    return true;
}

void GuruxController::begin_page_request()
{
    assoc.current.kind = Request::Kind::Page;
    assoc.current.on_wire = true;
    assoc.current.given_up = false;
    assoc.current.stop_asked = false;
    assoc.current.resends = 0;
    // A new request starts its answer from nothing.
    drop_partial_answer();
}

void GuruxController::drop_partial_answer()
{
    assoc.reply.clear();
    assoc.received.clear();
}

bool GuruxController::refused_after_release(const char *what)
{
    if (!assoc.released && !assoc.releasing)
        return false;
    // The engineer closes the link (or has closed it): the meter would answer a request with DM, which tells
    // nothing about this association. The pages are told of the end by the disconnect itself.
    qCDebug(lcDlms) << what << "after the release of the link: not sent";
    return true;
}

void GuruxController::take_turn(const QObject *caller, std::string name)
{
    // The record of the request before goes; only its answer, when given up and still owed, is dropped.
    const bool answer_owed = assoc.current.given_up;
    Request request;
    request.kind = Request::Kind::Page;
    request.caller = caller;
    request.name = std::move(name);
    request.given_up = answer_owed;
    wipe_frames(assoc.current);
    assoc.current = std::move(request);
}

bool GuruxController::wait_for_flight(std::function<void()> request, std::string name)
{
    if (assoc.leaving) {
        // The request leaving now is the one that waited longest: its record is the current one already.
        assoc.leaving = false;
        return false;
    }
    const QObject *owner = sender();
    if (!assoc.current.on_wire && assoc.waiting.empty()) {
        take_turn(owner, std::move(name));
        return false;
    }
    if (assoc.current.on_wire && assoc.current.kind == Request::Kind::KeepAlive && !assoc.current.given_up) {
        // The page's request goes next; the keep-alive is not sent again, and its own answer only tells that the
        // meter is there.
        assoc.current.given_up = true;
    }
    // One request on the wire per association: a request that arrives meanwhile (another page's, the serial-number
    // check's) waits for its turn instead of replacing it, so that every request gets its own answer.
    qCDebug(lcDlms) << "Request waits for the answer to the request on the wire";
    Request waiting;
    waiting.kind = Request::Kind::Page;
    waiting.caller = owner;
    waiting.name = std::move(name);
    waiting.send = std::move(request);
    assoc.waiting.push_back(std::move(waiting));
    return true;
}

void GuruxController::end_flight()
{
    assoc.current.on_wire = false;
    // A waiting request that cannot be built ends at once (its caller is told): the next one leaves then.
    while (!assoc.current.on_wire && !assoc.waiting.empty()) {
        Request request = std::move(assoc.waiting.front());
        assoc.waiting.pop_front();
        qCDebug(lcDlms) << "The waiting request leaves";
        std::function<void()> send = std::move(request.send);
        take_turn(request.caller, std::move(request.name));
        assoc.leaving = true;
        send();
        assoc.leaving = false;
    }
}

void GuruxController::end_abandoned_flight()
{
    const bool page = assoc.current.on_wire && assoc.current.kind == Request::Kind::Page;
    assoc.current.on_wire = false;
    if (page)
        tell_abandoned(assoc.current.caller);
    end_flight();
}

void GuruxController::abandon_request()
{
    // Only the caller's own request is given up: another caller's, on the wire or waiting, goes on and its answer
    // reaches that caller.
    const QObject *owner = sender();
    if (!assoc.current.on_wire || assoc.current.kind != Request::Kind::Page || assoc.current.given_up ||
        assoc.current.caller != owner) {
        for (auto it = assoc.waiting.rbegin(); it != assoc.waiting.rend(); ++it) {
            if (it->caller != owner)
                continue;
            qCDebug(lcDlms) << "Waiting request abandoned: not sent";
            assoc.waiting.erase(std::next(it).base());
            tell_abandoned(owner);
            return;
        }
        return;
    }
    qCDebug(lcDlms) << "Request abandoned: its answer will be dropped";
    assoc.current.given_up = true;
    assoc.current.vendor = false;
    // The frames of a write that have not left stay unsent.
    clear_queue_write_to_meter();
}

void GuruxController::clear_queue_write_to_meter()
{
    for (QByteArray &f : assoc.current.frames_left)
        wipe(f);
    assoc.current.frames_left.clear();
}

// ============================================================================================== answer timer

void GuruxController::stop_wait_answer_timer()
{
    tmr_wait_answer->stop();
    assoc.current.resends = 0;
}

void GuruxController::link_lost()
{
    stop_wait_answer_timer();
    // A connect started since then is left alone: its own answers decide its state.
    if (current_state != DLMS_STATE_CONNECTED)
        return;
    qCDebug(lcDlms) << "Link lost: association ended";
    stop_keep_alive();
    clear_queue_write_to_meter();
    assoc.current.vendor = false;
    assoc.received.clear();
    assoc.reply.clear();
    assoc.releasing = false;
    assoc.link_up = false;
    current_state = DLMS_STATE_DISCONNECTED;
    end_outstanding_requests();
}

void GuruxController::end_outstanding_requests()
{
    // Nothing is on the wire any more, and a request waiting for an answer of the old link never leaves.
    Request on_wire = std::move(assoc.current);
    std::deque<Request> never_sent;
    never_sent.swap(assoc.waiting);
    assoc.current = Request();
    wipe_frames(on_wire);
    const bool page_on_wire = on_wire.on_wire && on_wire.kind == Request::Kind::Page;
    // Each caller hears the end of its own request, in the order the requests came: the one on the wire first, then
    // the waiting ones. A page that gave its request up hears that it is over.
    if (page_on_wire && on_wire.given_up)
        tell_abandoned(on_wire.caller);
    else if (page_on_wire)
        tell_refused(on_wire.caller, on_wire.object ? on_wire.object->name() : on_wire.name, cosem::InvalidState,
                     link_lost_text);
    for (const Request &request : never_sent)
        tell_refused(request.caller, request.name, cosem::InvalidState, link_lost_text);
}

void GuruxController::start_wait_answer_timer()
{
    tmr_wait_answer->start();
}

void GuruxController::set_tmr_wait_answer_interval(int interval_ms)
{
    tmr_wait_answer->setInterval(interval_ms);
}

void GuruxController::tmr_wait_answer_timeout()
{
    qCDebug(lcDlms) << "GuruxController::tmr_wait_answer_timeout(). resends"
                    << assoc.current.resends;
    if (assoc.current.on_wire && assoc.current.given_up) {
        // An abandoned request is not sent again: after its answer time the next request may leave.
        qCDebug(lcDlms) << "No answer to the abandoned request";
        stop_wait_answer_timer();
        drop_partial_answer();
        assoc.current.last_sent.clear();
        end_abandoned_flight();
        return;
    }
    if (assoc.current.resends > 1 || assoc.current.last_sent.isEmpty()) {
        stop_wait_answer_timer();
        // The vendor answer awaited will not come; a later set response answers another request.
        assoc.current.vendor = false;
        // Nothing of the answer given up (segments or blocks joined so far) reaches the next request.
        drop_partial_answer();
        assoc.current.given_up = true;
        const bool page = assoc.current.on_wire && assoc.current.kind == Request::Kind::Page;
        if (assoc.current.on_wire && assoc.current.kind == Request::Kind::KeepAlive)
            qCDebug(lcDlms) << "No answer to the keep-alive";
        assoc.current.on_wire = false;
        tell_no_answer(page ? assoc.current.caller : nullptr);
        end_flight();
        return;
    }
    if (assoc.current.last_sent_secret)
        qCDebug(lcDlms).noquote() << "GuruxController::tmr_wait_answer_timeout(). Repeat request: <masked,"
                                  << assoc.current.last_sent.size() << "bytes>";
    else
        qCDebug(lcDlms).noquote() << "GuruxController::tmr_wait_answer_timeout(). Repeat request:"
                                  << QString::fromLatin1(assoc.current.last_sent.toHex(' ').toUpper());
    ++assoc.current.resends;
    // The bytes of an answer left incomplete are dropped: the meter repeats the answer whole.
    assoc.received.clear();
    send(assoc.current.last_sent, assoc.current.last_sent_secret);
}

// ============================================================================================== reception

void GuruxController::data_from_meter_ready(const QByteArray &data)
{
    assoc.received.append(data);
    if (!meter_client) {
        assoc.received.clear();
        return;
    }
    const cosem::Bytes bytes = to_bytes(assoc.received);
    size_t consumed = 0;
    const int rc = meter_client->getData(bytes, assoc.reply, &consumed);

    if (assoc.releasing) {
        assoc.received.clear();
        const bool ended =
            (rc == cosem::Ok && assoc.reply.frameType() == cosem::HdlcFrameType::UA) || rc == cosem::DisconnectedMode;
        assoc.reply.clear();
        if (rc == cosem::FrameIncomplete)
            assoc.received =
                QByteArray(reinterpret_cast<const char *>(bytes.data() + consumed), int(bytes.size() - consumed));
        if (!ended)
            return; // an answer still on its way from before the DISC
        qCDebug(lcDlms) << "Link released";
        assoc.releasing = false;
        assoc.link_up = false;
        current_state = DLMS_STATE_DISCONNECTED;
        emit link_released();
        return;
    }
    if (rc == cosem::RepeatedFrame) {
        // The meter sent an answer again (it answered a resent request too), or the link delivered a frame twice:
        // the copy is dropped, and the answer timer goes on watching the request that is outstanding.
        qCDebug(lcDlms) << "Repeated frame dropped";
        assoc.received.remove(0, int(consumed));
        return;
    }
    if (rc == cosem::StaleAnswer) {
        // An answer to an earlier request (given up or replaced) that came late: it counts in the link's sequence,
        // its content answers nobody, and the answer timer goes on watching the request on the wire.
        qCDebug(lcDlms) << "Answer to an earlier request dropped";
        assoc.received.remove(0, int(consumed));
        return;
    }

    if (rc == cosem::FrameIncomplete) {
        qCDebug(lcDlms) << "DLMS_ERROR_CODE_FALSE. Waiting missing data...";
        // The answer timer keeps watching the request: when the rest never comes, the request is sent again
        // and finally reported as unanswered.
        if (tmr_wait_answer->isActive())
            start_wait_answer_timer();
        return;
    }
    if (rc == cosem::FrameRejected) {
        // REJ or RNR: the meter did not take the frame. The frame stays the one to resend, the answer timer keeps
        // running, and the answer assembled so far is kept for the resent request.
        assoc.received.clear();
        qCDebug(lcDlms) << "Error occured." << dlms_error_text(rc);
        qCDebug(lcDlms) << "Error: DLMS_ERROR_CODE_REJECTED";
        resend_as_asked();
        return;
    }

    if (current_state == DLMS_STATE_CONNECTING &&
        (rc == cosem::Ok || assoc.reply.frameType() == cosem::HdlcFrameType::I) &&
        (assoc.step == 0) != (assoc.reply.frameType() == cosem::HdlcFrameType::UA)) {
        // An answer of an earlier attempt that came late (a meter that froze and came back answers the requests of
        // the association before and every copy of the SNRM): it answers no step of this association, whatever its
        // result (a refusal of an old request refuses nothing of this one). It is dropped, and the answer timer goes
        // on watching the frame on the wire.
        qCDebug(lcDlms) << "Late answer of an earlier association attempt dropped";
        assoc.received.remove(0, int(consumed));
        assoc.reply.clear();
        return;
    }

    if (current_state == DLMS_STATE_CONNECTING && assoc.step == 0 && rc == cosem::DisconnectedMode) {
        // Before the UA a DM may answer a frame of the link before (a request sent again after the meter had ended
        // that link): it is no answer to the SNRM, which the answer timer goes on watching.
        qCDebug(lcDlms) << "DM before the UA: the answer to the SNRM is awaited further";
        assoc.received.remove(0, int(consumed));
        assoc.reply.clear();
        return;
    }

    if (rc == cosem::Ok && assoc.reply.frameType() == cosem::HdlcFrameType::RR && assoc.current.frames_left.size() < 2 &&
        current_state != DLMS_STATE_DISCONNECTED) {
        // An RR that acknowledges the request (a busy meter: taken, nothing to send yet) or a segment of it, with no
        // segment left to send, is no answer: the answer timer goes on watching the request, and at its end the
        // request goes again as for any missing answer. An answer half-joined stays as it is.
        qCDebug(lcDlms) << "RR without a segment to send: the answer is still awaited";
        assoc.received.remove(0, int(consumed));
        return;
    }

    if (current_state == DLMS_STATE_CONNECTED &&
        (rc == cosem::UnexpectedAnswer || (rc == cosem::Ok && assoc.reply.frameType() == cosem::HdlcFrameType::UA))) {
        // A frame no request asks for in an association (UI, UA, an unknown control field): dropped, and the answer
        // timer goes on watching the request that is outstanding.
        qCDebug(lcDlms) << "Frame that answers no request dropped";
        assoc.received.remove(0, int(consumed));
        if (rc == cosem::Ok)
            assoc.reply.clear();
        return;
    }

    stop_wait_answer_timer();
    assoc.current.last_sent.clear();

    if (assoc.current.given_up && current_state == DLMS_STATE_CONNECTED) {
        if (assoc.current.on_wire && assoc.current.kind == Request::Kind::KeepAlive && rc == cosem::Ok &&
            !assoc.reply.isMoreData() &&
            assoc.reply.command() == cosem::apdu::GetResponse) {
            // The keep-alive's own answer (the engine took it by its N(R) and invoke id) while a page's request
            // waited behind it: the meter is there. The page's request leaves now.
            qCDebug(lcDlms) << "Keep-alive answered while a request waited";
            keep_alive_recieved();
            assoc.received.clear();
            assoc.reply.clear();
            end_abandoned_flight();
            return;
        }
        // The pages were told that the meter did not answer, or the page abandoned the request; what the meter
        // sends now answers nobody (a long answer is not asked for further).
        qCDebug(lcDlms) << "Late answer to a request given up: dropped";
        assoc.received.clear();
        assoc.reply.clear();
        if (assoc.current.on_wire)
            end_abandoned_flight();
        return;
    }

    if (rc != cosem::Ok) {
        const std::string text = rc == cosem::ExceptionResponse
                                     ? cosem::exceptionText(assoc.reply.exceptionStateError(), assoc.reply.exceptionServiceError())
                                     : cosem::errorText(rc);
        assoc.received.clear();
        assoc.reply.clear();
        assoc.current.vendor = false;
        qCDebug(lcDlms) << "Error occured." << QString::fromStdString(text);
        if (rc == cosem::HardwareFault) {
            qCDebug(lcDlms) << "Error: DLMS_ERROR_CODE_HARDWARE_FAULT";
            handle_request_error(DLMS_ERROR_CODE(rc));
        } else if (rc == cosem::UndefinedObject) {
            handle_undefined_objects(DLMS_ERROR_CODE(rc));
        } else if (rc == cosem::UnacceptableFrame) {
            qCDebug(lcDlms) << "Error: DLMS_ERROR_CODE_UNACCEPTABLE_FRAME";
            handle_request_error(DLMS_ERROR_CODE(rc));
        } else {
            handle_request_error(DLMS_ERROR_CODE(rc), text);
        }
        if (current_state == DLMS_STATE_CONNECTED && assoc.current.on_wire)
            end_flight();
        return;
    }

    switch (current_state) {
    case DLMS_STATE_CONNECTING:
        handle_connecting_answer();
        return;
    case DLMS_STATE_CONNECTED:
        handle_connected_answer();
        return;
    default:
        // No association: the frame is not acted on.
        assoc.reply.clear();
        assoc.received.clear();
        return;
    }
}

void GuruxController::handle_connecting_answer()
{
    if (assoc.reply.frameType() == cosem::HdlcFrameType::RR) {
        // The meter took a segment of the AARQ or of the authentication request: the next one goes out.
        assoc.received.clear();
        assoc.reply.clear();
        write_next_data_to_meter();
        return;
    }
    if (assoc.reply.isMoreData()) {
        // A segment of the AARE or of the meter's reply to the challenge (its UA offered a short information
        // field): acknowledge it with an RR and answer only the whole APDU.
        assoc.received.clear();
        cosem::Frames frames;
        const int rc = meter_client->receiverReady(assoc.reply, frames);
        if (rc != cosem::Ok) {
            qCDebug(lcDlms) << "Reciever Ready data failed. Error:" << dlms_error_text(rc);
            return;
        }
        send_data(frames);
        return;
    }
    clear_queue_write_to_meter();
    switch (assoc.step) {
    case 0: {
        const int rc = meter_client->parseUaResponse(assoc.reply);
        if (rc != cosem::Ok) {
            qCDebug(lcDlms) << "Parse UAResponse failed. Error:" << dlms_error_text(rc);
            assoc.received.clear();
            assoc.reply.clear();
            fail_association(AssociationFailure::UnexpectedAnswer);
            return;
        }
        assoc.received.clear();
        assoc.reply.clear();
        assoc.link_up = true;
        qCDebug(lcDlms) << "Information field length:" << meter_client->station().maxInfoTransmit();
        make_AARQRequest();
        return;
    }
    case 1: {
        const int rc = meter_client->parseAareResponse(assoc.reply);
        assoc.received.clear();
        assoc.reply.clear();
        if (rc != cosem::Ok) {
            if (rc == cosem::ApplicationContextNameNotSupported)
                qCDebug(lcDlms) << "Use Logical Name referencing is wrong. Change it!";
            qCDebug(lcDlms) << failed_association_text(meter_client->settings().authentication) << dlms_error_text(rc)
                            << "Error code:" << rc;
            fail_association(association_failure_of(rc));
            return;
        }
        if (meter_client->settings().authentication == cosem::Authentication::High) {
            make_Authentication();
            return;
        }
        if (meter_client->settings().authentication == cosem::Authentication::Low)
            qCDebug(lcDlms) << "Connected to meter with LOW PASSWORD!";
        else
            qCDebug(lcDlms) << "Connected to meter without authentication!";
        current_state = DLMS_STATE_CONNECTED;
        emit state_changed(DLMS_STATE_CONNECTED);
        return;
    }
    case 2: {
        bool wrong_password = false;
        if (assoc.reply.hasValue()) {
            const cosem::Value &v = assoc.reply.value();
            wrong_password = v.type() != cosem::DataType::OctetString && !is_nonzero_number_or_boolean(v);
        }
        AssociationFailure why = AssociationFailure::WrongPassword;
        if (wrong_password) {
            qCDebug(lcDlms) << "High Authentication failed. WRONG HIGH PASSWORD!";
        } else {
            const int rc = meter_client->parseApplicationAssociationResponse(assoc.reply);
            if (rc == cosem::Ok) {
                qCDebug(lcDlms) << "Connected to meter with HIGH PASSWORD!";
                assoc.received.clear();
                assoc.reply.clear();
                current_state = DLMS_STATE_CONNECTED;
                emit state_changed(DLMS_STATE_CONNECTED);
                return;
            }
            qCDebug(lcDlms) << "High Authentication failed. Error:" << dlms_error_text(rc);
            // The meter's reply that fails the check, or its refusal of the reply to its challenge, refuses the
            // password; any other result, or an answer of another service, does not.
            if (rc != cosem::ReadWriteDenied && rc != cosem::OtherReason)
                why = association_failure_of(rc);
        }
        assoc.received.clear();
        assoc.reply.clear();
        fail_association(why);
        return;
    }
    default:
        assoc.reply.clear();
        assoc.received.clear();
        return;
    }
}

// What an error answering a request of the association tells: only a refused authentication is a wrong password.
GuruxController::AssociationFailure GuruxController::association_failure_of(int rc)
{
    switch (rc) {
    case cosem::AuthenticationFailure:
        return AssociationFailure::WrongPassword;
    case cosem::DisconnectedMode:
    case cosem::UnacceptableFrame:
    case cosem::ExceptionResponse:
    case cosem::AssociationRejectedPermanent:
    case cosem::AssociationRejectedTransient:
    case cosem::AssociationNoReasonGiven:
    case cosem::ApplicationContextNameNotSupported:
    case cosem::AuthenticationMechanismNameNotRecognised:
    case cosem::AuthenticationMechanismNameRequired:
    case cosem::AuthenticationRequired:
        return AssociationFailure::Refused;
    default:
        // A data-access or action result refuses the request; anything else is no answer to it.
        return rc > cosem::Ok && rc <= cosem::OtherReason ? AssociationFailure::Refused
                                                          : AssociationFailure::UnexpectedAnswer;
    }
}

void GuruxController::fail_association(AssociationFailure why)
{
    failure = why;
    current_state = DLMS_STATE_FAILED;
    emit state_changed(DLMS_STATE_FAILED);
}

void GuruxController::handle_connected_answer()
{
    if (assoc.reply.isMoreData()) {
        qCDebug(lcDlms) << "OK! But Need more data";
        if (assoc.current.stop_asked && assoc.reply.moreData() == cosem::MoreData::Block) {
            assoc.current.stop_asked = false;
            assoc.received.clear();
            assoc.reply.clear();
            qCDebug(lcDlms) << "Reading stopped";
            reset_current_reading_object();
            start_keep_alive();
            // The stopped request ends for its caller as one given up.
            end_abandoned_flight();
            return;
        }
        assoc.received.clear();
        tell_part_received(assoc.current.caller);
        cosem::Frames frames;
        const int rc = meter_client->receiverReady(assoc.reply, frames);
        if (rc != cosem::Ok) {
            qCDebug(lcDlms) << "Reciever Ready data failed. Error:" << dlms_error_text(rc);
            return;
        }
        start_wait_answer_timer();
        send_data(frames);
        return;
    }

    qCDebug(lcDlms) << "OK! No more data";
    assoc.current.stop_asked = false;
    assoc.received.clear();
    if (write_next_data_to_meter())
        return;

    const bool keep_alive = assoc.current.kind == Request::Kind::KeepAlive;
    assoc.current.on_wire = false;
    switch (assoc.reply.command()) {
    case 0:
        qCDebug(lcDlms) << "DLMS_COMMAND_NONE";
        update_value();
        break;
    case cosem::apdu::GetResponse:
        qCDebug(lcDlms) << "DLMS_COMMAND_GET_RESPONSE";
        if (keep_alive) {
            keep_alive_recieved();
            assoc.reply.clear();
        } else {
            update_value();
        }
        break;
    case cosem::apdu::SetResponse:
        if (assoc.current.vendor)
            handle_vendor_reply();
        else
            object_set(assoc.current.object, cosem::Ok);
        assoc.reply.clear();
        break;
    case cosem::apdu::ActionResponse:
        assoc.reply.clear();
        object_action_done(assoc.current.object, cosem::Ok);
        break;
    default: {
        const int command = assoc.reply.command();
        qCDebug(lcDlms) << "Unsupported DLMS_COMMAND! Command:" << command;
        assoc.reply.clear();
        if (assoc.current.object)
            tell_refused(assoc.current.caller, current_name(), cosem::Ok,
                         "Unsupported DLMS command. Command: " + std::to_string(command));
        start_keep_alive();
        break;
    }
    }
    end_flight();
}

// ============================================================================================== keep-alive

void GuruxController::start_keep_alive()
{
    assoc.keep_alive_first = true;
    alive_timer->start();
    qCDebug(lcDlms) << "Keep Aliver started";
}

void GuruxController::stop_keep_alive()
{
    alive_timer->stop();
    if (assoc.keep_alive_in_progress && assoc.current.on_wire && assoc.current.kind == Request::Kind::KeepAlive)
        qCDebug(lcDlms) << "The keep-alive's answer is still due: the next request waits for it";
    assoc.keep_alive_in_progress = false;
    qCDebug(lcDlms) << "Keep Aliver stopped";
}

void GuruxController::set_keep_alive_interval(int msecs)
{
    if (!alive_timer->isActive())
        alive_timer->setInterval(msecs);
}

void GuruxController::alive_timer_timeout()
{
    if (assoc.keep_alive_first) {
        assoc.keep_alive_first = false;
        qCDebug(lcDlms) << "FIRST KEEP ALIVE!";
        do_keep_alive();
        return;
    }
    if (!assoc.keep_alive_answered) {
        qCDebug(lcDlms) << "NO KEEP ALIVE!";
        stop_keep_alive();
        emit no_keep_alive();
        return;
    }
    assoc.keep_alive_answered = false;
    qCDebug(lcDlms) << "KEEP ALIVE!";
    do_keep_alive();
}

void GuruxController::do_keep_alive()
{
    assoc.keep_alive_in_progress = true;
    if (!meter_client || refused_after_release("Keep-alive"))
        return;
    if (assoc.current.on_wire || !assoc.waiting.empty()) {
        // A request is on the wire: its own answer time watches the link, and a second one would overtake it.
        qCDebug(lcDlms) << "Keep-alive skipped: a request is on the wire";
        assoc.keep_alive_answered = true;
        return;
    }
    cosem::Frames frames;
    if (meter_client->keepAlive(frames) != cosem::Ok)
        return;
    // The keep-alive answers nobody's request: its record has no caller and no object.
    wipe_frames(assoc.current);
    assoc.current = Request();
    assoc.current.kind = Request::Kind::KeepAlive;
    assoc.current.on_wire = true;
    send_data(frames);
}

void GuruxController::keep_alive_recieved()
{
    assoc.keep_alive_answered = true;
    if (alive_timer->isActive())
        qCDebug(lcDlms) << "KEEP ALIVE RECIEVED. TIMER ACTIVE.";
    reset_current_reading_object();
}

void GuruxController::release_link()
{
    if (!meter_client || !assoc.link_up) {
        emit link_released();
        return;
    }
    qCDebug(lcDlms) << "Release the link (DISC)";
    stop_keep_alive();
    stop_wait_answer_timer();
    // Nothing of the association leaves after the DISC: the callers hear of the end from the disconnect.
    wipe_frames(assoc.current);
    assoc.current = Request();
    assoc.waiting.clear();
    drop_partial_answer();
    cosem::Frames frames;
    meter_client->disconnectRequest(frames);
    assoc.releasing = true;
    assoc.released = true;
    for (const cosem::Bytes &f : frames)
        emit signal_HDLC_to_device(to_qbytes(f));
}

void GuruxController::stop_reading()
{
    // Only a request on the wire is stopped; the next request starts without the stop.
    if (assoc.current.on_wire && assoc.current.kind == Request::Kind::Page)
        assoc.current.stop_asked = true;
}

void GuruxController::reset_current_reading_object()
{
    assoc.current.object = nullptr;
    assoc.current.attribute = 0;
}
