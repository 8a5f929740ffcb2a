// The league badge: a raised shield in the league's colour with the league's
// initial on it.
#pragma once
#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace md {

// Paints the shield into a w x h box; repaints only for a new colour.
class ShieldPainter {
public:
    explicit ShieldPainter(QColor color) : color_(color) {}
    QColor color() const { return color_; }
    bool shouldRepaint(const ShieldPainter& old) const { return old.color_ != color_; }
    void paint(QPainter& p, QSizeF size) const;

    // A flat top and a rounded point at the bottom.
    static QPainterPath outline(QSizeF size);
    static QPainterPath highlight(QSizeF size);
    // The raised edge: red, green and blue times 0.72, rounded; alpha kept.
    static QColor edgeColor(QColor color);

private:
    QColor color_;
};

class LeagueShield : public QWidget {
public:
    LeagueShield(QString leagueName, QColor color, QWidget* parent = nullptr);
    void setLeague(const QString& leagueName, QColor color);
    const QString& leagueName() const { return leagueName_; }
    QColor color() const { return painter_.color(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString leagueName_;
    ShieldPainter painter_;
};

}  // namespace md
