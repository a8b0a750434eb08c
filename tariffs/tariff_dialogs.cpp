/*
 * Builds in plain Qt code the modal windows in which a user types day profile numbers and picks a
 * date, or reads why such input was refused. A Ui_ class creates the widgets of one window; the
 * dialog class of the same name owns it and runs setupUi first in its constructor, because the
 * later steps there need the widgets. Input leaves through getData and getprofile, which read the
 * live widgets, so a caller has to ask before the dialog is destroyed. The error dialogs hand back
 * nothing: they share one form builder and one macro, and their button just closes them.
 */
#include "tariffs/tariff_dialogs.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <initializer_list>

namespace {

// Day profile numbers 1 to 64: a number above 64 cannot be typed at all; a lone 0 stays as unfinished input.
class ProfileNumberValidator : public QIntValidator
{
public:
    explicit ProfileNumberValidator(QObject *parent) : QIntValidator(1, 64, parent) {}
    State validate(QString &input, int &pos) const override
    {
        // The base class may judge a number such as 70 Intermediate, because it has no more digits
        // than 64. A line edit lets Intermediate text stand, so the result is sharpened below.
        const State state = QIntValidator::validate(input, pos);
        bool number = false;
        // toInt sits left of && so that it has set the flag before the flag is read. 70 becomes
        // Invalid and the keystroke is refused; 0 and empty text are not above 64 and stay
        // Intermediate, which lets the user clear the field and retype.
        if (state == Intermediate && input.toInt(&number) > top() && number)
            return Invalid;
        return state;
    }
};

// The owner becomes the Qt parent and deletes the label; the caller only has to place it in a
// layout.
QLabel *named_label(QWidget *owner, const char *name, const QString &text)
{
    auto *label = new QLabel(text, owner);
    label->setObjectName(QLatin1String(name));
    return label;
}

// An error report: the labels and one button below each other, all centred; a click on the button reaches the
// dialog's on_<button>_clicked slot.
void build_error_form(QDialog *dialog, const char *name, QSize size, std::initializer_list<QString> texts,
                      const char *button_name, const QString &caption, bool top_and_bottom = false)
{
    // The window title set here is provisional: the dialog's constructor replaces it once setupUi
    // returns.
    dialog->setObjectName(QLatin1String(name));
    dialog->resize(size);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    auto *layout = new QVBoxLayout(dialog);
    const char *label_names[] = {"label", "label_2"};
    int i = 0;
    for (const QString &text : texts) {
        // The names alternate, so they are unique for up to two texts; a third would be called
        // "label" again. With top_and_bottom the labels keep to the top of their cells and the
        // button to the bottom, so spare height falls between them.
        layout->addWidget(named_label(dialog, label_names[i++ % 2], text), 0,
                          top_and_bottom ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignHCenter);
    }
    auto *button = new QPushButton(caption, dialog);
    button->setObjectName(QLatin1String(button_name));
    layout->addWidget(button, 0, top_and_bottom ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignHCenter);
    // Has to come last: it searches the dialog's existing children by object name, so the button
    // must already be named and parented. It works from inside setupUi because that is called in
    // the body of the dialog's own constructor, where the meta-object already lists the slots of
    // that class.
    QMetaObject::connectSlotsByName(dialog);
}

} // namespace

// ============================================================================================== forms

class Ui_Dialog_insert_date_season
{
public:
    // Null until setupUi has run. The dialog is the Qt parent of these widgets, so the pointers
    // are borrowed and are not deleted here.
    QLineEdit *monday_number_day_profile = nullptr;
    QLineEdit *tuesday_number_day_profile = nullptr;
    QLineEdit *wednesday_number_day_profile = nullptr;
    QLineEdit *thursday_number_day_profile = nullptr;
    QLineEdit *friday_number_day_profile = nullptr;
    QLineEdit *satuday_number_day_profile = nullptr;
    QLineEdit *sunday_number_day_profile = nullptr;
    QCalendarWidget *calendarWidget = nullptr;
    QPushButton *btnChoose = nullptr;
    QPushButton *btnCancel = nullptr;

    // Monday comes first, so index d here is also key d in the hash of getprofile. The pointers
    // are copied at the time of the call, hence it is useful only after setupUi.
    std::array<QLineEdit *, 7> edits() const
    {
        return {monday_number_day_profile,   tuesday_number_day_profile, wednesday_number_day_profile,
                thursday_number_day_profile, friday_number_day_profile,  satuday_number_day_profile,
                sunday_number_day_profile};
    }

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("Dialog_insert_date_season"));
        dialog->resize(479, 523);
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        auto *layout = new QVBoxLayout(dialog);
        auto *grid = new QGridLayout();
        // Row r describes the field that targets[r] points to, so both arrays must keep the same
        // weekday order; swapping entries in just one would put a label beside another day's
        // field.
        static const struct
        {
            const char *label;
            const char *text;
            const char *edit;
        } rows[] = {
            {"label_2", "Введите, пожалуйста, номер суточного профиля ПОНЕДЕЛЬНИК:", "monday_number_day_profile"},
            {"label_3", "ВТОРНИК:", "tuesday_number_day_profile"},
            {"label_4", "СРЕДА:", "wednesday_number_day_profile"},
            {"label_5", "ЧЕТВЕРГ:", "thursday_number_day_profile"},
            {"label_6", "ПЯТНИЦА:", "friday_number_day_profile"},
            {"label_7", "СУББОТА:", "satuday_number_day_profile"},
            {"label_8", "ВОСКРЕСЕНЬЕ:", "sunday_number_day_profile"},
        };
        // Addresses of the members rather than their values, so that the loop can store each new
        // line edit in its named member.
        QLineEdit **targets[] = {&monday_number_day_profile,    &tuesday_number_day_profile,
                                 &wednesday_number_day_profile, &thursday_number_day_profile,
                                 &friday_number_day_profile,    &satuday_number_day_profile,
                                 &sunday_number_day_profile};
        for (int r = 0; r < 7; ++r) {
            // The long question in the first row fills its cell, while the bare weekday names are
            // pushed right to stand next to their fields.
            grid->addWidget(named_label(dialog, rows[r].label, QString::fromUtf8(rows[r].text)), r, 0,
                            r == 0 ? Qt::Alignment() : Qt::AlignRight);
            auto *edit = new QLineEdit(dialog);
            edit->setObjectName(QLatin1String(rows[r].edit));
            grid->addWidget(edit, r, 1);
            *targets[r] = edit;
        }
        layout->addLayout(grid);
        layout->addWidget(
            named_label(dialog, "label", QStringLiteral("Выберите, пожалуйста, дату сезонного недельного профиля:")));
        calendarWidget = new QCalendarWidget(dialog);
        calendarWidget->setObjectName(QStringLiteral("calendarWidget"));
        layout->addWidget(calendarWidget);
        auto *buttons = new QGridLayout();
        btnChoose = new QPushButton(QStringLiteral("Выбрать"), dialog);
        btnChoose->setObjectName(QStringLiteral("btnChoose"));
        btnCancel = new QPushButton(QStringLiteral("Отмена"), dialog);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        // The right-aligned and left-aligned cells make the two buttons meet side by side; column
        // 0 stays empty.
        buttons->addWidget(btnChoose, 0, 1, Qt::AlignRight);
        buttons->addWidget(btnCancel, 0, 2, Qt::AlignLeft);
        layout->addLayout(buttons);
        // Each call places its second widget directly after its first, so the chain is built front
        // to back: calendar, Monday to Sunday, cancel, choose. The loop makes six links for seven
        // fields, the last one from index 5 to 6.
        QWidget::setTabOrder(calendarWidget, monday_number_day_profile);
        for (int r = 0; r + 1 < 7; ++r)
            QWidget::setTabOrder(*targets[r], *targets[r + 1]);
        QWidget::setTabOrder(sunday_number_day_profile, btnCancel);
        QWidget::setTabOrder(btnCancel, btnChoose);
    }
};

class Ui_Dialog_date_spec
{
public:
    // Set by setupUi and owned by the dialog through Qt parenting, as in the season form.
    QLineEdit *lineEdit_number_day_profile = nullptr;
    QCalendarWidget *calendarWidget = nullptr;
    QPushButton *pushButtonChoose = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("Dialog_date_spec"));
        dialog->resize(414, 347);
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        auto *layout = new QVBoxLayout(dialog);
        auto *grid = new QGridLayout();
        grid->addWidget(named_label(dialog, "label_2", QStringLiteral("Введите, пожалуйста, номер суточного профиля:")),
                        0, 0);
        lineEdit_number_day_profile = new QLineEdit(dialog);
        lineEdit_number_day_profile->setObjectName(QStringLiteral("lineEdit_number_day_profile"));
        grid->addWidget(lineEdit_number_day_profile, 0, 1);
        layout->addLayout(grid);
        layout->addWidget(
            named_label(dialog, "label", QStringLiteral("Выберите, пожалуйста, новую дату особого суточного профиля:")),
            0, Qt::AlignLeft);
        calendarWidget = new QCalendarWidget(dialog);
        calendarWidget->setObjectName(QStringLiteral("calendarWidget"));
        layout->addWidget(calendarWidget);
        pushButtonChoose = new QPushButton(QStringLiteral("Выбрать"), dialog);
        pushButtonChoose->setObjectName(QStringLiteral("pushButtonChoose"));
        layout->addWidget(pushButtonChoose, 0, Qt::AlignHCenter);
    }
};

// Keeps no widget pointers, since nothing is read back from an error report and its button is
// wired by name. The button name given here must therefore match the slot name given to the macro
// at the end: btnOK goes with on_btnOK_clicked.
class Ui_Dialog_profile_break
{
public:
    void setupUi(QDialog *dialog)
    {
        build_error_form(dialog, "Dialog_profile_break", QSize(357, 110),
                         {QStringLiteral("Такой номер профиля уже существует."),
                          QStringLiteral(" Пожалуйста, задайте другой номер суточного профиля.")},
                         "btnOK", QStringLiteral("ОК"), true);
    }
};

class Ui_Dialog_error_profils_seasons
{
public:
    void setupUi(QDialog *dialog)
    {
        build_error_form(dialog, "Dialog_error_profils_seasons", QSize(305, 118),
                         {QStringLiteral("Не корректно выбраны суточные профили."),
                          QStringLiteral("Пожалуйста, выберите суточные профили из имеющихся.")},
                         "pushButton", QStringLiteral("Ок"));
    }
};

class Ui_Dialog_err_profil_spec
{
public:
    void setupUi(QDialog *dialog)
    {
        // A single text, so only the label named "label" is created.
        build_error_form(dialog, "Dialog_err_profil_spec", QSize(254, 88),
                         {QStringLiteral("Не корректно выбран суточный профилЬ.")}, "pushButton", QStringLiteral("Ok"));
    }
};

class Ui_Dialog_err_date_spec
{
public:
    void setupUi(QDialog *dialog)
    {
        build_error_form(dialog, "Dialog_err_date_spec", QSize(354, 96),
                         {QStringLiteral("Введенная дата уже существует. Пожалуйста введите другую дату.")},
                         "pushButton", QStringLiteral("Ок"));
    }
};

class Ui_Dialog_err_del_profil
{
public:
    void setupUi(QDialog *dialog)
    {
        build_error_form(dialog, "Dialog_err_del_profil", QSize(347, 96),
                         {QStringLiteral("Внимание! Не возможно удалить используемый суточный профиль")}, "pushButton",
                         QStringLiteral("Ок"));
    }
};

// ============================================================================================== input dialogs

Dialog_insert_date_season::Dialog_insert_date_season(QWidget *parent)
    : QDialog(parent), ui(new Ui_Dialog_insert_date_season)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Настройка недельного профиля"));
    // One validator can serve the seven fields because it keeps no state between calls.
    // setValidator does not take ownership, so the dialog is made its parent.
    auto *validator = new ProfileNumberValidator(this);
    for (int d = 0; d < 7; ++d)
        ui->edits()[d]->setValidator(validator);
    // accept hides the dialog and makes exec return Accepted, but leaves the widgets alive for
    // getData and getprofile. Empty fields do not stop it; the caller learns of them from an empty
    // hash.
    connect(ui->btnChoose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &Dialog_insert_date_season::btnCancelClicked);
}

Dialog_insert_date_season::~Dialog_insert_date_season()
{
    // Frees only the form object with its pointers; the widgets go afterwards, when the QDialog
    // base destroys its children. The destructor has to be defined here, where the Ui_ class is
    // complete, because the header only declares it.
    delete ui;
}

QDate Dialog_insert_date_season::getData() const
{
    // The calendar starts on the current date, so a valid date comes back even if the user never
    // clicked one. It carries a year, which the month * 100 + day codes of the calendar tables do
    // not hold.
    return ui->calendarWidget->selectedDate();
}

QHash<int, int> Dialog_insert_date_season::getprofile() const
{
    QHash<int, int> week;
    for (int d = 0; d < 7; ++d) {
        const QString text = ui->edits()[d]->text();
        // One empty weekday discards the whole week, including days already collected, so the
        // caller gets either seven entries or none. With 1, 2 and an empty Wednesday the result is
        // empty, not two entries.
        if (text.isEmpty())
            return QHash<int, int>();
        week.insert(d, text.toInt());
    }
    return week;
}

void Dialog_insert_date_season::btnCancelClicked()
{
    // Closing a visible QDialog rejects it, so exec returns Rejected, just as with the window's
    // own close button.
    close();
}

Dialog_date_spec::Dialog_date_spec(QWidget *parent) : QDialog(parent), ui(new Ui_Dialog_date_spec)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Ввод суточного профиля"));
    // getprofile asks this same validator again, so the field must not be left without one.
    ui->lineEdit_number_day_profile->setValidator(new ProfileNumberValidator(this));
    connect(ui->pushButtonChoose, &QPushButton::clicked, this, &QDialog::accept);
}

Dialog_date_spec::~Dialog_date_spec()
{
    delete ui;
}

QDate Dialog_date_spec::getData() const
{
    return ui->calendarWidget->selectedDate();
}

int Dialog_date_spec::getprofile() const
{
    // A modifiable copy, because validate takes its text and cursor position by non-const
    // reference.
    QString text = ui->lineEdit_number_day_profile->text();
    int pos = 0;
    // Choosing is possible while the input is unfinished, so the text is judged again here: "7"
    // gives 7, while an empty field or a lone 0, which is merely Intermediate, gives -1. That
    // value lies outside 1 to 64 and cannot be mistaken for a profile number.
    if (text.isEmpty() || ui->lineEdit_number_day_profile->validator()->validate(text, pos) != QValidator::Acceptable)
        return -1;
    return text.toInt();
}

// ============================================================================================== error dialogs

#define KESTOR_TARIFF_ERROR_DIALOG(Name, Slot)                                                                         \
    Name::Name(QWidget *parent) : QDialog(parent), ui(new Ui_##Name)                                                   \
    {                                                                                                                  \
        ui->setupUi(this);                                                                                             \
        setWindowTitle(QStringLiteral("Ошибка"));                                                                      \
    }                                                                                                                  \
    Name::~Name()                                                                                                      \
    {                                                                                                                  \
        delete ui;                                                                                                     \
    }                                                                                                                  \
    void Name::Slot()                                                                                                  \
    {                                                                                                                  \
        close();                                                                                                       \
    }

// Each use defines the constructor, destructor and closing slot of one dialog, with its form class
// found by putting Ui_ before the name. The slot must be spelled as in the header and as
// on_<button>_clicked for the button named in the form; otherwise the by-name connection finds no
// match and a click does nothing.
KESTOR_TARIFF_ERROR_DIALOG(Dialog_profile_break, on_btnOK_clicked)
KESTOR_TARIFF_ERROR_DIALOG(Dialog_error_profils_seasons, on_pushButton_clicked)
KESTOR_TARIFF_ERROR_DIALOG(Dialog_err_profil_spec, on_pushButton_clicked)
KESTOR_TARIFF_ERROR_DIALOG(Dialog_err_date_spec, on_pushButton_clicked)
KESTOR_TARIFF_ERROR_DIALOG(Dialog_err_del_profil, on_pushButton_clicked)

#undef KESTOR_TARIFF_ERROR_DIALOG
