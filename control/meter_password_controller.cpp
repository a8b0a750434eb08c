/*
 * Carries one password exchange at a time between the settings tab and the meter. A read or write
 * first calls begin() to drop what was under way, queues one request, and send_head() either
 * dispatches it or holds it back while an older answer is still owed. Incoming values and
 * acknowledgements are sorted by `owed` against the request in flight; only one accepted as its
 * answer moves the exchange on. The queue, its in-flight flag, `writing` and `owed` are the shared
 * state. They must be read before they are cleared, since the kind of the front request decides
 * what is owed.
 */
#include "control/meter_password_controller.h"

#include "control/control_log.h"
#include "reading/request_walker.h"

#include <map>

namespace {

const std::map<PasswordType, QByteArray> &umapRequestsTervo5()
{
    static const std::map<PasswordType, QByteArray> table{
        {PASSWORD_LOW, QByteArray::fromHex("EF22")},
        {PASSWORD_HIGH, QByteArray::fromHex("EF23")},
    };
    return table;
}

constexpr char vendor_mark = char(0xEF);
// Two bytes of command head and the 16-byte password field.
constexpr int command_size = 18;
constexpr int low_tab_keep = 1; // the settings tab stays usable while a password changes

// How the owed answers are known: a vendor command is answered with a value, a DLMS write or method with an
// acknowledgement.
const QByteArray value_tag = QByteArrayLiteral("value");
const QByteArray ack_tag = QByteArrayLiteral("ack");

// The kind of a request tells which sort of answer it leaves behind. The same tags are passed to
// owed.sort(), so a late acknowledgement is not mistaken for a vendor value or the other way
// round.
QByteArray tag_of(RequestQueue::Entry::Kind kind)
{
    return kind == RequestQueue::Entry::Kind::Write || kind == RequestQueue::Entry::Kind::Method ? ack_tag
                                                                                                 : value_tag;
}

} // namespace

MeterPasswordController::MeterPasswordController(QObject *parent)
    : QObject(parent), owed(QStringLiteral("Meter passwords"), RequestWalker::default_answer_time())
{
    answer_timer.setSingleShot(true);
    connect(&answer_timer, &QTimer::timeout, this, &MeterPasswordController::answer_time_out);
}

// Worked out at each call, so a changed answer_time_ms or default counts from the next request on.
// Zero and negative values both select the default.
int MeterPasswordController::answer_time() const
{
    return answer_time_ms > 0 ? answer_time_ms : RequestWalker::default_answer_time();
}

bool MeterPasswordController::writes_by_dlms() const
{
    return !optimize_exchange && version >= Version_Communication_Soft{7, 6};
}

// at() throws std::out_of_range for a level the table does not hold, so a new level needs its own
// entry here.
QByteArray MeterPasswordController::tervo5_head(PasswordType level)
{
    return umapRequestsTervo5().at(level);
}

// A 5-byte password gives 2 + 5 bytes and 11 bytes of 00. The last argument lets leftJustified()
// also cut whatever exceeds 18 bytes, which is why set_password() checks the length beforehand.
QByteArray MeterPasswordController::tervo5_write_command(const QByteArray &password, PasswordType level)
{
    return (tervo5_head(level) + password).leftJustified(command_size, '\0', true);
}

// The head without a password is the read form of the command. With `writing` false,
// read_data_tervo5() takes the answer as a password and not as the confirmation of a write.
void MeterPasswordController::request_high_password()
{
    emit stop_keep_alive();
    begin();
    writing = false;
    // The leading :: is needed: inside the class the plain name means this method, not the request
    // id.
    queue.append(RequestQueue::vendor(::request_high_password, tervo5_head(PASSWORD_HIGH)));
    send_head();
}

void MeterPasswordController::set_new_low_password(const QByteArray &password)
{
    set_password(password, PASSWORD_LOW);
}

void MeterPasswordController::set_new_high_password(const QByteArray &password)
{
    set_password(password, PASSWORD_HIGH);
}

// White space at both ends is removed before the checks, so a password of blanks counts as empty
// and "abc " is written as "abc". The limit counts bytes, not characters. A refused password
// returns before begin(), so an exchange under way goes on undisturbed.
void MeterPasswordController::set_password(const QByteArray &password, PasswordType new_level)
{
    const QByteArray trimmed = password.trimmed();
    if (trimmed.isEmpty()) {
        fail(tr("Пустой пароль."));
        return;
    }
    // A longer password would be cut short by the meter's 16-byte field, leaving a secret nobody typed.
    if (trimmed.size() > max_password_bytes) {
        fail(tr("Пароль длиннее 16 байт."));
        return;
    }
    if (writes_by_dlms())
        setPasswdSPODES(trimmed, new_level);
    else
        setPasswdTervo5(trimmed, new_level);
}

void MeterPasswordController::setPasswdTervo5(const QByteArray &password, PasswordType new_level)
{
    // Only the level is logged; the password itself must stay out of the log.
    qCDebug(lcControl) << "Writing a meter password by vendor command, level" << int(new_level);
    emit stop_keep_alive();
    level = new_level;
    begin();
    writing = true;
    queue.append(RequestQueue::vendor(new_level == PASSWORD_LOW ? request_low_password : ::request_high_password,
                                      tervo5_write_command(password, new_level)));
    send_head();
}

void MeterPasswordController::setPasswdSPODES(const QByteArray &password, PasswordType new_level)
{
    qCDebug(lcControl) << "Writing a meter password by DLMS, level" << int(new_level);
    emit stop_keep_alive();
    level = new_level;
    begin();
    writing = true;
    // Here the password goes as it stands, without the head and the 00 padding of the vendor
    // command.
    if (new_level == PASSWORD_LOW)
        queue.append(RequestQueue::write(write_low_password, password));
    else
        queue.append(RequestQueue::method(write_high_password, 2, password));
    send_head();
}

// Must run before the new request is appended, because it empties the queue.
void MeterPasswordController::begin()
{
    // Only a request that really left can still be answered; one held back never reached the
    // meter. This has to be asked before cancel_hold() and clear(), which remove the hold and the
    // front entry it looks at.
    if (queue.in_flight() && !owed.holding() && !queue.empty())
        owed.owe(tag_of(queue.front().kind));
    owed.cancel_hold();
    queue.set_in_flight(false);
    queue.clear();
}

void MeterPasswordController::send_head()
{
    // Set before the hold, so busy() is already true while the request waits. The answer handlers
    // therefore check holding() as well as this flag.
    queue.set_in_flight(true);
    owed.set_wait_ms(answer_time());
    // An answer of a request given up may still come: this one leaves when it is in, or after the answer time.
    if (owed.hold([this](bool all_in) {
            if (!all_in)
                qCDebug(lcControl) << "The owed answer did not come; sending the held-back password request";
            dispatch();
        })) {
        qCDebug(lcControl) << "Password request held back until the owed answer is in";
        return;
    }
    dispatch();
}

// The answer time starts here and not in send_head(), so the time spent held back does not shorten
// it. The timer runs before the signal goes out; an answer given within the emit then finds a
// running timer to stop.
void MeterPasswordController::dispatch()
{
    answer_timer.start(answer_time());
    const RequestQueue::Entry &head = queue.front();
    if (head.is_vendor())
        emit signal_write_data_via_tervo5(head.id, head.value);
    else
        emit signal_write_data_via_PDU(head.id, head.request_type(), head.value, head.method);
}

void MeterPasswordController::data_from_meter_recieved(const QVariant &value)
{
    // On the DLMS route only the acknowledgement ends a write; values meant for other readers pass by.
    const bool fits = queue.in_flight() && !owed.holding() && !queue.empty() && queue.front().is_vendor();
    const QByteArray answer = value.toByteArray();
    // sort() is called even when nothing fits, because the value may be the late answer to an
    // abandoned request and has to be counted off there.
    switch (owed.sort(answer, value_tag, fits)) {
    case OwedAnswers::Verdict::Take:
        take_vendor_answer(answer);
        return;
    case OwedAnswers::Verdict::Owed:
        qCDebug(lcControl) << "Dropped an answer owed to a password request given up";
        return;
    case OwedAnswers::Verdict::Parked:
    case OwedAnswers::Verdict::Ignore:
        return;
    }
}

// Also reached from answer_time_out() with a parked answer, so both ways end the exchange alike.
void MeterPasswordController::take_vendor_answer(const QByteArray &answer)
{
    answer_timer.stop();
    queue.set_in_flight(false);
    read_data_tervo5(answer);
}

// The keep-alive stopped for the vendor command is given back first, whatever the answer holds.
// Queue and `writing` are reset before the result is reported, so a slot of password_changed or
// password_recieved finds the controller idle.
void MeterPasswordController::read_data_tervo5(const QByteArray &answer)
{
    emit start_keep_alive();
    queue.clear();
    const bool was_writing = writing;
    writing = false;
    // The size test comes first, as at(0) and at(1) need two bytes to exist.
    const bool known = answer.size() >= 2 && answer.at(0) == vendor_mark &&
                       (answer.at(1) == char(0x22) || answer.at(1) == char(0x23));
    if (!known) {
        qCDebug(lcControl) << "Unexpected answer to a password command";
        if (was_writing)
            fail(tr("Счетчик не подтвердил запись пароля."));
        return;
    }
    // The level is taken from the answer, since a read does not set the member `level`.
    const PasswordType answer_level = answer.at(1) == char(0x22) ? PASSWORD_LOW : PASSWORD_HIGH;
    if (was_writing) {
        emit password_changed(answer_level);
        return;
    }
    // The password field is padded with 00, so the text ends at the first one: EF 23 31 32 33 00
    // 00 gives "123". A field filled to its end has no 00 and is taken whole.
    QByteArray password = answer.mid(2);
    const int end = password.indexOf('\0');
    if (end >= 0)
        password.truncate(end);
    emit password_recieved(password, answer_level);
    // Overwrites the local bytes after the signal. A copy a receiver kept is unchanged, because
    // QByteArray detaches before it writes.
    password.fill('\0');
}

void MeterPasswordController::set_request_spodes_done(bool ok)
{
    dlms_ack(ok);
}

void MeterPasswordController::method_request_spodes_done(bool ok)
{
    dlms_ack(ok);
}

// SET and method acknowledgements share this path and one tag. The result becomes "1" or "0"
// because `owed` handles byte arrays; answer_time_out() turns a parked one back by comparing it
// with "1".
void MeterPasswordController::dlms_ack(bool ok)
{
    const bool fits = queue.in_flight() && !owed.holding() && !queue.empty() && !queue.front().is_vendor();
    switch (owed.sort(ok ? QByteArrayLiteral("1") : QByteArrayLiteral("0"), ack_tag, fits)) {
    case OwedAnswers::Verdict::Take:
        take_ack(ok);
        return;
    case OwedAnswers::Verdict::Owed:
        qCDebug(lcControl) << "Dropped an answer owed to a password request given up";
        return;
    case OwedAnswers::Verdict::Parked:
    case OwedAnswers::Verdict::Ignore:
        return;
    }
}

// A refusal drops everything still queued, so no later step of the same write is sent after a
// failed one.
void MeterPasswordController::take_ack(bool ok)
{
    answer_timer.stop();
    queue.set_in_flight(false);
    if (!ok) {
        queue.clear();
        writing = false;
        fail(tr("Счетчик отклонил запись пароля."));
        return;
    }
    qCDebug(lcControl) << "Password written by DLMS";
    write_next_spodes_packet();
}

// Removes the request just acknowledged and sends the next, if there is one. Success is reported
// only once the queue has run empty. An acknowledgement names no level, so the one stored at the
// start of the write is used.
void MeterPasswordController::write_next_spodes_packet()
{
    if (!queue.empty())
        queue.pop_front();
    if (!queue.empty()) {
        send_head();
        return;
    }
    if (writing) {
        writing = false;
        emit password_changed(level);
    }
    emit signal_disable_tab_kn(false, low_tab_keep);
}

void MeterPasswordController::request_failed()
{
    // A request held back does not count as in flight here: the failure must then belong to an
    // older one.
    const bool in_flight = queue.in_flight() && !owed.holding() && !queue.empty();
    if (!in_flight) {
        // An error or an empty answer to a request given up, or the DLMS client gave it up: it is no longer owed.
        owed.pay_oldest();
        return;
    }
    // The client answers in order: the answers owed before the request in flight will not come.
    owed.clear();
    answer_timer.stop();
    const bool was_writing = end_exchange();
    qCDebug(lcControl) << "Password request failed";
    if (was_writing)
        fail(tr("Нет ответа счетчика или ошибка запроса."));
}

// The link stays up, so the answer may still arrive and is marked as owed.
void MeterPasswordController::slot_stop_reading()
{
    abandon(tr("Обмен со счетчиком остановлен."), true);
}

void MeterPasswordController::slot_disconnect()
{
    // Nothing of the old link will answer any more.
    owed.clear();
    abandon(tr("Связь со счетчиком потеряна."), false);
}

void MeterPasswordController::answer_time_out()
{
    if (!queue.in_flight() || queue.empty() || owed.holding())
        return;
    // An answer kept back as possibly owed: no later one came, so it was this request's own.
    if (const std::optional<QByteArray> parked = owed.take_parked()) {
        if (queue.front().is_vendor())
            take_vendor_answer(*parked);
        else
            take_ack(*parked == "1");
        return;
    }
    qCWarning(lcControl) << "No answer to a password request within" << answer_time() << "ms";
    // The text is built from the front entry before abandon() empties the queue.
    abandon(RequestWalker::no_answer_text(queue.front().id), true);
}

// With nothing in flight it returns without a report, so a stop or a lost link while idle shows no
// error.
void MeterPasswordController::abandon(const QString &reason, bool owe)
{
    answer_timer.stop();
    if (!queue.in_flight() || queue.empty())
        return;
    // A held-back request never left: nothing more is owed for it than before.
    if (owe && !owed.holding())
        owed.owe(tag_of(queue.front().kind));
    owed.cancel_hold();
    const bool was_writing = end_exchange();
    qCDebug(lcControl) << "Password exchange ended:" << reason;
    // The meter may have taken a write whose acknowledgement did not come.
    fail(was_writing ? reason + tr(" Запись пароля не подтверждена.") : reason);
}

// The queue must not be empty; both callers check that. The kind and `writing` are saved first
// because the lines between reset them, and the caller still needs to know whether a write was cut
// off.
bool MeterPasswordController::end_exchange()
{
    const bool vendor = queue.front().is_vendor();
    queue.set_in_flight(false);
    queue.clear();
    const bool was_writing = writing;
    writing = false;
    if (vendor)
        emit start_keep_alive();
    return was_writing;
}

void MeterPasswordController::fail(const QString &reason)
{
    emit error_on_set_password(reason);
    emit signal_disable_tab_kn(false, low_tab_keep);
}

void MeterPasswordController::set_OptimizeExchange(bool on)
{
    optimize_exchange = on;
}

// Takes effect with the next write. A request already queued keeps the route it was built for.
void MeterPasswordController::set_version_communication_soft(Version_Communication_Soft v)
{
    version = v;
}
