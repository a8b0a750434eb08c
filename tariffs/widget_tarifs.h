#pragma once
// The tariffs tab (meter tab 4): the meter's active and passive calendars in two editors, their exchange with the
// meter (standard activity calendar and special days requests, or one compact buffer per calendar for the maker's
// own meters with OptimizeExchange), activation of the passive calendar, and the tariff file.

#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"
#include "reading/meter_page.h"
#include "reading/request_walker.h"
#include "tariffs/tariff_calendar.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QDateTimeEdit;
class QGridLayout;
class QPushButton;
class QTabWidget;
class TariffViewerWgt;

class widget_tarifs : public MeterPage
{
    Q_OBJECT
public:
    using TariffTypes = ::TariffTypes;

    explicit widget_tarifs(QWidget *parent = nullptr);
    ~widget_tarifs() override;

    bool transmitt() const { return walker.in_flight(); }

    // ---- calendars of the editors (plain maps with OptimizeExchange on, else DLMS-typed) ----
    QMap<QString, QVariant> days_from_table_to_variant_map(TariffTypes type) const;
    QMap<QString, QVariant> weeks_from_table_to_variant_map(TariffTypes type) const;
    QMap<QString, QVariant> seasons_from_table_to_variant_map(TariffTypes type) const;
    QMap<QString, QVariant> special_days_from_table_to_variant_map(TariffTypes type) const;

    // ---- activation date of the passive calendar ----
    QDateTime get_date_activity_passive_calendar() const; // invalid when "Не активировать" is checked
    long long date_activity_passive_calendar_sec_since_epoch() const;
    void set_date_activity_passive_calendar_sec_since_epoch(long long seconds);
    static bool is_date_activity_passive_calendar_not_set(const QByteArray &raw);

    // ---- tariff file ----
    // Writes both calendars and the activation date; false (after a box) when the calendar or the file fails.
    bool save_to_file(const QString &path);
    // Replaces both calendars and the activation date; a file that cannot be read or is no tariff file changes
    // nothing and is reported.
    bool open_file(const QString &path);

    // ---- enabling ----
    void enable_date_activity_passive_calendar(bool enable);
    void enable_widgets(bool enable) { enable_date_activity_passive_calendar(enable); }
    void show_btn_activate_passive_calendar(bool show);
    void set_enabled_widget_active_tariff(bool enable);
    // The write and activate buttons (client 48 only, and only once the page has read the meter on this link) and
    // the file-open button; all off while the page exchanges.
    void enable_exchange_buttons(bool enable);
    // The page has read the meter on the current link (the read ended, finished or not): writing is offered.
    bool read_on_this_link() const { return read_on_link; }

    // ---- parts, for the main window and tests ----
    TariffViewerWgt *viewer(TariffTypes type) const
    {
        return type == TARIFF_PASSIVE ? passive_tariff_viewer : active_tariff_viewer;
    }
    QTabWidget *calendar_tabs() const { return tab_widget_active_passive; }
    QPushButton *write_button() const { return btn_write_tariff; }
    QPushButton *activate_button() const { return btn_activate_passive_calendar; }
    QPushButton *open_button() const { return btn_open_file; }
    QCheckBox *not_activate_box() const { return chkNotSpecifiedDateActivityPassiveCalendar; }
    QDateTimeEdit *activation_date_edit() const { return date_activity_passive_calendar; }
    QList<QPushButton *> edit_buttons() const;

public slots:
    void slot_read_tarifs();
    void write_to_meter();
    void activate_passive_calendar();
    void data_from_meter_recieved(const QVariant &value);
    void set_request_spodes_done(bool ok);
    void method_request_spodes_done(bool ok);
    void request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    void no_answer_from_meter();
    void slot_log_event_empty_arr();
    void slot_stop_reading();
    // The engineer closes the link ("Отключить", the window closed): the disconnect that follows is on purpose.
    void connection_closing();
    void slot_disconnect();
    void set_OptimizeExchange(bool on);
    void set_meter_detected(bool own);
    void set_version_communication_soft(Version_Communication_Soft version);
    void set_client_addr(unsigned int address) { client_addr = address; }
    void set_connection_type(CONNECTION_TYPE type) { connection_type = type; }
    void restart_timer_timeout();

    void onAppend_syt();
    void slot_click_Remove_syt();
    void onAppend_week();
    void slot_click_Remove_season();
    void onAppend_spec();
    void slot_click_Remove_spec();
    void add_date_season(const QDate &date, const QHash<int, int> &week);
    void add_date_spec(int profile, const QDate &date);
    void slot_save();
    void slot_open();
    void chkNotSpecifiedDateActivityPassiveCalendarChanged(int state);
    void tab_widget_active_passive_changed(int index);

private:
    void create_buttons_for_edit_profiles();
    void create_legend();
    void create_buttons_save_open_tariff();
    void on_current_viewer(const std::function<void(TariffViewerWgt *)> &action);

    using Entry = RequestWalker::Entry;
    using Step = RequestWalker::Step;

    void create_queue_requests();
    bool send_request(const Entry &entry);
    Step decode(const Entry &entry, const QVariant &value);
    void tariff_tervo5_recieved(const QByteArray &answer);
    void handle_typed_answer(Info_Requesting_Data id, const QVariant &value);
    void handle_activation_date(const QByteArray &raw);
    // What the calendars read (active, passive, as asked) hold that their editors cannot show as read; empty when
    // nothing.
    QString read_notes(bool active, bool passive) const;
    // Starts the walk of the entries queued, adding `step` to the progress for every request sent.
    void start_walk(int step);
    // Drops the exchange under way (or waiting for a reconnect) without a word.
    void forget_exchange();
    // Writing or activation is offered: client 48, and the page has read the meter on this link.
    bool writing_offered() const;
    // The parts of the calendars a write sends, in the order they leave.
    static QString part_name(const Entry &entry);
    // What the meter holds after a write that ended before its last part: the parts it accepted, the part whose
    // answer never came, and the parts never sent; empty when nothing was queued.
    QString write_outcome(bool last_refused) const;
    // A write (or an activation) ended before its last part: the engineer is told what the meter now holds.
    void tell_write_cut(const QString &how);
    // Shows how a write ended (`how`) and what the meter holds after it; nothing when `outcome` is empty.
    void show_write_cut(const QString &how, const QString &outcome);
    bool from(int major, int minor) const;

    // user interface
    QPushButton *btn_add_day_profile = nullptr;
    QPushButton *btn_remove_day_profile = nullptr;
    QPushButton *btn_add_week_profile = nullptr;
    QPushButton *btn_remove_week_profile = nullptr;
    QPushButton *btn_add_special_date = nullptr;
    QPushButton *btn_remove_special_date = nullptr;
    QPushButton *btn_write_tariff = nullptr;
    QPushButton *btn_activate_passive_calendar = nullptr;
    QPushButton *btn_open_file = nullptr;
    QTabWidget *tab_widget_active_passive = nullptr;
    TariffViewerWgt *active_tariff_viewer = nullptr;
    TariffViewerWgt *passive_tariff_viewer = nullptr;
    QVBoxLayout main_layout;
    QGridLayout *grid_layout = nullptr;
    QDateTimeEdit *date_activity_passive_calendar = nullptr;
    QCheckBox *chkNotSpecifiedDateActivityPassiveCalendar = nullptr;

    // exchange: one request in flight at a time; a write or an activation interrupted by a missing answer goes on
    // with the unanswered request after the reconnect, a read starts afresh
    RequestWalker walker;
    bool writing = false;
    // the parts of the write under way, and how many of them the meter accepted
    QStringList write_plan;
    int parts_written = 0;
    // Answers the read under way has taken.
    int parts_read = 0;
    bool activating = false;
    bool part_refused = false;
    bool read_on_link = false;
    // The link that ends next is closed by the engineer.
    bool link_closed_on_purpose = false;
    CONNECTION_TYPE connection_type = OPTICAL_PORT;
    unsigned int client_addr = 0;
    bool optimize_exchange = false;
    bool own_meter = false;
    Version_Communication_Soft version;
    int progress_step = 0;
};
