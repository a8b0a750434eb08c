/*
 * Turns the bytes of a meter-list file into meter numbers, kept as text, and sorts out digit lines
 * too large for 32 bits. The number test is shared with the code that checks edited rows.
 */
#include "connection/meter_list_file.h"

#include <QRegularExpression>
#include <QSet>

QString quoted_line(const QString &line)
{
    if (line.size() <= kMaxQuotedLineChars)
        return line;
    // The ellipsis comes on top of the limit, so a cut line has 41 characters.
    return line.left(kMaxQuotedLineChars) + QChar(0x2026);
}

MeterListFile parse_meter_list(const QByteArray &bytes)
{
    static const QByteArray utf8_bom("\xEF\xBB\xBF");
    static const QRegularExpression digits_only(QStringLiteral("^[0-9]+$"));

    const QByteArray content = bytes.startsWith(utf8_bom) ? bytes.mid(utf8_bom.size()) : bytes;

    QStringList lines;
    QSet<QString> seen;
    for (const QByteArray &raw : content.split('\n')) {
        const int zero = raw.indexOf('\0');
        const QString line = QString::fromUtf8(zero >= 0 ? raw.left(zero) : raw);
        // Lines are compared before trimming, so "123" and " 123" count as different and both
        // reach the result as "123".
        if (seen.contains(line))
            continue;
        seen.insert(line);
        lines.append(line);
    }

    MeterListFile result;
    for (const QString &line : qAsConst(lines)) {
        if (line.isEmpty() || line == QLatin1String("\r"))
            continue;
        // This also removes the carriage return that a CRLF file leaves at the end of each line.
        const QString simple = line.simplified();
        if (!digits_only.match(simple).hasMatch())
            continue;
        unsigned int number = 0;
        if (meter_number_from_text(simple, &number))
            result.numbers.append(simple);
        else
            result.rejected.append(simple);
    }
    return result;
}

bool meter_number_from_text(const QString &text, unsigned int *number)
{
    static const QRegularExpression digits_only(QStringLiteral("^[0-9]+$"));
    if (!digits_only.match(text).hasMatch())
        return false;
    bool ok = false;
    // The conversion fails above 4294967295, so 4294967296 gives false and `*number` keeps its old
    // value. A null `number` just tests the text.
    const uint value = text.toUInt(&ok, 10);
    if (ok && number)
        *number = value;
    return ok;
}
