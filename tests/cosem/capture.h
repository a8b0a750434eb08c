/*
 * Loads recorded exchanges as frames in file order, so tests can step through both directions with
 * one index.
 */
#pragma once

#include "cosem/bytes.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

// One exchange from tests/data/dlms-vectors: whole HDLC frames, '>' client to meter, '<' meter to client.
struct CapturedFrame
{
    bool fromClient = false;
    cosem::Bytes bytes;
};

// An unreadable file gives an empty vector, so callers check the size.
inline std::vector<CapturedFrame> loadCapture(const QString &fileName)
{
    std::vector<CapturedFrame> frames;
    QFile f(qEnvironmentVariable("KESTOR_TEST_DATA") + "/dlms-vectors/" + fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return frames;
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (!line.startsWith('>') && !line.startsWith('<'))
            continue;
        CapturedFrame c;
        c.fromClient = line.startsWith('>');
        // Lines whose hex does not parse are left out, which shifts the indexes of later frames.
        if (cosem::fromHex(line.mid(1).trimmed().toStdString(), c.bytes))
            frames.push_back(c);
    }
    return frames;
}

inline QString hex(const cosem::Bytes &b)
{
    return QString::fromStdString(cosem::toHex(b));
}
