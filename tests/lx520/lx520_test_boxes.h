#pragma once

#include "core/message_boxes.h"
#include "firmware/lx520_wgt.h"

#include <QSignalSpy>
#include <QtTest>

// True when a box with this title and text has been shown (automatic mode).
inline bool has_box(const QString &title, const QString &text)
{
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.title == title && r.text == text)
            return true;
    return false;
}

// The text of the last box with this title ("" when none was shown).
inline QString last_box_text(const QString &title)
{
    QString text;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.title == title)
            text = r.text;
    return text;
}

// A failed update has ended: the tab was locked and given back (`lock` spies ZEP_firmwaring_start_stop), it no longer
// updates, the update's last box reads `box` and no box told of success. A caller checks QTest::currentTestFailed()
// after it.
inline void verify_update_failed(const QSignalSpy &lock, const LX520Wgt &tab, const QString &box)
{
    QTRY_COMPARE(lock.count(), 2);
    QCOMPARE(lock.at(1).at(0).toBool(), false);
    QVERIFY(!tab.is_updating());
    QCOMPARE(last_box_text(QStringLiteral("Прошивка ЗЕП-1")), box);
    QVERIFY(!has_box(QStringLiteral("Прошивка ЗЕП-1"),
                     QStringLiteral("Прошивка произведена успешно. Переподключите устройство.")));
}
