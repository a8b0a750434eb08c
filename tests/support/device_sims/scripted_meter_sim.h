#pragma once

// The meter behind a radio modem, as far as the modem links need one: it takes whole frames and answers each known
// frame with the frames scripted for it. Frames it does not know stay unanswered. A whole meter (the meter simulator)
// can stand behind the modem instead: answer_with() hands every frame to it.

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>

class ScriptedMeterSim
{
public:
    void on(const QByteArray &request, const QList<QByteArray> &answers) { script.insert(request, answers); }
    void answer_with(std::function<QList<QByteArray>(const QByteArray &)> meter) { answerer = std::move(meter); }
    QList<QByteArray> take(const QByteArray &request)
    {
        requests.append(request);
        if (answerer)
            return answerer(request);
        return script.value(request);
    }
    const QList<QByteArray> &received() const { return requests; }

    // A whole HDLC frame at the head of the bytes (7E, 11-bit length, closing 7E): its size, or 0.
    static int whole_frame_size(const QByteArray &bytes)
    {
        if (bytes.size() < 3 || quint8(bytes.at(0)) != 0x7E)
            return 0;
        const int size = (((quint8(bytes.at(1)) & 0x07) << 8) | quint8(bytes.at(2))) + 2;
        if (size < 6 || bytes.size() < size || quint8(bytes.at(size - 1)) != 0x7E)
            return 0;
        return size;
    }

private:
    QHash<QByteArray, QList<QByteArray>> script;
    QList<QByteArray> requests;
    std::function<QList<QByteArray>(const QByteArray &)> answerer;
};
