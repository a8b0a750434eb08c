/*
 * Connects the simulated meter to a TCP socket, a serial port or a pseudo terminal. Received bytes
 * go through process() into the simulator, and its answer is written back after the delay the
 * simulator asks for, plus transmission time when a serial line rate is set. A new or lost
 * connection calls linkLost(), so that the simulator learns that the exchange was cut. An optional
 * mutex guards the simulator during these calls, and the last class runs the TCP server in a
 * thread of its own.
 */
#include "meter_sim/meter_sim_links.h"

#include <QLoggingCategory>
#include <QTimer>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace metersim {

Q_LOGGING_CATEGORY(lcMeterSim, "kestor.metersim")

QByteArray MeterSimPump::process(const QByteArray &data, int &delayMs)
{
    // Held through a pointer so that the lock is optional and still lasts to the end of the
    // function. The delay is fetched under the same lock as the answer it belongs to.
    std::unique_ptr<QMutexLocker> lock;
    if (mutex_)
        lock = std::make_unique<QMutexLocker>(mutex_);
    const Bytes out = sim_.receive(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    delayMs = sim_.takeAnswerDelayMs();
    return QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));
}

void MeterSimPump::linkLost()
{
    std::unique_ptr<QMutexLocker> lock;
    if (mutex_)
        lock = std::make_unique<QMutexLocker>(mutex_);
    sim_.linkLost();
}

// ---- TCP ----

MeterSimTcpServer::MeterSimTcpServer(MeterSimulator &sim, QMutex *mutex, QObject *parent)
    : MeterSimPump(sim, mutex, parent), server_(this)
{
    connect(&server_, &QTcpServer::newConnection, this, &MeterSimTcpServer::onNewConnection);
}

// Port 0 lets the system choose a free port; the signal carries the number in use.
bool MeterSimTcpServer::listen(quint16 port)
{
    if (!server_.listen(QHostAddress::LocalHost, port)) {
        qCWarning(lcMeterSim) << "meter simulator cannot listen:" << server_.errorString();
        return false;
    }
    qCDebug(lcMeterSim) << "meter simulator listening on 127.0.0.1 port" << server_.serverPort();
    emit listening(server_.serverPort());
    return true;
}

void MeterSimTcpServer::close()
{
    server_.close();
    if (socket_) {
        // Disconnected first, because abort() would otherwise run the disconnected handler, which
        // reports the loss a second time. The handler's deleteLater() is then skipped, so it is
        // called here.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    socket_ = nullptr;
    linkLost();
}

// Unlike close(), keeps listening, so the client can connect again. clientDisconnected is not
// emitted.
void MeterSimTcpServer::dropClient()
{
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    socket_ = nullptr;
    linkLost();
}

void MeterSimTcpServer::setFrozen(bool frozen)
{
    if (frozen_ == frozen)
        return;
    frozen_ = frozen;
    if (frozen)
        return;
    // Emptied before writing, then worked off in order: finished answers, waiting connections,
    // unread bytes. The last two are called by hand because their signals were already spent while
    // frozen.
    const auto held = std::exchange(held_, {});
    for (const auto &answer : held)
        if (answer.first)
            answer.first->write(answer.second);
    onNewConnection();
    onReadyRead();
}

void MeterSimTcpServer::onNewConnection()
{
    if (frozen_)
        return; // the connection waits in the listen queue
    while (QTcpSocket *s = server_.nextPendingConnection()) {
        // One client at a time: a newer connection replaces the current one, and with several
        // waiting the last one stays.
        if (socket_) {
            socket_->disconnect(this);
            socket_->abort();
            socket_->deleteLater();
        }
        socket_ = s;
        s->setParent(this);
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        linkLost();
        connect(s, &QTcpSocket::readyRead, this, &MeterSimTcpServer::onReadyRead);
        connect(s, &QTcpSocket::disconnected, this, [this, s]() {
            // A late signal from a replaced socket must not clear its successor.
            if (socket_ == s) {
                socket_ = nullptr;
                linkLost();
                emit clientDisconnected();
            }
            s->deleteLater();
        });
        emit clientConnected();
    }
}

void MeterSimTcpServer::onReadyRead()
{
    if (!socket_ || frozen_)
        return; // frozen: the bytes wait in the socket
    int delayMs = 0;
    const QByteArray out = process(socket_->readAll(), delayMs);
    if (out.isEmpty())
        return;
    if (delayMs <= 0) {
        socket_->write(out);
        return;
    }
    // Becomes null if the socket is deleted during the delay, and the answer is then dropped. If
    // the link was frozen meanwhile, the answer is held until setFrozen(false).
    QPointer<QTcpSocket> target = socket_;
    QTimer::singleShot(delayMs, this, [this, target, out]() {
        if (frozen_)
            held_.append({target, out});
        else if (target)
            target->write(out);
    });
}

// ---- serial ----

MeterSimSerial::MeterSimSerial(MeterSimulator &sim, QMutex *mutex, QObject *parent)
    : MeterSimPump(sim, mutex, parent), port_(this)
{
    connect(&port_, &QSerialPort::readyRead, this, [this]() { take(port_.readAll()); });
}

// Zero or less turns the simulated line speed off. Restarting the clock and clearing the free time
// go together, as the second is measured on the first.
void MeterSimSerial::setLineRate(int bytesPerSecond)
{
    lineRate_ = bytesPerSecond < 0 ? 0 : bytesPerSecond;
    lineClock_.start();
    lineFreeAtNs_ = 0;
    lineBytes_ = 0;
}

void MeterSimSerial::take(const QByteArray &in)
{
    int delayMs = 0;
    const QByteArray out = process(in, delayMs);
    if (lineRate_ <= 0) {
        if (out.isEmpty())
            return;
        if (delayMs <= 0)
            write(out);
        else
            QTimer::singleShot(delayMs, this, [this, out]() { write(out); });
        return;
    }
    const qint64 nsPerByte = 1000000000LL / lineRate_;
    lineBytes_ += in.size() + out.size();
    // Both directions share one line, so a request starts when the line is free. At 1000 bytes per
    // second, 20 bytes in, a delay of 5 ms and 100 bytes out on an idle line take 20 + 5 + 100 =
    // 125 ms.
    const qint64 received = std::max(lineClock_.nsecsElapsed(), lineFreeAtNs_) + in.size() * nsPerByte;
    lineFreeAtNs_ = received;
    if (out.isEmpty())
        return;
    lineFreeAtNs_ = received + qint64(delayMs) * 1000000 + out.size() * nsPerByte;
    const qint64 waitNs = lineFreeAtNs_ - lineClock_.nsecsElapsed();
    // Rounded up to whole milliseconds so that the answer is not early: 1 ns waits 1 ms. The
    // answer is written in one piece when its last byte would have arrived.
    const int waitMs = waitNs <= 0 ? 0 : int((waitNs + 999999) / 1000000);
    QTimer::singleShot(waitMs, Qt::PreciseTimer, this, [this, out]() { write(out); });
}

MeterSimSerial::~MeterSimSerial()
{
    close();
}

bool MeterSimSerial::open(const QString &devicePath, qint32 baudRate)
{
    close();
    port_.setPortName(devicePath);
    port_.setBaudRate(baudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = port_.errorString();
        return false;
    }
    linkLost();
    return true;
}

QString MeterSimSerial::openPseudoTerminal()
{
    // Serves the master end and returns the device name that a client opens like a serial port, or
    // an empty string on failure.
    close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        // The error text is taken before close(), which may change errno.
        error_ = QString::fromLocal8Bit(strerror(errno));
        close();
        return QString();
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = QString::fromLocal8Bit(strerror(errno));
        close();
        return QString();
    }
    // Keeping this end open prevents read errors on the master while no client has the device
    // open. Raw mode stops the terminal from echoing or translating the binary data.
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ >= 0) {
        termios t{};
        if (::tcgetattr(slave_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave_, TCSANOW, &t);
        }
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this]() { onMasterReadable(); });
    linkLost();
    return QString::fromLocal8Bit(name);
}

void MeterSimSerial::onMasterReadable()
{
    QByteArray in;
    char buf[4096];
    // Reads until the non-blocking master has no more, so that a burst reaches the simulator in
    // one call.
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        in.append(buf, int(n));
    }
    if (in.isEmpty())
        return;
    take(in);
}

void MeterSimSerial::write(const QByteArray &data)
{
    if (port_.isOpen()) {
        port_.write(data);
        return;
    }
    const char *p = data.constData();
    qint64 left = data.size();
    while (master_ >= 0 && left > 0) {
        const ssize_t n = ::write(master_, p, size_t(left));
        if (n < 0) {
            // A full buffer is retried at once, so the call lasts until the other side has read
            // enough or another error occurs.
            if (errno == EAGAIN || errno == EINTR)
                continue;
            break;
        }
        p += n;
        left -= n;
    }
}

void MeterSimSerial::close()
{
    if (port_.isOpen())
        port_.close();
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

// ---- thread ----

MeterSimThread::MeterSimThread(MeterSimConfig config) : sim_(std::move(config)) {}

MeterSimThread::~MeterSimThread()
{
    stop();
}

quint16 MeterSimThread::start()
{
    if (thread_.isRunning())
        return port_;
    thread_.start();
    // Created without a parent, as an object with a parent cannot be moved to another thread.
    server_ = new MeterSimTcpServer(sim_, &mutex_);
    server_->moveToThread(&thread_);
    quint16 port = 0;
    // Blocks until listen() has run in the server's thread, which keeps the reference to the local
    // port valid. The result is 0 if listening failed.
    QMetaObject::invokeMethod(
        server_, [this, &port]() { port = server_->listen(0) ? server_->port() : 0; }, Qt::BlockingQueuedConnection);
    port_ = port;
    return port_;
}

// Must be called from another thread, since the blocking call would otherwise wait for itself. The
// server is closed and deleted in the thread its sockets belong to, while the event loop still
// runs; quit() comes after that.
void MeterSimThread::stop()
{
    if (!thread_.isRunning())
        return;
    QMetaObject::invokeMethod(
        server_,
        [this]() {
            server_->close();
            delete server_;
        },
        Qt::BlockingQueuedConnection);
    server_ = nullptr;
    thread_.quit();
    thread_.wait();
    port_ = 0;
}

} // namespace metersim
