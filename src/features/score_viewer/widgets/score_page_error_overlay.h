// Covers the score page when the page itself is gone (its renderer ended):
// says so and offers to show the score again.
#pragma once
#include <QWidget>

namespace md {

class ScorePageErrorOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ScorePageErrorOverlay(QWidget* parent = nullptr);

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace md
