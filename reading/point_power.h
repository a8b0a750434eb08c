#pragma once
// Phasor diagram of a three-phase meter: a dial with a 30-degree scale and, for every phase that carries voltage,
// a voltage arrow and a shorter current arrow in the phase's colour. It reads nothing itself; the three-phase page
// sets its inputs after each reading and asks for a repaint.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

class point_power : public QWidget
{
    Q_OBJECT
public:
    explicit point_power(QWidget *parent = nullptr);

    // Angles between current and voltage of a phase, in degrees (atan2(Q, P)).
    void set_power_coef_A(float degrees) { current_angle[0] = degrees; }
    void set_power_coef_B(float degrees) { current_angle[1] = degrees; }
    void set_power_coef_C(float degrees) { current_angle[2] = degrees; }
    // Angles between the phase voltages, in degrees, or absent.
    void set_angle_AB(std::optional<float> degrees) { angle_AB = degrees; }
    void set_angle_BC(std::optional<float> degrees) { angle_BC = degrees; }
    void set_angle_AC(std::optional<float> degrees) { angle_AC = degrees; }
    // Whether a phase carries voltage; only present phases get arrows.
    void set_A_exsits(bool present) { phase_present[0] = present; }
    void set_B_exsits(bool present) { phase_present[1] = present; }
    void set_C_exsits(bool present) { phase_present[2] = present; }

    // Makes the three voltage angles absent and no phase present; the current angles stay.
    void reset_angles_phase_exsist();

    // Draws one labelled arrow of length `length` at dial angle `dial_angle` (degrees clockwise from 12 o'clock)
    // starting at (x0, y0).
    static void draw_arrow(QPainter &painter, const QString &text, const QColor &colour, float length, float dial_angle,
                           float x0, float y0);

public slots:
    void repaint_diagram();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float current_angle[3] = {0, 0, 0};
    std::optional<float> angle_AB = 0.0f;
    std::optional<float> angle_BC = 0.0f;
    std::optional<float> angle_AC = 0.0f;
    bool phase_present[3] = {false, false, false};
};
