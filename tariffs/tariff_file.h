#pragma once
// The tariff file: one JSON document holding both calendars as plain calendar maps and the activation date of the
// passive calendar. Reading checks the whole document before anything is taken from it: every member name and
// value lies in the range of its field, so that a calendar opened from a file can be written to the meter both by
// DLMS and by the compact buffer. No I/O and no widgets.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Members of a tariff file's JSON object.
namespace tariff_file_members {
inline const QString active = QStringLiteral("active");
inline const QString passive = QStringLiteral("passive");
inline const QString activation_date = QStringLiteral("date_activity_passive");
} // namespace tariff_file_members

struct TariffFile
{
    QVariantMap active;
    QVariantMap passive;
    long long date_activity_passive = 0; // seconds since 1970-01-01 00:00:00 UTC; 0: no activation date
};

// The file read from its text. When the text is no tariff file, or holds a value outside its field, fault gets a
// short text naming what is wrong (for the message to the user) and the result is empty; otherwise fault is empty.
TariffFile read_tariff_file(const QByteArray &text, QString &fault);
