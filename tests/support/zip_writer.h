#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Zip archives for tests, written with libzip.
struct ZipEntry
{
    QByteArray name; // stored as given
    QByteArray data;
    bool utf8 = false; // names without the UTF-8 flag are stored as raw bytes
};

bool write_zip(const QString &path, const QList<ZipEntry> &entries);
