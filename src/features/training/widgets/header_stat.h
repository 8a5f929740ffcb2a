// The small stat card of narrow windows (three in a row): emoji and value in
// the stat's colour, a grey label, and a progress bar when given. The
// academy keeps the label to one line; the hub lets it wrap.
#pragma once
#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;

namespace md {

class GoalProgressBar;

struct HeaderStatContent {
    QString emoji;
    QString value;
    QColor color;
    QString label;
    std::optional<double> progress;
    bool singleLineLabel = false;
};

class HeaderStat : public QWidget {
public:
    explicit HeaderStat(HeaderStatContent content, QWidget* parent = nullptr);
    QString valueText() const;
    QString labelText() const;
    GoalProgressBar* progressBar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    HeaderStatContent content_;
    QLabel* value_;
    QLabel* label_;
    GoalProgressBar* bar_ = nullptr;
};

}  // namespace md
