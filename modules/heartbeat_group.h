#pragma once
// The heartbeat row of the cellular panels: the period in minutes (1 to 999) and, to its right, the box
// "По умолчанию" that stands for the module's own period. The row's label is made beside the group, a child of the
// same panel, so that the panel's form can show or hide label and group together.

#include <QWidget>

#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

class HeartbeatGroup : public QWidget
{
    Q_OBJECT
public:
    explicit HeartbeatGroup(QWidget *parent);

    QLabel *label() const { return lbl_heartbeat; }
    QLineEdit *edit() const { return edt_heartbeat; }
    QCheckBox *default_box() const { return chk_default; }

    // 0 checks "По умолчанию"; any other period unchecks it and shows the period.
    void set_heartbeat_interval(unsigned short minutes);
    // A period read from the meter; without one the module's default is checked.
    void show_record_value(std::optional<uint16_t> minutes);
    // Present and 0 for the default; the typed period when it is a number other than 0; absent otherwise.
    std::optional<uint16_t> record_value() const;
    // The check box follows `on`; the period field only while the default is not checked.
    void enable_heartbeat_interval(bool on);
    void set_row_visible(bool on);
    bool row_visible() const;

public slots:
    void chk_UseHeartbeatPeriodDefault_checked(int state);

private:
    QLabel *lbl_heartbeat = nullptr;
    QLineEdit *edt_heartbeat = nullptr;
    QCheckBox *chk_default = nullptr;
};
