// The NB-Fi radio page's own rows: the RS-485 translation and the fixed remote display number by firmware, what the
// number's box and line show of the meter's bytes and take from typing, and the write buttons' signals.

#include "modules/widget_nbfi_settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace tst_nbfi_settings_page {

// Drives the settings page without showing it: each test builds a page, sets the firmware version,
// reaches the rows by object name and looks at what they show, take in or signal. The version
// decides which rows exist for the user, and enable_buttons then decides whether those rows can be
// used, so the tests that need usable rows call them in that order. Nothing is shared between
// tests. No meter takes part: bytes go in through a setter, and write requests are seen as
// signals.
class TestNbfiSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void rowsByFirmware_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("translation");
        QTest::addColumn<bool>("display");
        QTest::newRow("7.2") << 7 << 2 << false << false;
        // Rows on both sides of each limit: 7.2 and 7.3 for the translation, 7.6 and 7.7 for the
        // display. 8.0 has a minor number below both limits and still gets both rows, so major and
        // minor must be compared together.
        QTest::newRow("7.3") << 7 << 3 << true << false;
        QTest::newRow("7.6") << 7 << 6 << true << false;
        QTest::newRow("7.7") << 7 << 7 << true << true;
        QTest::newRow("8.0") << 8 << 0 << true << true;
    }
    void rowsByFirmware()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, translation);
        QFETCH(bool, display);
        Widget_NBFi_Settings page;
        page.set_version_communication_soft(Version_Communication_Soft{int16_t(major), int16_t(minor)});
        page.enable_buttons(true);
        auto *box = page.findChild<QCheckBox *>("chkTranslationRS485");
        // The page is never shown, so isVisible() would be false for every row; isVisibleTo asks
        // whether the row would appear with the page. The next check matters for 7.2:
        // enable_buttons(true) must not enable a row the firmware lacks.
        QCOMPARE(box->isVisibleTo(&page), translation);
        QCOMPARE(box->isEnabled(), translation);
        QCOMPARE(page.findChild<QPushButton *>("btnWriteTranslationRS485")->isEnabled(), translation);
        QCOMPARE(page.findChild<QCheckBox *>("chkFixNumberDisplay")->isVisibleTo(&page), display);
    }

    // The meter's bytes: "0" means no fixed display; otherwise the text up to the first zero byte.
    void displayNumberShown_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QByteArray("0") << false << "0";
        QTest::newRow("number") << QByteArray("1234") << true << "1234";
        QTest::newRow("empty") << QByteArray() << true << "";
        // The length is given because the constructor would otherwise stop at the first zero byte
        // and the padding would be lost.
        QTest::newRow("zero padded") << QByteArray("77\0\0", 4) << true << "77";
    }
    void displayNumberShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ticked);
        QFETCH(QString, text);
        Widget_NBFi_Settings page;
        page.set_version_communication_soft(Version_Communication_Soft{7, 7});
        // The box starts in the opposite state, so the check passes only if the setter itself
        // changes it.
        page.findChild<QCheckBox *>("chkFixNumberDisplay")->setChecked(!ticked);
        page.set_fix_number_display(bytes);
        QCOMPARE(page.findChild<QCheckBox *>("chkFixNumberDisplay")->isChecked(), ticked);
        QCOMPARE(page.findChild<QLineEdit *>("edtFixNumberDisplay")->text(), text);
        // Reading back drops the padding: "77" and two zero bytes come back as "77". An unticked
        // box gives "0".
        QCOMPARE(page.get_fix_number_display(), ticked ? text.toLatin1() : QByteArray("0"));
    }

    // Typing keeps only a number without sign, separators or leading zero; the line follows the box.
    void displayNumberTyping()
    {
        Widget_NBFi_Settings page;
        page.set_version_communication_soft(Version_Communication_Soft{7, 7});
        page.enable_buttons(true);
        auto *box = page.findChild<QCheckBox *>("chkFixNumberDisplay");
        auto *line = page.findChild<QLineEdit *>("edtFixNumberDisplay");
        box->setChecked(false);
        QVERIFY(!line->isEnabled());
        box->setChecked(true);
        QVERIFY(line->isEnabled());
        QTest::keyClicks(line, "0-12 a,3");
        QCOMPARE(line->text(), QString("123"));
        QVERIFY(page.fix_number_display_acceptable());
        // QLineEdit::setText does not ask a validator, so eleven digits can get into the line; the
        // page's own check has to refuse them.
        line->setText("99999999999");
        QVERIFY(!page.fix_number_display_acceptable());
        // The box is still ticked here, so the line must follow enable_buttons as well as the box.
        page.enable_buttons(false);
        QVERIFY(!line->isEnabled());
    }

    void writeButtonsSignal()
    {
        Widget_NBFi_Settings page;
        page.set_version_communication_soft(Version_Communication_Soft{7, 7});
        page.enable_buttons(true);
        QSignalSpy translation(&page, &Widget_NBFi_Settings::sgnWriteTranslationPacketsViaRS385);
        QSignalSpy display(&page, &Widget_NBFi_Settings::sgnWriteFixNumberDisplay);
        QSignalSpy frequency(&page, &Widget_NBFi_Settings::sgnWriteFreqExtDisplay);
        QVERIFY(translation.isValid() && display.isValid() && frequency.isValid());
        // click() does nothing on a disabled button, so a count of 1 also proves that the button
        // was enabled.
        page.findChild<QPushButton *>("btnWriteTranslationRS485")->click();
        page.findChild<QPushButton *>("btnWriteFixNumberDisplay")->click();
        QCOMPARE(translation.count(), 1);
        QCOMPARE(display.count(), 1);

        // The external display frequency belongs to firmware 5.11 to below 6.0.
        page.set_version_communication_soft(Version_Communication_Soft{5, 11});
        page.enable_buttons(true);
        auto *button = page.findChild<QPushButton *>("btnWriteExtDisplayFrequency");
        QVERIFY(button->isVisibleTo(&page));
        button->click();
        QCOMPARE(frequency.count(), 1);
        // No enable_buttons call follows: the version change alone must hide the button.
        page.set_version_communication_soft(Version_Communication_Soft{6, 0});
        QVERIFY(!button->isVisibleTo(&page));
    }
};

} // namespace tst_nbfi_settings_page

KESTOR_TEST_MAIN(tst_nbfi_settings_page::TestNbfiSettingsPage)
#include "tst_nbfi_settings_page.moc"
