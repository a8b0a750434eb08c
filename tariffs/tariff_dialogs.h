#pragma once
// Small modal dialogs of the calendar editor: the week of a new season with its start date, the day profile of a new
// special day, and five error reports with one button. Run them through MessageBoxes::exec.

#include <QDate>
#include <QDialog>
#include <QHash>

class Ui_Dialog_insert_date_season;
class Ui_Dialog_date_spec;
class Ui_Dialog_profile_break;
class Ui_Dialog_error_profils_seasons;
class Ui_Dialog_err_profil_spec;
class Ui_Dialog_err_date_spec;
class Ui_Dialog_err_del_profil;

// Day profile numbers of Monday..Sunday and the start date of a new season.
class Dialog_insert_date_season : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_insert_date_season(QWidget *parent = nullptr);
    ~Dialog_insert_date_season() override;

    QDate getData() const;
    // Keys 0..6 (Monday..Sunday) to the numbers typed; empty when any weekday is left empty.
    QHash<int, int> getprofile() const;

public slots:
    void btnCancelClicked();

private:
    Ui_Dialog_insert_date_season *ui;
};

// Day profile number and date of a new special day.
class Dialog_date_spec : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_date_spec(QWidget *parent = nullptr);
    ~Dialog_date_spec() override;

    QDate getData() const;
    // The number 1..64, or -1 when the field is empty or not acceptable.
    int getprofile() const;

private:
    Ui_Dialog_date_spec *ui;
};

// The day profile number typed is already in use.
class Dialog_profile_break : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_profile_break(QWidget *parent = nullptr);
    ~Dialog_profile_break() override;
private slots:
    void on_btnOK_clicked();

private:
    Ui_Dialog_profile_break *ui;
};

// A weekday of a new season names a day profile that does not exist.
class Dialog_error_profils_seasons : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_error_profils_seasons(QWidget *parent = nullptr);
    ~Dialog_error_profils_seasons() override;
private slots:
    void on_pushButton_clicked();

private:
    Ui_Dialog_error_profils_seasons *ui;
};

// The day profile of a new special day does not exist.
class Dialog_err_profil_spec : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_err_profil_spec(QWidget *parent = nullptr);
    ~Dialog_err_profil_spec() override;
private slots:
    void on_pushButton_clicked();

private:
    Ui_Dialog_err_profil_spec *ui;
};

// The date of a new special day or season already exists.
class Dialog_err_date_spec : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_err_date_spec(QWidget *parent = nullptr);
    ~Dialog_err_date_spec() override;
private slots:
    void on_pushButton_clicked();

private:
    Ui_Dialog_err_date_spec *ui;
};

// A day profile in use cannot be removed.
class Dialog_err_del_profil : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_err_del_profil(QWidget *parent = nullptr);
    ~Dialog_err_del_profil() override;
private slots:
    void on_pushButton_clicked();

private:
    Ui_Dialog_err_del_profil *ui;
};
