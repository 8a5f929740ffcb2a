// The small coloured label of a song's difficulty: green for "easy", red for
// "professional", amber for anything else ("Unknown" when empty).
#pragma once
#include <QColor>
#include <QLabel>

namespace md {

QColor difficultyColor(const QString& difficulty);
QString difficultyLabel(const QString& difficulty);

class DifficultyBadge : public QLabel {
    Q_OBJECT
public:
    explicit DifficultyBadge(const QString& difficulty, QWidget* parent = nullptr);
    QColor color() const { return color_; }

private:
    QColor color_;
};

}  // namespace md
