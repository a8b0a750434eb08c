// The editor's small dialogs: what the input dialogs return, how they end, and the texts of the error reports.

#include "tariffs/tariff_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace tst_tariff_dialogs {

namespace {

// Searches by object name at any depth; a name that matches nothing gives null.
QLineEdit *edit(QDialog &d, const char *name)
{
    return d.findChild<QLineEdit *>(QLatin1String(name));
}

// Runs from Monday to Sunday, and the position is the key that getprofile() uses for that day. The
// strings must equal the object names letter for letter, so they can change only together with the
// dialog.
const char *const weekday_edits[] = {"monday_number_day_profile",    "tuesday_number_day_profile",
                                     "wednesday_number_day_profile", "thursday_number_day_profile",
                                     "friday_number_day_profile",    "satuday_number_day_profile",
                                     "sunday_number_day_profile"};

// A missing label is skipped, so a report with one text gives a list of one entry, and a lost
// second label shows up as a shorter list.
QStringList label_texts(QDialog &d)
{
    QStringList out;
    for (const char *name : {"label", "label_2"})
        if (auto *l = d.findChild<QLabel *>(QLatin1String(name)))
            out << l->text();
    return out;
}

} // namespace

// Input goes in through keyClicks because typed characters pass the field's validator, while
// setText() would get round it. Dialogs are opened with show(), which returns at once, so the test
// can click the buttons itself and then read the outcome.
class TestTariffDialogs : public QObject
{
    Q_OBJECT

private slots:
    void season_dialog_returns_the_week()
    {
        Dialog_insert_date_season d;
        QCOMPARE(d.windowTitle(), QString("Настройка недельного профиля"));
        // Monday gets 1 and Sunday 7, while the keys of the result run from 0 to 6.
        for (int i = 0; i < 7; ++i)
            QTest::keyClicks(edit(d, weekday_edits[i]), QString::number(i + 1));
        QCOMPARE(d.getprofile(), (QHash<int, int>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}));
        // One empty field empties the whole result, so a caller gets either a full week or
        // nothing.
        edit(d, "sunday_number_day_profile")->clear();
        QVERIFY(d.getprofile().isEmpty());
        // above 64 cannot be typed; a lone 0 stays
        QTest::keyClicks(edit(d, "sunday_number_day_profile"), "65");
        // After the 6, a 5 would make 65, so that key is refused and the 6 stays.
        QCOMPARE(edit(d, "sunday_number_day_profile")->text(), QString("6"));
        edit(d, "monday_number_day_profile")->clear();
        QTest::keyClicks(edit(d, "monday_number_day_profile"), "0");
        QCOMPARE(d.getprofile().value(0), 0);
    }

    void season_dialog_ends_by_its_buttons()
    {
        Dialog_insert_date_season d;
        d.show();
        d.findChild<QPushButton *>("btnCancel")->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        d.show();
        d.findChild<QPushButton *>("btnChoose")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // An empty field and a lone 0 both come back as -1, meaning no profile. The season dialog
    // differs: it returns a typed 0 as it is.
    void special_day_dialog_returns_the_profile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("profile");
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("lone 0") << "0" << -1;
        QTest::newRow("12") << "12" << 12;
        QTest::newRow("64") << "64" << 64;
    }
    void special_day_dialog_returns_the_profile()
    {
        QFETCH(QString, typed);
        QFETCH(int, profile);
        Dialog_date_spec d;
        QCOMPARE(d.windowTitle(), QString("Ввод суточного профиля"));
        QTest::keyClicks(edit(d, "lineEdit_number_day_profile"), typed);
        QCOMPARE(d.getprofile(), profile);
        // The calendar has not been touched, so it must still stand on the current day.
        QCOMPARE(d.getData(), QDate::currentDate());
    }

    // Texts are compared exactly, including a leading space and the different letter case of the
    // captions. The kind selects the class to build and is also the object name expected from it.
    void error_reports_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::newRow("profile break") << "Dialog_profile_break"
                                       << QStringList{"Такой номер профиля уже существует.",
                                                      " Пожалуйста, задайте другой номер суточного профиля."}
                                       << "btnOK"
                                       << "ОК";
        QTest::newRow("profiles of a season") << "Dialog_error_profils_seasons"
                                              << QStringList{"Не корректно выбраны суточные профили.",
                                                             "Пожалуйста, выберите суточные профили из имеющихся."}
                                              << "pushButton"
                                              << "Ок";
        QTest::newRow("profile of a special day")
            << "Dialog_err_profil_spec" << QStringList{"Не корректно выбран суточный профилЬ."} << "pushButton"
            << "Ok";
        QTest::newRow("date exists") << "Dialog_err_date_spec"
                                     << QStringList{"Введенная дата уже существует. Пожалуйста введите другую дату."}
                                     << "pushButton"
                                     << "Ок";
        QTest::newRow("profile in use") << "Dialog_err_del_profil"
                                        << QStringList{"Внимание! Не возможно удалить используемый суточный профиль"}
                                        << "pushButton"
                                        << "Ок";
    }
    void error_reports()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, texts);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        std::unique_ptr<QDialog> d;
        if (kind == "Dialog_profile_break")
            d = std::make_unique<Dialog_profile_break>();
        else if (kind == "Dialog_error_profils_seasons")
            d = std::make_unique<Dialog_error_profils_seasons>();
        else if (kind == "Dialog_err_profil_spec")
            d = std::make_unique<Dialog_err_profil_spec>();
        else if (kind == "Dialog_err_date_spec")
            d = std::make_unique<Dialog_err_date_spec>();
        else
            d = std::make_unique<Dialog_err_del_profil>();
        // A kind without a branch above falls through to the last one and builds
        // Dialog_err_del_profil; this comparison then exposes the mix-up.
        QCOMPARE(d->objectName(), kind);
        QCOMPARE(d->windowTitle(), QString("Ошибка"));
        QCOMPARE(label_texts(*d), texts);
        auto *b = d->findChild<QPushButton *>(button);
        // The name of the button differs between the reports, and a wrong one gives null, which
        // must not reach the lines below.
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        // A dialog that was never shown is invisible anyway, so it has to be shown before the
        // click can prove that the button closes it.
        d->show();
        b->click();
        QVERIFY(!d->isVisible());
    }
};

} // namespace tst_tariff_dialogs

KESTOR_TEST_MAIN(tst_tariff_dialogs::TestTariffDialogs)
#include "tst_tariff_dialogs.moc"
