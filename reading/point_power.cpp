/*
 * Paints the phasor dial and its arrows from the angles and presence flags held in the widget. The
 * setters only store values, so new inputs show at the next paint. paintEvent() works out the
 * geometry from the current widget size, then passes dial angles to draw_arrow(), which turns them
 * into screen points.
 */
#include "reading/point_power.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

double radians(double degrees)
{
    return degrees * pi / 180.0;
}

} // namespace

point_power::point_power(QWidget *parent) : QWidget(parent) {}

void point_power::reset_angles_phase_exsist()
{
    angle_AB.reset();
    angle_BC.reset();
    angle_AC.reset();
    phase_present[0] = phase_present[1] = phase_present[2] = false;
}

void point_power::repaint_diagram()
{
    // repaint() paints at once, whereas update() would wait for the event loop.
    repaint();
}

void point_power::draw_arrow(QPainter &painter, const QString &text, const QColor &colour, float length,
                             float dial_angle, float x0, float y0)
{
    // Dial angles run clockwise from the top, cos and sin counter-clockwise from the right: dial
    // 90 gives alpha 0, pointing right.
    const float alpha = 90.0f - dial_angle;
    const float s = float(std::sin(radians(double(alpha))));
    const float c = float(std::cos(radians(double(alpha))));
    painter.setPen(QPen(QBrush(colour), 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // Screen y grows downwards, so the sine part is subtracted.
    const QPoint tip(int(x0 + length * c), int(y0 - length * s));
    painter.drawLine(QPoint(int(x0), int(y0)), tip);

    // The head's two back corners lie at 95% of the length, 1.5 degrees either side of the shaft,
    // so the head scales with the arrow.
    const auto head_point = [&](double delta) {
        const float cd = float(std::cos(radians(delta)));
        const float sd = float(std::sin(radians(delta)));
        const float lc = length * cd;
        const float ls = length * sd;
        return QPoint(int(x0 + 0.95 * double(lc)), int(y0 - 0.95 * double(ls)));
    };
    const QPoint p1 = head_point(double(alpha) - 1.5);
    const QPoint p2 = head_point(double(alpha) + 1.5);
    painter.drawLine(tip, p1);
    painter.drawLine(p1, p2);
    painter.drawLine(p2, tip);

    const float mx = x0 + c * length / 2;
    const float my = y0 - s * length / 2;
    painter.setPen(QPen(QBrush(Qt::black), 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawText(QPoint(int(mx - 10), int(my + 5)), text);
}

void point_power::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    const float cx = float(r.right() - r.left() + 1) * 0.5f;
    const float cy = float(r.bottom() - r.top() + 1) * 0.5f;
    // The 0.8 leaves room for the labels, which sit at 1.12 R, about 0.9 of the half side.
    const float R = float(double(std::min(cx, cy)) * 0.8);
    const float Ri = 0.7f * R;

    QFont font(QStringLiteral("Arial"), 8, 75, false);
    painter.setFont(font);

    // Dial: circle, axes, a mark every 30 degrees with its dial angle beside it.
    painter.drawEllipse(QRect(int(cx - R), int(cy - R), int(2 * R), int(2 * R)));
    painter.drawLine(QPoint(int(cx - R), int(cy)), QPoint(int(cx + R), int(cy)));
    painter.drawLine(QPoint(int(cx), int(cy - R)), QPoint(int(cx), int(cy + R)));
    for (int theta = 0; theta < 360; theta += 30) {
        const double c = std::cos(radians(theta));
        const double s = std::sin(radians(theta));
        painter.drawLine(QPoint(int(cx + 1.05 * R * c), int(cy - 1.05 * R * s)),
                         QPoint(int(cx + 0.95 * R * c), int(cy - 0.95 * R * s)));
        // Converts back to a dial angle; the second modulo keeps it in 0..359, as C++ remainders
        // can be negative: theta 120 gives -30, then 330.
        const int label = ((90 - theta) % 360 + 360) % 360;
        const double px = cx + 1.12 * R * c;
        const double py = cy - 1.12 * R * s;
        // The one-digit 0 needs a smaller shift to the left than the longer labels.
        const int shift = label == 0 ? 2 : 10;
        painter.drawText(QPoint(int(px - shift), int(py + 5)), QString::number(double(label), 'g', 6));
    }

    // Arrows, phase A first; later arrows cover earlier ones.
    if (phase_present[0]) {
        const QColor colour(QStringLiteral("#BFBF00"));
        draw_arrow(painter, QStringLiteral("Va"), colour, R, 0, cx, cy);
        draw_arrow(painter, QStringLiteral("Ia"), colour, Ri, 0 + current_angle[0], cx, cy);
    }
    if (phase_present[1]) {
        const QColor colour(QStringLiteral("#00BF00"));
        // Va is fixed at dial angle 0, so the A-B angle is Vb's own position; 120 stands in when
        // it is absent.
        const float beta = angle_AB ? *angle_AB : 120.0f;
        draw_arrow(painter, QStringLiteral("Vb"), colour, R, beta, cx, cy);
        draw_arrow(painter, QStringLiteral("Ib"), colour, Ri, beta + current_angle[1], cx, cy);
    }
    if (phase_present[2]) {
        const QColor colour(QStringLiteral("#FF0000"));
        // Vc is placed from the A-C angle if there is one: 120 gives 360 - 120 = 240. The B-C
        // angle counts only when phase A and the A-C angle are both absent, and is added to B's
        // nominal 120; otherwise 240 is used.
        float gamma = 0;
        if (angle_AC)
            gamma = 360.0f - *angle_AC;
        else if (phase_present[0] || !angle_BC)
            gamma = 240.0f;
        else
            gamma = 120.0f + *angle_BC;
        draw_arrow(painter, QStringLiteral("Vc"), colour, R, gamma, cx, cy);
        draw_arrow(painter, QStringLiteral("Ic"), colour, Ri, gamma + current_angle[2], cx, cy);
    }
}
