/*
 * Lays out short label texts once and hands them out again for later draws. get() builds a key
 * from the text and the style's hash, then either moves the found entry to the front of a list or
 * adds a new one there and drops the last. The list holds the order of use and the map gives quick
 * access to it, so both must change together.
 */
#include "features/score_viewer/widgets/text_painter_cache.h"

#include <QFontMetricsF>
#include <QHash>
#include <list>
#include <unordered_map>

#include "core/theme/app_fonts.h"

namespace md {

size_t qHash(const LabelStyle& s, size_t seed) {
    // Covers the same fields as operator==, with the colour reduced to its 8-bit RGBA value.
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
    // Does the layout now for an untransformed painter, so that the first paint() need not do it.
    text_.prepare(QTransform(), font_);
    const QFontMetricsF metrics(font_);
    size_ = QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void TextPainter::paint(QPainter& painter, QPointF topLeft) const {
    // Font and pen are put back afterwards, so the caller's painter state is unchanged.
    painter.save();
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawStaticText(topLeft, text_);
    painter.restore();
}

namespace {

// Most recently used first; the map finds an entry's place in the list.
struct Entries {
    std::list<std::pair<QString, TextPainter>> order;
    // Stored iterators stay valid while other entries move or go, which std::list guarantees and a
    // vector would not.
    std::unordered_map<QString, std::list<std::pair<QString, TextPainter>>::iterator> where;
};

Entries& entries() {
    static Entries e;
    return e;
}

}  // namespace

const TextPainter& TextPainterCache::get(const QString& text, const LabelStyle& style) {
    const QString key = text + QLatin1Char('-') + QString::number(qHash(style));
    Entries& e = entries();
    if (auto it = e.where.find(key); it != e.where.end()) {
        // Splicing relinks the node without copying the painter, so references handed out earlier
        // still hold.
        e.order.splice(e.order.begin(), e.order, it->second);
        return it->second->second;
    }
    e.order.emplace_front(key, TextPainter(text, style));
    e.where.emplace(key, e.order.begin());
    // The new entry is at the front, so the one dropped at the 513th is the least recently used.
    // The map is erased first because its key is read from the list node.
    if (e.order.size() > kCapacity) {
        e.where.erase(e.order.back().first);
        e.order.pop_back();
    }
    return e.order.front().second;
}

size_t TextPainterCache::size() {
    return entries().order.size();
}

}  // namespace md
