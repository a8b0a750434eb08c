#include "core/message_boxes.h"
#include "core/message_dialogs.h"
#include "core/widget_about.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestMessageDialogs : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void boxes_answer_without_blocking();
    void question_answer_falls_back_on_offered_button();
    void dialogs_close_on_their_button_data();
    void dialogs_close_on_their_button();
    void dialog_exec_through_seam();
    void disconnect_texts();
    void about_window();
};

void TestMessageDialogs::cleanup() { MessageBoxes::clear(); }

void TestMessageDialogs::boxes_answer_without_blocking()
{
    QVERIFY(MessageBoxes::automatic()); // offscreen platform
    QCOMPARE(MessageBoxes::critical(nullptr, QStringLiteral("Ошибка"), QStringLiteral("text")), QMessageBox::Ok);
    MessageBoxes::set_answer(QMessageBox::No);
    QCOMPARE(MessageBoxes::question(nullptr, QStringLiteral("Вопрос"), QStringLiteral("q")), QMessageBox::No);
    const QList<MessageBoxes::Record> shown = MessageBoxes::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).kind, MessageBoxes::Kind::Critical);
    QCOMPARE(shown.at(0).title, QStringLiteral("Ошибка"));
    QCOMPARE(shown.at(1).kind, MessageBoxes::Kind::Question);
    MessageBoxes::clear();
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestMessageDialogs::question_answer_falls_back_on_offered_button()
{
    MessageBoxes::set_answer(QMessageBox::Ok); // not offered by a Yes/No question
    QCOMPARE(MessageBoxes::question(nullptr, QString(), QString(), QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No),
             QMessageBox::No);
    QCOMPARE(MessageBoxes::question(nullptr, QString(), QString()), QMessageBox::Yes);
}

void TestMessageDialogs::dialogs_close_on_their_button_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::newRow("pass") << "pass" << "Внимание" << "Внимание! Некорректный пароль!" << "Ок";
    QTest::newRow("length") << "length" << "Внимание"
                            << "Парль не должен быть пустым и должен быть не более 16 символов."
                            << "OK";
    QTest::newRow("service") << "service" << "Внимание" << "Внимание! Некорректный сервисный пароль!" << "OK";
    QTest::newRow("sn") << "sn" << "Внимание"
                        << "ВНИМАНИЕ! Серийный номер счётчика\nне соответствует номеру при инициализации"
                        << "Ок";
    QTest::newRow("disconnect") << "disconnect" << "Нет связи" << QString() << "OK";
}

static QDialog *make_dialog(const QString &kind)
{
    if (kind == QLatin1String("pass"))
        return new Dialog_error_pass;
    if (kind == QLatin1String("length"))
        return new Dialog_error_length_pass;
    if (kind == QLatin1String("service"))
        return new Dialog_error_service_pass;
    if (kind == QLatin1String("sn"))
        return new Dialog_error_sn;
    return new Dialog_disconnect;
}

void TestMessageDialogs::dialogs_close_on_their_button()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QScopedPointer<QDialog> dialog(make_dialog(kind));
    QCOMPARE(dialog->windowTitle(), title);
    if (!text.isEmpty()) {
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        QCOMPARE(texts.join(QLatin1Char('\n')), text);
    }
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("btnOK"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), button);
    dialog->show();
    QVERIFY(dialog->isVisible());
    ok->click();
    QVERIFY(!dialog->isVisible());
}

void TestMessageDialogs::dialog_exec_through_seam()
{
    Dialog_error_pass dialog;
    QCOMPARE(MessageBoxes::exec(&dialog), int(QDialog::Accepted));
    MessageBoxes::set_dialog_result(QDialog::Rejected);
    QCOMPARE(MessageBoxes::exec(&dialog), int(QDialog::Rejected));
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Dialog);
    QCOMPARE(MessageBoxes::shown().at(0).text, QStringLiteral("Внимание! Некорректный пароль!"));
    QCOMPARE(MessageBoxes::exec(nullptr), int(QDialog::Rejected));
}

void TestMessageDialogs::disconnect_texts()
{
    Dialog_disconnect dialog;
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    QCOMPARE(labels.size(), 3);
    QCOMPARE(labels.at(0)->text(),
             QStringLiteral("Нет связи. В зависимости от вида подключения проверьте все параметры"));
    QCOMPARE(labels.at(1)->text(),
             QStringLiteral(" подключения к счётчику (соединительный кабель, оптоголовку, настройки и т.п.)"));
    const QString third = labels.at(2)->text();
    // Latin e ending "нажмитe" and Latin C beginning "Cоединение".
    QCOMPARE(third.size(), 29);
    QCOMPARE(third.at(9).unicode(), ushort(0x0065));
    QCOMPARE(third.at(18).unicode(), ushort(0x0043));
    QCOMPARE(third.at(1).unicode(), ushort(0x0438));
}

void TestMessageDialogs::about_window()
{
    widget_about about;
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about.size(), QSize(450, 200));
    QVERIFY(about.findChild<QLabel *>(QStringLiteral("labelDeveloper")));
    QVERIFY(about.findChild<QLabel *>(QStringLiteral("label_site")));
    QVERIFY(about.findChild<QLabel *>(QStringLiteral("label_support_mail")));
    bool version_found = false;
    for (const QLabel *label : about.findChildren<QLabel *>())
        version_found |= label->text() == QStringLiteral("Версия: 4.4.1  Build: 11.12.2025 14:59");
    QVERIFY(version_found);

    about.show();
    QTest::keyClick(&about, Qt::Key_A);
    QVERIFY(about.isVisible());
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
    about.show();
    about.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QVERIFY(!about.isVisible());
}

QTEST_MAIN(TestMessageDialogs)
#include "tst_message_dialogs.moc"
