#pragma once

// Qt adapters that put a MeterSimulator on a real byte link: HDLC over TCP on a loopback port, over a serial device
// (one end of a socat pty pair) or over a pseudo-terminal of its own. Each adapter forwards received bytes to the
// simulator and writes its answers back, after the simulator's answer delay. A QMutex may be given when the
// simulator is also touched from another thread (MeterSimThread).

#include "meter_sim/meter_simulator.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace metersim {

// Shared by the adapters: feeds the simulator and schedules the answer.
class MeterSimPump : public QObject
{
    Q_OBJECT
public:
    MeterSimPump(MeterSimulator &sim, QMutex *mutex, QObject *parent = nullptr)
        : QObject(parent), sim_(sim), mutex_(mutex)
    {
    }
    // The answer to `data`, and how long to hold it back.
    QByteArray process(const QByteArray &data, int &delayMs);
    void linkLost();

protected:
    MeterSimulator &sim_;
    QMutex *mutex_;
};

// One client at a time on 127.0.0.1; a new connection replaces the previous one and starts from a dropped link.
class MeterSimTcpServer : public MeterSimPump
{
    Q_OBJECT
public:
    explicit MeterSimTcpServer(MeterSimulator &sim, QMutex *mutex = nullptr, QObject *parent = nullptr);
    // Listens on the loopback address; port 0 takes any free port. Returns false when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const { return server_.serverPort(); }
    void close();
    bool hasClient() const { return socket_ != nullptr; }
    // The connection is dropped as a meter that goes away does; the server goes on listening for the next one.
    void dropClient();
    // A frozen simulator behaves as a stopped process (kill -STOP): connections stay open, nothing is read or
    // answered, answers already scheduled are held. Thawed, it takes what arrived meanwhile, in order, and answers
    // it all as it would have (kill -CONT).
    void setFrozen(bool frozen);
    bool frozen() const { return frozen_; }

signals:
    void listening(quint16 port);
    void clientConnected();
    void clientDisconnected();

private:
    void onNewConnection();
    void onReadyRead();

    QTcpServer server_;
    QPointer<QTcpSocket> socket_;
    bool frozen_ = false;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> held_; // answers due while frozen, in order
};

// Serial side: a device path opened with QSerialPort, or a pseudo-terminal whose slave path a client opens.
class MeterSimSerial : public MeterSimPump
{
    Q_OBJECT
public:
    explicit MeterSimSerial(MeterSimulator &sim, QMutex *mutex = nullptr, QObject *parent = nullptr);
    ~MeterSimSerial() override;
    bool open(const QString &devicePath, qint32 baudRate = 9600);
    // Opens a pseudo-terminal pair and serves its master side; returns the slave's path (empty on failure).
    QString openPseudoTerminal();
    void close();
    QString errorString() const { return error_; }

    // Paces the line as a real one at `bytesPerSecond` (960 for 9600 baud 8N1; 0: unpaced): the line carries one
    // direction at a time, a request counts as received when its last byte would have crossed, and each answer
    // leaves when its own bytes would have. Bytes and frames both ways are counted from here on.
    void setLineRate(int bytesPerSecond);
    int lineRate() const { return lineRate_; }
    qint64 lineBytes() const { return lineBytes_; }
    void resetLineCount() { lineBytes_ = 0; }

private:
    void write(const QByteArray &data);
    void onMasterReadable();
    // Feeds what arrived to the simulator and sends its answer, after the answer delay or the line's pace.
    void take(const QByteArray &in);

    QSerialPort port_;
    int master_ = -1;
    int slave_ = -1; // kept open so that the master never reads EIO between two client sessions
    std::unique_ptr<QSocketNotifier> notifier_;
    QString error_;
    int lineRate_ = 0;
    QElapsedTimer lineClock_;
    qint64 lineFreeAtNs_ = 0; // when the line has carried everything so far
    qint64 lineBytes_ = 0;
};

// A simulator served over loopback TCP from a thread of its own, so that a client can block on its socket (or be
// measured alone). Touch the simulator only through with() while the thread runs.
class MeterSimThread
{
public:
    explicit MeterSimThread(MeterSimConfig config = MeterSimConfig());
    ~MeterSimThread();
    // Starts the thread and the server; returns the port, 0 on failure.
    quint16 start();
    void stop();
    quint16 port() const { return port_; }
    template <typename F> auto with(F f)
    {
        QMutexLocker lock(&mutex_);
        return f(sim_);
    }

private:
    MeterSimulator sim_;
    QMutex mutex_;
    QThread thread_;
    MeterSimTcpServer *server_ = nullptr;
    quint16 port_ = 0;
};

} // namespace metersim
