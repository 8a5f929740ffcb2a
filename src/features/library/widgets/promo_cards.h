// The library's promotion cards: the stage piano and the practice hub.
// A tap anywhere on a card opens its route.
#pragma once
#include <QWidget>

namespace md {

class PianoPromoCard : public QWidget {
    Q_OBJECT
public:
    explicit PianoPromoCard(bool compact, QWidget* parent = nullptr);
    bool isCompact() const { return compact_; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool compact_;
};

class PracticePromoCard : public QWidget {
    Q_OBJECT
public:
    explicit PracticePromoCard(int streak, QWidget* parent = nullptr);
    bool showsStreakBadge() const { return streak_ > 0; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int streak_;
};

}  // namespace md
