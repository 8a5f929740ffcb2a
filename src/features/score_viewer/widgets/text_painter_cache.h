// Laid-out label texts, one per text and style (octave labels, bar labels).
// UI thread only. It keeps the kCapacity texts used last, so that a long
// score's bar labels cannot fill memory: a returned reference stays valid
// until kCapacity other texts have been asked for (draw with it at once).
#pragma once
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QSizeF>
#include <QStaticText>
#include <QString>

namespace md {

struct LabelStyle {
    QString family;
    double pixelSize = 9;
    int weight = 500;
    QColor color = Qt::black;
    bool operator==(const LabelStyle&) const = default;
};
size_t qHash(const LabelStyle& style, size_t seed = 0);

class TextPainter {
public:
    TextPainter(const QString& text, const LabelStyle& style);
    QSizeF size() const { return size_; }
    const QFont& font() const { return font_; }
    QString text() const { return text_.text(); }
    // Draws with the top-left corner at `topLeft`.
    void paint(QPainter& painter, QPointF topLeft) const;

private:
    QStaticText text_;
    QFont font_;
    QColor color_;
    QSizeF size_;
};

class TextPainterCache {
public:
    static constexpr size_t kCapacity = 512;
    static const TextPainter& get(const QString& text, const LabelStyle& style);
    // Entries held now (for tests and benchmarks).
    static size_t size();
};

}  // namespace md
