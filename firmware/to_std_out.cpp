/*
 * Sends a text to Qt's debug output, which prints it quoted.
 */
#include "firmware/to_std_out.h"

#include <QDebug>

void to_std_out(const QString &text)
{
    qDebug() << text;
}
