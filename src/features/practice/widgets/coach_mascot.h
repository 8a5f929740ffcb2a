// The coach's face as a round badge: Lotte for "serious", Bruno for any
// other persona id. A fixed drawing computed from the size alone.
#pragma once
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace md {

// Paints the face over the whole square `area`.
void paintCoachMascot(QPainter& p, const QRectF& area, const QString& characterId);

class CoachMascot final : public QWidget {
public:
    CoachMascot(QString characterId, int size, QWidget* parent = nullptr);
    void setCharacterId(const QString& id);
    const QString& characterId() const { return characterId_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString characterId_;
};

}  // namespace md
