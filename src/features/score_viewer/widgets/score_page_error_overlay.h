// Covers the score page when the page itself is gone (its renderer ended,
// or could not start at all): says so and offers to show the score again.
#pragma once
#include <QWidget>

class QLabel;

namespace md {

class ScorePageErrorOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ScorePageErrorOverlay(QWidget* parent = nullptr);
    // Which of the two it says: the page stopped, or it never started.
    void setCouldNotStart(bool couldNotStart);
    QString titleText() const;

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* line_ = nullptr;
};

}  // namespace md
