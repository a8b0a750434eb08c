#include "core/message_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFont point_size_10(const QWidget *w)
{
    QFont f = w->font();
    f.setPointSize(10);
    return f;
}

// Text label with the font of point size 10, a stretch, the button, a stretch.
void build_simple_dialog(QDialog *dialog, const QString &text, const QString &button_text)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowTitle(QStringLiteral("Внимание"));
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(text, dialog);
    label->setFont(point_size_10(label));
    layout->addWidget(label);
    auto *row = new QHBoxLayout();
    auto *button = new QPushButton(button_text, dialog);
    button->setObjectName(QStringLiteral("btnOK"));
    row->addStretch();
    row->addWidget(button);
    row->addStretch();
    layout->addLayout(row);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::close);
}

} // namespace

// ---------------------------------------------------------------------------------------------- forms

class Ui_Dialog_error_pass
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QPushButton *btnOK = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("Dialog_error_pass"));
        dialog->resize(295, 81);
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        verticalLayout = new QVBoxLayout(dialog);
        label = new QLabel(QStringLiteral("Внимание! Некорректный пароль!"), dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setFont(point_size_10(label));
        verticalLayout->addWidget(label, 0, Qt::AlignHCenter);
        btnOK = new QPushButton(QStringLiteral("Ок"), dialog);
        btnOK->setObjectName(QStringLiteral("btnOK"));
        verticalLayout->addWidget(btnOK, 0, Qt::AlignHCenter);
        QMetaObject::connectSlotsByName(dialog);
    }
};

class Ui_Dialog_error_sn
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QPushButton *btnOK = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("Dialog_error_sn"));
        dialog->resize(289, 96);
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        verticalLayout = new QVBoxLayout(dialog);
        label = new QLabel(QStringLiteral("ВНИМАНИЕ! Серийный номер счётчика"), dialog);
        label->setObjectName(QStringLiteral("label"));
        verticalLayout->addWidget(label, 0, Qt::AlignHCenter);
        label_2 = new QLabel(QStringLiteral("не соответствует номеру при инициализации"), dialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        verticalLayout->addWidget(label_2, 0, Qt::AlignHCenter);
        btnOK = new QPushButton(QStringLiteral("Ок"), dialog);
        btnOK->setObjectName(QStringLiteral("btnOK"));
        verticalLayout->addWidget(btnOK, 0, Qt::AlignHCenter);
        QMetaObject::connectSlotsByName(dialog);
    }
};

class Ui_Dialog_disconnect
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QPushButton *btnOK = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("Dialog_disconnect"));
        dialog->resize(671, 135);
        dialog->setWindowTitle(QStringLiteral("Нет связи"));
        verticalLayout = new QVBoxLayout(dialog);
        label = new QLabel(QStringLiteral("Нет связи. В зависимости от вида подключения проверьте все параметры"), dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setFont(point_size_10(label));
        verticalLayout->addWidget(label, 0, Qt::AlignHCenter);
        label_2 = new QLabel(
            QStringLiteral(" подключения к счётчику (соединительный кабель, оптоголовку, настройки и т.п.)"), dialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setFont(point_size_10(label_2));
        verticalLayout->addWidget(label_2, 0, Qt::AlignCenter);
        // "нажмитe" ends in a Latin e and "Cоединение" begins with a Latin C, as the program has always shown them.
        label_3 = new QLabel(QStringLiteral(" и нажмитe кнопку Cоединение!"), dialog);
        label_3->setObjectName(QStringLiteral("label_3"));
        label_3->setFont(point_size_10(label_3));
        label_3->setAutoFillBackground(true);
        verticalLayout->addWidget(label_3, 0, Qt::AlignHCenter);
        btnOK = new QPushButton(QStringLiteral("OK"), dialog);
        btnOK->setObjectName(QStringLiteral("btnOK"));
        verticalLayout->addWidget(btnOK, 0, Qt::AlignHCenter);
        QMetaObject::connectSlotsByName(dialog);
    }
};

// ---------------------------------------------------------------------------------------------- dialogs

Dialog_error_pass::Dialog_error_pass(QWidget *parent) : QDialog(parent), ui(new Ui_Dialog_error_pass)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Внимание"));
}

Dialog_error_pass::~Dialog_error_pass() { delete ui; }

void Dialog_error_pass::on_btnOK_clicked() { close(); }

Dialog_error_length_pass::Dialog_error_length_pass(QWidget *parent) : QDialog(parent)
{
    build_simple_dialog(this, QStringLiteral("Парль не должен быть пустым и должен быть не более 16 символов."),
                        QStringLiteral("OK"));
}

Dialog_error_service_pass::Dialog_error_service_pass(QWidget *parent) : QDialog(parent)
{
    build_simple_dialog(this, QStringLiteral("Внимание! Некорректный сервисный пароль!"), QStringLiteral("OK"));
}

Dialog_disconnect::Dialog_disconnect(QWidget *parent) : QDialog(parent), ui(new Ui_Dialog_disconnect)
{
    ui->setupUi(this);
}

Dialog_disconnect::~Dialog_disconnect() { delete ui; }

void Dialog_disconnect::on_btnOK_clicked() { close(); }

Dialog_error_sn::Dialog_error_sn(QWidget *parent) : QDialog(parent), ui(new Ui_Dialog_error_sn)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Внимание"));
}

Dialog_error_sn::~Dialog_error_sn() { delete ui; }

void Dialog_error_sn::on_btnOK_clicked() { close(); }
