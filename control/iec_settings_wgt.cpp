/*
 * Converts the IEC 104 settings page to the byte packets for the meter and fills the page from
 * packets received. The ASDU address, polling flag and power channel are held here; the other
 * fields come from IEC_Parameters, which get_packet_iec_parameters and set_iec_data walk in the
 * same byte order. The firmware version decides which fields are read and whether the send mask is
 * appended, so set_version_communication_soft has to be called before a packet is built or shown.
 */
#include "control/iec_settings_wgt.h"

#include "control/iec_parameters.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtEndian>

#include <cstring>

namespace {

constexpr int asdu_min = 1;
constexpr int asdu_max = 65534;
constexpr int channel_min = 1;
constexpr int channel_max = 48;
constexpr int channels_per_group = 12;
// 2 bytes of address, 4 + 4 of ratios, 8 of inversion mask, 5 * 8 of apertures and 1 of units make
// 59; the 8-byte send mask brings it to 67.
constexpr int packet_size = 59;
constexpr int packet_size_76 = 67;

// Offsets in the settings packet.
constexpr int at_ratio_i = 2;
constexpr int at_ratio_u = 6;
constexpr int at_inversion = 10;
// Five pairs of floats, 8 bytes each: row 4 starts at 18 + 32 = 50 and ends just before the units
// byte at 58.
constexpr int at_apertures = 18;
constexpr int at_units = 58;
constexpr int at_send_mask = 59;

const Version_Communication_Soft v7_3{7, 3};
const Version_Communication_Soft v7_6{7, 6};

// Every field of the packet, floats included, travels most significant byte first, as the station answers.
void append_float_be(QByteArray &out, float value)
{
    // memcpy takes the bit pattern without breaking aliasing rules: 1.0 is 0x3F800000 and goes out
    // as 3F 80 00 00.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    uchar b[4];
    qToBigEndian(bits, b);
    out.append(reinterpret_cast<const char *>(b), 4);
}

void append_be64(QByteArray &out, uint64_t value)
{
    uchar b[8];
    qToBigEndian(quint64(value), b);
    out.append(reinterpret_cast<const char *>(b), 8);
}

// Does no bounds check: the caller must make sure that 8 bytes exist from `at` on, as set_iec_data
// does by testing the packet size.
uint64_t be64_at(const QByteArray &in, int at)
{
    return qFromBigEndian<quint64>(reinterpret_cast<const uchar *>(in.constData() + at));
}

QString range_tip(int minimum, int maximum)
{
    return QObject::tr("Диапазон: от ") + QString::number(minimum) + QObject::tr(" до ") + QString::number(maximum);
}

} // namespace

IEC_Settings_Wgt::IEC_Settings_Wgt(QWidget *parent) : QWidget(parent)
{
    auto *title = new QLabel(tr("Настройки МЭК 104"), this);
    QFont bold = title->font();
    bold.setWeight(75);
    bold.setPointSize(10);
    title->setFont(bold);
    asdu = new QSpinBox(this);
    asdu->setObjectName(QStringLiteral("spb_asdu"));
    asdu->setRange(asdu_min, asdu_max);
    asdu->setToolTip(range_tip(asdu_min, asdu_max));
    polling = new QCheckBox(tr("Опрос каналов телесигнализации"), this);
    channel_label = new QLabel(tr("Канал контроля наличия питания:"), this);
    channel = new QSpinBox(this);
    channel->setObjectName(QStringLiteral("spb_power_channel"));
    channel->setRange(channel_min, channel_max);
    channel->setToolTip(range_tip(channel_min, channel_max));
    btn_write = new QPushButton(tr("Записать"), this);
    btn_write->setObjectName(QStringLiteral("btn_write_iec"));
    connect(btn_write, &QPushButton::clicked, this, &IEC_Settings_Wgt::write_IEC_params);
    iec_parameters = new IEC_Parameters(this);

    auto *grid = new QGridLayout;
    grid->addWidget(title, 0, 0);
    grid->addWidget(new QLabel(tr("Номер ASDU ПУ:"), this), 1, 0);
    grid->addWidget(asdu, 1, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(polling, 1, 3);
    grid->addWidget(channel_label, 1, 4);
    grid->addWidget(channel, 1, 5);
    grid->addWidget(settings_ui::keep_spin_box(kept_asdu, asdu, this, "note_spb_asdu"), 2, 1);
    grid->addWidget(settings_ui::keep_spin_box(kept_channel, channel, this, "note_spb_power_channel"), 2, 5);
    grid->setColumnStretch(6, 3);
    auto *write_row = new QHBoxLayout;
    write_row->addWidget(btn_write);
    write_row->addStretch();
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(iec_parameters);
    v->addLayout(write_row);
    v->addStretch();
}

// The packet can carry 0 and 65535, which the box cannot show, hence the kept value beside it.
void IEC_Settings_Wgt::set_ASDU(uint16_t value)
{
    settings_ui::show_kept(asdu, kept_asdu, value);
}

int IEC_Settings_Wgt::get_ASDU() const
{
    return asdu->value();
}

float IEC_Settings_Wgt::get_float_from_byte_array(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return 0;
    const uint32_t bits = qFromBigEndian<uint32_t>(reinterpret_cast<const uchar *>(bytes.constData()));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray IEC_Settings_Wgt::get_packet_iec_parameters() const
{
    QByteArray out;
    const auto a = uint16_t(kept_asdu.value(asdu->value()));
    out.append(char(a >> 8));
    out.append(char(a & 0xFF));
    append_float_be(out, iec_parameters->ratio_i_to_write());
    append_float_be(out, iec_parameters->ratio_u_to_write());
    append_be64(out, iec_parameters->get_invert_telesignalisation());
    for (int row = 0; row < iec_parameters->get_delta_percent_tbl_row_count(); ++row) {
        const auto dp = iec_parameters->get_delta_percent(row);
        append_float_be(out, dp.first);
        append_float_be(out, dp.second);
    }
    out.append(char(iec_parameters->get_units()));
    if (version_fw >= v7_6)
        append_be64(out, iec_parameters->get_sending_parameters());
    return out;
}

void IEC_Settings_Wgt::set_iec_data(const QByteArray &packet)
{
    if (packet.size() < 2)
        return;
    // The casts to uchar matter where char is signed: bytes 01 81 give 0x0181 = 385, but a
    // negative low byte would overwrite the high one with ones.
    set_ASDU(uint16_t((uchar(packet.at(0)) << 8) | uchar(packet.at(1))));
    // A packet shorter than the fields of this firmware shows its address only.
    if (version_fw < v7_3 || packet.size() < packet_size)
        return;
    iec_parameters->set_coeff_transform_I_ioa_1042(get_float_from_byte_array(packet.mid(at_ratio_i, 4)));
    iec_parameters->set_coeff_transform_U_ioa_1043(get_float_from_byte_array(packet.mid(at_ratio_u, 4)));
    iec_parameters->set_invert_telesignalisation(be64_at(packet, at_inversion));
    for (int row = 0; row < 5; ++row)
        iec_parameters->set_delta_percent(row, get_float_from_byte_array(packet.mid(at_apertures + 8 * row, 4)),
                                          get_float_from_byte_array(packet.mid(at_apertures + 8 * row + 4, 4)));
    iec_parameters->set_units(uchar(packet.at(at_units)));
    // With firmware 7.6 a packet of 59 to 66 bytes still fills everything else and leaves the
    // filter as it was.
    if (version_fw >= v7_6 && packet.size() >= packet_size_76)
        iec_parameters->set_sending_parameters(be64_at(packet, at_send_mask));
}

QByteArray IEC_Settings_Wgt::get_iec_activate_settings_parameters() const
{
    QByteArray out;
    // Channels count from 1 on the page but from 0 in the packet, split into group and position:
    // 13 becomes 1 and 0, 48 becomes 3 and 11. The polling byte is inverted, 0 meaning on.
    const int64_t power_channel = kept_channel.value(channel->value());
    out.append(char(polling->isChecked() ? 0 : 1));
    out.append(char((power_channel - 1) / channels_per_group));
    out.append(char((power_channel - 1) % channels_per_group));
    return out;
}

void IEC_Settings_Wgt::set_iec_activate_settings(const QByteArray &packet)
{
    if (packet.size() < 3)
        return;
    polling->setChecked(packet.at(0) == 0);
    // Bytes 3 and 11 give 3 * 12 + 11 + 1 = 48. Bytes 4 and 0 give 49, above the box's limit, so
    // the kept value is needed.
    settings_ui::show_kept(channel, kept_channel, uchar(packet.at(1)) * channels_per_group + uchar(packet.at(2)) + 1);
}

void IEC_Settings_Wgt::enable_button_write(bool on)
{
    btn_write->setEnabled(on);
}

void IEC_Settings_Wgt::enable_params(bool on)
{
    params_enabled = on;
    asdu->setEnabled(on);
    // Qt leaves explicitly disabled children disabled when their parent is enabled, so the limits
    // set by the firmware version survive this call.
    iec_parameters->setEnabled(on);
    polling->setEnabled(on);
    channel->setEnabled(on);
}

void IEC_Settings_Wgt::set_version_communication_soft(Version_Communication_Soft version)
{
    version_fw = version;
    iec_parameters->set_version_communication_soft(version);
}

void IEC_Settings_Wgt::set_visible_iec_activate_settings(bool on)
{
    polling->setVisible(on);
    channel_label->setVisible(on);
    channel->setVisible(on);
}

bool IEC_Settings_Wgt::iec_activate_settings_visible() const
{
    // isHidden looks at the widget's own state, so once the box has been set visible this is true
    // even while the page around it is not shown; isVisible would then be false.
    return !channel->isHidden();
}

void IEC_Settings_Wgt::clear_values()
{
    asdu->setValue(asdu_min);
    polling->setChecked(false);
    channel->setValue(channel_min);
    // The minimums above did not come from the meter, so they are set directly in the boxes, not
    // through set_ASDU, and the old kept values are forgotten.
    kept_asdu.forget();
    kept_channel.forget();
    iec_parameters->set_coeff_transform_I_ioa_1042(1);
    iec_parameters->set_coeff_transform_U_ioa_1043(1);
    iec_parameters->set_units(0);
    iec_parameters->set_invert_telesignalisation(0);
    iec_parameters->load_default_params();
    iec_parameters->set_sending_parameters(0);
}
