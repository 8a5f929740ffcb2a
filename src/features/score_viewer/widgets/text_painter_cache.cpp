#include "features/score_viewer/widgets/text_painter_cache.h"

#include <QFontMetricsF>
#include <QHash>
#include <memory>
#include <unordered_map>

#include "core/theme/app_fonts.h"

namespace md {

size_t qHash(const LabelStyle& s, size_t seed) {
    return qHashMulti(seed, s.family, s.pixelSize, s.weight, s.color.rgba());
}

TextPainter::TextPainter(const QString& text, const LabelStyle& style)
    : font_(AppFonts::font(style.family, style.pixelSize, QFont::Weight(style.weight)))
    , color_(style.color) {
    text_.setText(text);
    text_.setTextFormat(Qt::PlainText);
    text_.setTextWidth(-1);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    text_.setTextOption(option);
    text_.prepare(QTransform(), font_);
    const QFontMetricsF metrics(font_);
    size_ = QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void TextPainter::paint(QPainter& painter, QPointF topLeft) const {
    painter.save();
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawStaticText(topLeft, text_);
    painter.restore();
}

namespace {
std::unordered_map<QString, std::unique_ptr<TextPainter>>& entries() {
    static std::unordered_map<QString, std::unique_ptr<TextPainter>> map;
    return map;
}
}  // namespace

const TextPainter& TextPainterCache::get(const QString& text, const LabelStyle& style) {
    const QString key = text + QLatin1Char('-') + QString::number(qHash(style));
    auto& map = entries();
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(key, std::make_unique<TextPainter>(text, style)).first;
    return *it->second;
}

size_t TextPainterCache::size() {
    return entries().size();
}

}  // namespace md
