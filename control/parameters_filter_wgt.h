#pragma once
// The filter of the values a meter's IEC 60870-5-104 station sends to SCADA: 31 boxes, one per information object,
// bit n of the 64-bit mask for box n.

#include <QFrame>

#include <cstdint>

class QCheckBox;

namespace iec_filter {

constexpr int row_count = 31;

struct Row
{
    int ioa;
    const char *text; // after the number
};

// The rows in bit order.
const Row *rows();

} // namespace iec_filter

class ParametersFilterWgt : public QFrame
{
    Q_OBJECT
public:
    explicit ParametersFilterWgt(QWidget *parent = nullptr);

    uint64_t get_parameters_filter() const;
    void set_parameters_filter(uint64_t mask);
    // The bit of the information object `ioa` in `mask`; false for an object the filter does not hold.
    static bool is_send_parameter(uint64_t mask, int ioa);
    void set_checked_all(bool on);
    QCheckBox *box(int bit) const { return boxes[bit]; }

public slots:
    void check_all();
    void uncheck_all();

private:
    QCheckBox *boxes[iec_filter::row_count] = {};
};
