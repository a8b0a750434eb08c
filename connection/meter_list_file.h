#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Content of a meter-list file for group reading: one meter number per line.
struct MeterListFile
{
    QStringList numbers;  // lines that are meter numbers, in file order, as written (leading zeros kept)
    QStringList rejected; // lines of digits whose number does not fit in 32 bits
};

// Largest meter-list file that is read; a list of meters is a few kilobytes, a larger file is refused unread.
constexpr qint64 kMaxMeterListFileBytes = 1024 * 1024;
// Longest part of a line that a message quotes.
constexpr int kMaxQuotedLineChars = 40;

// The line as a message quotes it: at most kMaxQuotedLineChars characters, cut with "…".
QString quoted_line(const QString &line);

// Reads the lines of a meter-list file. A UTF-8 byte-order mark at the start is skipped; lines are split at line
// feeds; bytes from a zero byte to the end of a line are ignored; repeated lines (compared as read) keep their first
// copy; each line is trimmed and inner white space shrunk; lines that are not ASCII digits only are dropped.
MeterListFile parse_meter_list(const QByteArray &bytes);

// The unsigned 32-bit meter number written in decimal digits; false when the text is not such a number.
bool meter_number_from_text(const QString &text, unsigned int *number);
