// The two password forms: what they accept, what they refuse and what they hand on.

#include "control/dialog_change_pass.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace tst_password_dialogs {

namespace {

// The line edits are children found inside the dialog, so they stay valid only while it lives.
// Moving a Form is fine: the unique_ptr hands over the same dialog and the pointers still match.
struct Form
{
    std::unique_ptr<ChangePasswordDialog> dialog;
    QLineEdit *fresh, *repeat, *confirm;
};

// Builds either dialog with `current` as the password the confirmation field is compared with, and
// looks up its fields by object name because the two forms name them differently.
Form make(bool high, const QByteArray &current)
{
    Form f;
    if (high)
        f.dialog = std::make_unique<Dialog_change_high_pass>(current);
    else
        f.dialog = std::make_unique<Dialog_change_low_pass>(current);
    // A renamed field aborts the run here with its name, so the tests can use the pointers without
    // null checks.
    auto edit = [&f](const char *name) {
        auto *e = f.dialog->findChild<QLineEdit *>(QLatin1String(name));
        if (!e)
            qFatal("no line edit %s", name);
        return e;
    };
    f.fresh = edit(high ? "lineEdit_new_hi_passwd" : "lineEdit_new_low_passwd");
    f.repeat = edit(high ? "lineEdit__new_hi_passwd_repeat" : "lineEdit_new_low_passwd_repeat");
    f.confirm = edit(high ? "lineEdit_current_hi_passwd_confirm" : "lineEdit_hi_passwd_confirm");
    return f;
}

// Clicks the real button. The click is handled before this returns, so callers can check the
// outcome at once without running an event loop.
void press(Form &f, QDialogButtonBox::StandardButton button)
{
    f.dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(button)->click();
}

} // namespace

class TestPasswordDialogs : public QObject
{
    Q_OBJECT

private slots:
    void checks_data()
    {
        QTest::addColumn<bool>("high");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("accepted");
        // Each case runs against both dialogs, and the prefix keeps the row names distinct.
        for (bool high : {false, true}) {
            const char *level = high ? "high: " : "low: ";
            QTest::newRow(QByteArray(level).append("all right")) << high << "new1" << "new1" << "Secret" << true;
            QTest::newRow(QByteArray(level).append("repeat missing")) << high << "new1" << "" << "Secret" << false;
            // The fields match and the confirmation is right, so only the emptiness of the new
            // password can cause the refusal.
            QTest::newRow(QByteArray(level).append("both empty")) << high << "" << "" << "Secret" << false;
            QTest::newRow(QByteArray(level).append("confirmation case")) << high << "new1" << "new1" << "secret"
                                                                         << false;
            QTest::newRow(QByteArray(level).append("repeat differs")) << high << "new1" << "new2" << "Secret"
                                                                      << false;
        }
    }
    void checks()
    {
        QFETCH(bool, high);
        QFETCH(QString, fresh);
        QFETCH(QString, repeat);
        QFETCH(QString, confirm);
        QFETCH(bool, accepted);
        Form f = make(high, "Secret");
        QSignalSpy spy(f.dialog.get(), &ChangePasswordDialog::signal_write_data_new_password);
        QSignalSpy finished(f.dialog.get(), &QDialog::finished);
        // A spy that failed to connect would also count 0, and the refused rows would then pass
        // without proving anything.
        QVERIFY(spy.isValid() && finished.isValid());
        f.fresh->setText(fresh);
        f.repeat->setText(repeat);
        f.confirm->setText(confirm);
        press(f, QDialogButtonBox::Ok);
        auto *errors = f.dialog->findChild<QLabel *>(QStringLiteral("label_errors"));
        if (accepted) {
            QCOMPARE(spy.count(), 1);
            // The signal carries the password as bytes in the local 8-bit encoding, not as a
            // QString.
            QCOMPARE(spy.first().first().toByteArray(), fresh.toLocal8Bit());
            QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
            QVERIFY(errors->text().isEmpty());
        } else {
            QCOMPARE(spy.count(), 0);
            // A refusal must leave the dialog open. result() can't show this, since it is 0, the
            // value of Rejected, before the dialog finishes.
            QCOMPARE(finished.count(), 0);
            QCOMPARE(errors->text(), QStringLiteral("Ошибка! Проверьте правильность введенного пароля для подтверждения."));
            QVERIFY(errors->styleSheet().contains(QStringLiteral("red")));
            QCOMPARE(f.fresh->text(), fresh);
        }
    }

    void line_breaks_and_length()
    {
        Form f = make(false, "Secret");
        for (QLineEdit *e : {f.fresh, f.repeat, f.confirm}) {
            // The line break is dropped and the text around it joined, so six characters become
            // the four of "abcd".
            e->setText(QStringLiteral("ab\r\ncd"));
            QCOMPARE(e->text(), QStringLiteral("abcd"));
            // Setting 17 characters leaves 16: the excess is cut off rather than the whole text
            // refused.
            e->setText(QString(17, QLatin1Char('x')));
            QCOMPARE(e->text().size(), 16);
            QCOMPARE(e->echoMode(), QLineEdit::Password);
        }
    }

    void cancel_sends_nothing()
    {
        Form f = make(true, "Secret");
        QSignalSpy spy(f.dialog.get(), &ChangePasswordDialog::signal_write_data_new_password);
        QVERIFY(spy.isValid());
        // All three entries would pass the checks under OK, so the missing signal is due to Cancel
        // alone.
        f.fresh->setText("a");
        f.repeat->setText("a");
        f.confirm->setText("Secret");
        press(f, QDialogButtonBox::Cancel);
        QCOMPARE(f.dialog->result(), int(QDialog::Rejected));
        QCOMPARE(spy.count(), 0);
    }
};

} // namespace tst_password_dialogs

KESTOR_TEST_MAIN(tst_password_dialogs::TestPasswordDialogs)
#include "tst_password_dialogs.moc"
