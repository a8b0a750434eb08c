/*
 * Runs the engine's client through whole exchanges over a byte link: a public call has the client
 * build frames, exchange sends them one by one, and await turns the bytes that come back into a
 * reply or a result code. The calls share one reply, one receive buffer and the last frame sent,
 * so an answer has to be taken before the next exchange clears it. The first code other than Ok
 * ends a call.
 */
#include "meter_sim/sim_client.h"

#include "cosem/errors.h"

#include <QEventLoop>
#include <QTimer>

namespace metersim {

using namespace cosem;

bool RelayLink::read(Bytes &out, int)
{
    // The simulator has already answered inside write, so an empty queue means no answer and the
    // time-out is ignored: resends to a silent meter follow without delay.
    if (pending_.empty())
        return false;
    append(out, pending_);
    pending_.clear();
    return true;
}

void DeviceLink::write(const Bytes &data)
{
    device_.write(reinterpret_cast<const char *>(data.data()), qint64(data.size()));
    // A blocking caller runs no event loop here to send the queued bytes, so they are pushed out
    // first, for up to a second.
    if (blocking_)
        device_.waitForBytesWritten(1000);
}

bool DeviceLink::read(Bytes &out, int timeoutMs)
{
    // Bytes that came earlier are taken at once; readyRead is not repeated for them, so waiting
    // could run into the time-out.
    if (device_.bytesAvailable() == 0) {
        if (blocking_) {
            if (!device_.waitForReadyRead(timeoutMs))
                return false;
        } else {
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&device_, &QIODevice::readyRead, &loop, &QEventLoop::quit);
            timer.start(timeoutMs);
            loop.exec();
            // Either the timer or readyRead may have ended the loop; the byte count tells which.
            if (device_.bytesAvailable() == 0)
                return false;
        }
    }
    const QByteArray data = device_.readAll();
    out.insert(out.end(), data.begin(), data.end());
    return true;
}

SimClient::SimClient(ByteLink &link, ClientSettings settings) : link_(link), client_(std::move(settings)) {}

int SimClient::await()
{
    int resends = 0;
    for (;;) {
        size_t used = 0;
        const int rc = client_.getData(buffer_, reply_, &used);
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(used));
        if (rc == FrameIncomplete) {
            if (link_.read(buffer_, timeoutMs_))
                continue;
            // With the default of 2 the frame goes out three times in all, and the third silent
            // wait gives NoAnswer. A read that brings bytes starts a fresh time-out and does not
            // count as a resend.
            if (resends++ >= resends_)
                return NoAnswer;
            link_.write(last_);
            ++sent_;
            continue;
        }
        ++received_;
        if (rc == RepeatedFrame) {
            ++repeated_;
            continue;
        }
        if (rc != Ok)
            return rc;
        if (!reply_.isMoreData())
            return Ok;
        Frames next;
        if (int e = client_.receiverReady(reply_, next))
            return e;
        // The request for the next part becomes the frame to repeat, so a time-out midway does not
        // restart the transfer; each part also gets the full count of resends.
        last_ = next.front();
        link_.write(last_);
        ++sent_;
        resends = 0;
    }
}

int SimClient::transact(const Bytes &frame)
{
    last_ = frame;
    link_.write(frame);
    ++sent_;
    return await();
}

int SimClient::repeat()
{
    link_.write(last_);
    ++sent_;
    return await();
}

int SimClient::exchange(const Frames &frames)
{
    for (const Bytes &f : frames) {
        reply_.clear();
        if (int rc = transact(f))
            return rc;
    }
    return Ok;
}

int SimClient::connect()
{
    Frames out;
    // Bytes left from an earlier link would otherwise be parsed ahead of the UA.
    buffer_.clear();
    client_.snrmRequest(out);
    if (int rc = exchange(out))
        return rc;
    if (int rc = client_.parseUaResponse(reply_))
        return rc;
    if (int rc = client_.aarqRequest(out))
        return rc;
    if (int rc = exchange(out))
        return rc;
    if (int rc = client_.parseAareResponse(reply_))
        return rc;
    if (client_.settings().authentication != Authentication::High)
        return Ok;
    if (int rc = client_.applicationAssociationRequest(out))
        return rc;
    if (int rc = exchange(out))
        return rc;
    return client_.parseApplicationAssociationResponse(reply_);
}

int SimClient::release()
{
    Frames out;
    client_.releaseRequest(out);
    return exchange(out);
}

int SimClient::disconnect()
{
    Frames out;
    client_.disconnectRequest(out);
    return exchange(out);
}

int SimClient::read(CosemObject &object, int attribute)
{
    Frames out;
    if (int rc = client_.read(object, attribute, out))
        return rc;
    if (int rc = exchange(out))
        return rc;
    return client_.updateValue(object, attribute, reply_.value());
}

int SimClient::readRowsByRange(ProfileGenericObject &profile, const DateTime &from, const DateTime &to)
{
    Frames out;
    if (int rc = client_.readRowsByRange(profile, from, to, out))
        return rc;
    if (int rc = exchange(out))
        return rc;
    return client_.updateValue(profile, 2, reply_.value());
}

int SimClient::readRowsByEntry(ProfileGenericObject &profile, uint32_t from, uint32_t count)
{
    Frames out;
    if (int rc = client_.readRowsByEntry(profile, from, count, out))
        return rc;
    if (int rc = exchange(out))
        return rc;
    return client_.updateValue(profile, 2, reply_.value());
}

int SimClient::write(const CosemObject &object, int attribute, const Value &value)
{
    Frames out;
    if (int rc = client_.write(object, attribute, value, out))
        return rc;
    return exchange(out);
}

int SimClient::method(const CosemObject &object, int index, const Value *parameter)
{
    Frames out;
    if (int rc = client_.method(object, index, parameter, out))
        return rc;
    return exchange(out);
}

int SimClient::vendor(const Bytes &command, Bytes &answer)
{
    answer.clear();
    DataObject vendorObject(MeterSimulator::VendorObject);
    if (int rc = write(vendorObject, 2, Value::octetString(command)))
        return rc;
    const Bytes &apdu = reply_.apdu();
    // A 9-byte response gives the 3 bytes after the first six. One of six bytes or fewer gives an
    // empty answer and still Ok, so callers must look at the answer too.
    if (apdu.size() > 6)
        answer.assign(apdu.begin() + 6, apdu.end());
    return Ok;
}

} // namespace metersim
