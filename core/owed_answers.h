#pragma once
// The ledger of answers owed to requests an exchange gave up (a stop, its answer time, a new exchange over it).
// Answers carry no request id: a device answers in order, and an answer owed to a request given up is still on
// its way when the next request leaves. Each exchange outside the request walker keeps one ledger so that it
//  - counts every answer owed (owe), each recognised by a tag the exchange chooses (the echo of an AT command, the
//    kind of a DLMS input; an empty tag is any answer);
//  - drops each owed answer when it comes (drop, sort) and takes only the answer of the request in flight;
//  - holds its next request back while answers are owed, at most the wait it gives (hold), after which the request
//    leaves all the same and what is owed stays owed;
//  - forgets everything on a lost link or a new connection (clear): nothing of the old link will come.
// An answer that comes while a request is in flight and fits both an owed answer that was waited out and the
// request in flight cannot be told apart: it is parked. A later answer of the request in flight shows it was the
// owed one; the end of the answer time without one shows the owed answer never came and the parked one is the
// request's own (take_parked).

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class QTimer;

class OwedAnswers : public QObject
{
    Q_OBJECT
public:
    // `name` heads the ledger's debug lines; `wait_ms` is the longest a request is held back.
    OwedAnswers(const QString &name, int wait_ms, QObject *parent = nullptr);
    ~OwedAnswers() override;

    void set_wait_ms(int ms);
    int wait_ms() const;

    // The request in flight was given up: its answer, recognised by `tag`, is owed.
    void owe(const QByteArray &tag = QByteArray());
    int count() const { return int(owed.size()); }
    bool empty() const { return owed.empty(); }
    // The tag of the oldest answer owed (empty when nothing is).
    QByteArray oldest() const { return owed.empty() ? QByteArray() : owed.front().tag; }
    // Whether the oldest answer owed was already waited for in vain (a request left without it).
    bool oldest_waited_out() const { return !owed.empty() && owed.front().waited_out; }

    // An answer came; `fits` says whether it is the one owed under a tag. The oldest owed answer it fits is dropped,
    // with every older one (they will not come: answers keep their order). Returns whether the answer was owed.
    bool drop(const std::function<bool(const QByteArray &tag)> &fits);
    // The same with the tag of the answer: equal tags fit, and an empty tag owed fits any answer.
    bool drop_tagged(const QByteArray &tag);
    // The oldest owed answer will not come, or came where the exchange does not see it (the DLMS client dropped it).
    void pay_oldest();
    // The same for the oldest answer owed under exactly `tag` (the older ones stay owed); false when none is.
    bool pay(const QByteArray &tag);
    // A lost link or a new connection: nothing owed will come, and a request held back is forgotten.
    void clear();
    // What is owed will not come (the device answered something else first): the ledger is emptied and a request
    // held back leaves now.
    void release();

    // How an answer is sorted while a request may be in flight.
    enum class Verdict
    {
        Take,   // the answer of the request in flight
        Owed,   // owed to a request given up: dropped
        Parked, // either: kept until the request's next answer or the end of its answer time tells which
        Ignore  // neither
    };
    // `tag` recognises the answer among the owed ones (as drop_tagged); `fits_in_flight` says whether it could be
    // the answer of the request in flight. A parked answer that a second answer of the request shows to be owed is
    // dropped here.
    Verdict sort(const QByteArray &answer, const QByteArray &tag, bool fits_in_flight);
    // The answer time of the request in flight is over: a parked answer is its own (returned, and the owed answer
    // it could have been is forgotten).
    std::optional<QByteArray> take_parked();
    bool has_parked() const { return parked.has_value(); }

    // A request is due. With nothing owed it may leave at once: false, and `go` is not kept. Otherwise it is held:
    // `go(true)` runs when the last owed answer came, `go(false)` once the wait is over with answers still owed
    // (they stay owed). Returns true when it was held.
    // Answers already waited out are not waited for again.
    bool hold(std::function<void(bool all_in)> go);
    bool holding() const;
    // The request held back is dropped (its exchange ended); what is owed stays.
    void cancel_hold();
    // A request leaves without waiting for the answers owed (an exchange that does not hold its requests back).
    void not_waited();
    // An answer owed under exactly this tag.
    bool owes(const QByteArray &tag) const;

private:
    struct Entry
    {
        QByteArray tag;
        // A request left while this answer was still owed (its hold ran out): the answer may never come.
        bool waited_out = false;
    };
    static bool tag_fits(const QByteArray &owed_tag, const QByteArray &tag);
    int fitting(const QByteArray &tag) const;
    void forget_through(int index);
    void settle();
    void wait_over();

    QString name;
    std::deque<Entry> owed;
    QTimer *wait_timer = nullptr;
    std::function<void(bool)> held;
    std::optional<QByteArray> parked;
    // The index of the owed answer the parked answer would pay.
    int parked_entry = -1;
};
