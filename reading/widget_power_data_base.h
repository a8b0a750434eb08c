#pragma once
// Common part of the instantaneous-values pages: one read of the instantaneous profile 1.0.94.7.0.255 (capture
// objects, entries in use for foreign meters, buffer) and of the reference voltage 1.0.0.6.4.255, one request in
// flight at a time. Columns are recognised by the logical name of their captured object; the pages decide what
// each one shows.

#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"
#include "reading/meter_page.h"
#include "reading/request_walker.h"

#include <QString>
#include <QVariant>

#include <array>
#include <string>

class QLineEdit;

class widget_power_data_base : public MeterPage
{
    Q_OBJECT
public:
    // Captured objects and buffer columns handled; further ones are ignored.
    static constexpr int max_columns = 255;

    bool transmitt() const { return walker.in_flight(); }

    // A buffer cell as the page's value table holds it: the meter's number divided by 1000. Whole numbers of every
    // width and doubles keep their value (a double is not cut to an integer first); a date-time (bytes) and a
    // cell that is no number give no value.
    static bool cell_value(const QVariant &cell, float &value);
    // Reference voltage from the register's value: value / 100 (integer division), 230 outside 5 to 500.
    static float reference_voltage(const QVariant &value);
    // Number shown in a cell of a computed quantity, general format.
    static QString number(double value, int digits = 6);
    // Power factor P / sqrt(P² + Q²), or "1" when both are 0.
    static QString power_factor_text(float active, float reactive);
    // Q / P, 0 when P is (nearly) 0.
    static float power_ratio(float active, float reactive);

public slots:
    void data_from_meter_recieved(const QVariant &value);
    void request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    void no_answer_from_meter();
    void slot_stop_reading();
    void slot_disconnect();
    void set_meter_detected(bool detected) { meter_detected = detected; }
    // The service rows follow the client address too: the service flag may arrive before the connection's client.
    void set_client_addr(unsigned int address)
    {
        client_addr = address;
        apply_visibility();
    }
    void set_using_service_password2(bool used);
    void set_connection_type(CONNECTION_TYPE type) { connection_type = type; }

protected:
    widget_power_data_base(int tab_index, QWidget *parent);

    // Starts a new reading from an empty queue.
    void start_reading();
    // The columns of the first buffer row, in capture order: the logical name of the captured object ("1.0.32.7.0.255",
    // empty when unknown) and the column's value-table entry.
    virtual void show_columns(const std::array<QString, max_columns> &names,
                              const std::array<float, max_columns> &values, int count) = 0;
    virtual void show_reference_voltage(float reference) = 0;
    virtual void clear_data() = 0;
    virtual void apply_visibility() = 0;
    // Called when a reading starts and on disconnect (the diagram forgets its phases).
    virtual void reset_reading_state() {}
    // Called on disconnect after the cells are emptied.
    virtual void forget_meter() {}

    // Text of column `column` of the buffer row last decoded, as the meter gave it divided by 10^decimals
    // (reading_text): 3 for the values in thousandths, 0 for the powers in whole units.
    QString reading(int column, int decimals) const;

    // Service rows are shown to the high-level client with service access code 2.
    bool service_rows_visible() const { return client_addr == 48 && using_service_password2; }
    // A new read-only line edit; captions are right-aligned.
    QLineEdit *make_cell(const QString &object_name, const QString &text, bool caption);
    // The number that a cell's text holds, 0 when none.
    static float cell_number(const QLineEdit *cell);

private:
    void create_request_queue();
    void decode(Info_Requesting_Data id, const QVariant &value);
    void decode_buffer(const QVariant &value);

    const int tab_index;
    RequestWalker walker;
    bool meter_detected = false;
    unsigned int client_addr = 0;
    bool using_service_password2 = false;
    CONNECTION_TYPE connection_type = CONNECTION_TYPE(0);
    std::array<QString, max_columns> captured;
    std::array<float, max_columns> values{};
    std::array<QVariant, max_columns> row_cells; // the buffer row as read, for the texts shown
};
