#include "features/library/video_export/sheet_cursor_layout.h"

#include <QVariantList>
#include <QVariantMap>
#include <algorithm>

namespace md {
namespace {

bool isNumber(const QVariant& v) {
    bool ok = false;
    v.toDouble(&ok);
    return ok;
}

}  // namespace

std::optional<SheetCursorLayout> SheetCursorLayout::fromPage(const QVariant& answer) {
    const QVariantMap m = answer.toMap();
    for (const char* key : {"left", "top", "width", "height", "scrollHeight", "pageWidth"})
        if (!isNumber(m.value(QLatin1String(key)))) return std::nullopt;
    if (m.value(QStringLiteral("boxes")).typeId() != QMetaType::QVariantList) return std::nullopt;
    SheetCursorLayout layout;
    layout.viewport = QRectF(m.value("left").toDouble(), m.value("top").toDouble(),
                             m.value("width").toDouble(), m.value("height").toDouble());
    layout.scrollHeight = m.value("scrollHeight").toDouble();
    layout.pageWidth = m.value("pageWidth").toDouble();
    if (!(layout.pageWidth > 0) || !(layout.viewport.height() > 0)) return std::nullopt;
    for (const QVariant& b : m.value(QStringLiteral("boxes")).toList()) {
        const QVariantList box = b.toList();
        const bool whole = box.size() == 4 && std::all_of(box.begin(), box.end(), isNumber);
        if (!whole) {
            layout.boxes.emplace_back();
            continue;
        }
        layout.boxes.emplace_back(
            QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble()));
    }
    return layout;
}

std::vector<double> SheetCursorLayout::scrolls() const {
    const double view = viewport.height();
    const double most = std::max(0.0, scrollHeight - view);
    std::vector<double> out;
    out.reserve(boxes.size());
    double scroll = 0;
    for (const std::optional<QRectF>& box : boxes) {
        if (box && !(box->top() >= scroll && box->bottom() <= scroll + view))
            scroll = std::clamp(box->top() - view / 4, 0.0, most);
        out.push_back(scroll);
    }
    return out;
}

std::optional<QRectF> SheetCursorLayout::cursorInPicture(size_t index, double scroll,
                                                         int pixels) const {
    if (index >= boxes.size() || !boxes[index]) return std::nullopt;
    const double k = pixels / pageWidth;
    const QRectF& b = *boxes[index];
    return QRectF((viewport.left() + b.left()) * k, (viewport.top() + b.top() - scroll) * k,
                  b.width() * k, b.height() * k);
}

}  // namespace md
