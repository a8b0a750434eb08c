#pragma once

// Test-side driver of the engine's client against the simulator: sends the frames the engine builds over a byte
// link, one at a time, answers segments with RR and blocks with get-request-next, repeats an unanswered frame after a
// time-out and reports the engine's result code. Used by the simulator's tests and the loopback benchmark.

#include "cosem/client.h"
#include "meter_sim/meter_simulator.h"

#include <QIODevice>

namespace metersim {

class ByteLink
{
public:
    virtual ~ByteLink() = default;
    virtual void write(const Bytes &data) = 0;
    // Appends what arrives within timeoutMs; false when nothing did.
    virtual bool read(Bytes &out, int timeoutMs) = 0;
};

// In-process relay: each write is handed to the simulator at once and its answer is queued for read.
class RelayLink : public ByteLink
{
public:
    explicit RelayLink(MeterSimulator &sim) : sim_(sim) {}
    void write(const Bytes &data) override { cosem::append(pending_, sim_.receive(data)); }
    bool read(Bytes &out, int) override;

private:
    MeterSimulator &sim_;
    Bytes pending_;
};

// A Qt device (TCP socket, serial port). `blocking` waits with waitForReadyRead (the peer runs in another thread
// or process); otherwise a local event loop runs so that a simulator in this thread can answer.
class DeviceLink : public ByteLink
{
public:
    DeviceLink(QIODevice &device, bool blocking) : device_(device), blocking_(blocking) {}
    void write(const Bytes &data) override;
    bool read(Bytes &out, int timeoutMs) override;

private:
    QIODevice &device_;
    bool blocking_;
};

class SimClient
{
public:
    static constexpr int NoAnswer = -100; // no answer after the resends

    SimClient(ByteLink &link, cosem::ClientSettings settings = cosem::ClientSettings());

    cosem::Client &client() { return client_; }
    const cosem::Reply &reply() const { return reply_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    void setResends(int n) { resends_ = n; }

    // SNRM/UA, AARQ/AARE and, for high authentication, the challenge exchange.
    int connect();
    int release();
    int disconnect();

    // Reads an attribute and stores it in the object; the value read is also in value().
    int read(cosem::CosemObject &object, int attribute);
    int readRowsByRange(cosem::ProfileGenericObject &profile, const DateTime &from, const DateTime &to);
    int readRowsByEntry(cosem::ProfileGenericObject &profile, uint32_t from, uint32_t count);
    int write(const cosem::CosemObject &object, int attribute, const Value &value);
    int method(const cosem::CosemObject &object, int index, const Value *parameter);
    // A vendor command; `answer` is the set response without its first six bytes, as the application takes it.
    int vendor(const Bytes &command, Bytes &answer);
    const Value &value() const { return reply_.value(); }

    // Sends the frames one at a time, each after the answer to the one before.
    int exchange(const cosem::Frames &frames);
    // Sends the last frame again and waits for the answer (after a damaged or refused answer).
    int repeat();

    size_t framesSent() const { return sent_; }
    size_t framesReceived() const { return received_; }
    // Frames the meter sent again (RepeatedFrame), dropped while an answer was awaited.
    size_t repeatedFrames() const { return repeated_; }

private:
    int transact(const Bytes &frame);
    int await();

    ByteLink &link_;
    cosem::Client client_;
    cosem::Reply reply_;
    Bytes buffer_;
    Bytes last_;
    int timeoutMs_ = 2000;
    int resends_ = 2;
    size_t sent_ = 0;
    size_t received_ = 0;
    size_t repeated_ = 0;
};

} // namespace metersim
