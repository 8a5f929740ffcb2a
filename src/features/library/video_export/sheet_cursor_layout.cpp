/*
 * Works out from boxes measured on the page how far to scroll for each of them, which rows of the
 * view belong to systems cut off there, and where a box lands in the picture. fromPage checks and
 * reads the page's answer, and systems joins the boxes into rows. scrolls and paperRows judge
 * those rows by the same shownWhole, so both agree on what counts as whole.
 */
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
    // Written as negations so that NaN is refused too. The width is a divisor in cursorInPicture.
    if (!(layout.pageWidth > 0) || !(layout.viewport.height() > 0)) return std::nullopt;
    for (const QVariant& b : m.value(QStringLiteral("boxes")).toList()) {
        const QVariantList box = b.toList();
        const bool whole = box.size() == 4 && std::all_of(box.begin(), box.end(), isNumber);
        if (!whole) {
            // A box that cannot be read keeps an empty place, so that indexes still match the
            // page's list.
            layout.boxes.emplace_back();
            continue;
        }
        layout.boxes.emplace_back(
            QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble()));
    }
    return layout;
}

std::vector<std::pair<double, double>> SheetCursorLayout::systems() const {
    std::vector<std::pair<double, double>> rows;
    for (const std::optional<QRectF>& box : boxes)
        if (box && box->height() > 0) rows.emplace_back(box->top(), box->bottom());
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<double, double>> merged;
    // Boxes at 10–50, 40–90 and 120–160 become the rows 10–90 and 120–160. Rows that merely touch
    // stay apart.
    for (const auto& r : rows) {
        if (!merged.empty() && r.first < merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

namespace {

using Rows = std::vector<std::pair<double, double>>;

// The rows system i may reach with what it draws beyond its staves (stems,
// notes above and below): halfway to its neighbours, and as far beyond the
// first and the last as on their other side.
std::pair<double, double> reachOf(const Rows& systems, size_t i) {
    // A gap of -1 means no neighbour on that side. With systems at 100–200 and 260–360 the first
    // has a gap of 60 below, takes the same above and reaches from 70 to 230. A lone system
    // reaches no further than its staves.
    const auto& [top, bottom] = systems[i];
    const double gapAbove = i > 0 ? top - systems[i - 1].second : -1;
    const double gapBelow = i + 1 < systems.size() ? systems[i + 1].first - bottom : -1;
    const double above = gapAbove >= 0 ? gapAbove : std::max(0.0, gapBelow);
    const double below = gapBelow >= 0 ? gapBelow : std::max(0.0, gapAbove);
    return {std::max(0.0, top - above / 2), bottom + below / 2};
}

// The fallback 0 is not met from scrolls: it passes boxes with a height, and systems() has put
// those into some row.
size_t systemOf(const Rows& systems, const QRectF& box) {
    for (size_t i = 0; i < systems.size(); ++i)
        if (box.top() < systems[i].second && box.bottom() > systems[i].first) return i;
    return 0;
}

bool within(std::pair<double, double> rows, double scroll, double view) {
    constexpr double kSlack = 0.5;
    return rows.first >= scroll - kSlack && rows.second <= scroll + view + kSlack;
}

// Whether system i shows whole in the view scrolled to `scroll`: with all
// it may reach, or, where the view has no room for that, its staves.
bool shownWhole(const Rows& systems, size_t i, double scroll, double view) {
    const auto reach = reachOf(systems, i);
    if (reach.second - reach.first <= view) return within(reach, scroll, view);
    return within(systems[i], scroll, view);
}

}  // namespace

// Gives one scroll position per box. The position holds while the box's system is shown whole, and
// a box that is missing or has no height repeats the one before.
std::vector<double> SheetCursorLayout::scrolls() const {
    const double view = viewport.height();
    const double most = std::max(0.0, scrollHeight - view);
    const Rows rows = systems();
    std::vector<double> out;
    out.reserve(boxes.size());
    double scroll = 0;
    for (const std::optional<QRectF>& box : boxes) {
        if (box && box->height() > 0) {
            const size_t i = systemOf(rows, *box);
            if (!shownWhole(rows, i, scroll, view)) {
                const auto [top, bottom] = rows[i];
                const auto reach = reachOf(rows, i);
                // Normally the top of the reach goes to the top of the view. If the reach is too
                // tall, the staves decide: with a view of 100, staves at 200–290 and a reach of
                // 180–310, the scroll is 190, which just fits the staves' bottom. Staves taller
                // than the view start at their top.
                double to = reach.first;
                if (reach.second - reach.first > view)
                    to = bottom - top > view ? top : std::max(reach.first, bottom - view);
                // Near the score's end the limit wins, and the system then sits lower in the view.
                scroll = std::clamp(to, 0.0, most);
            }
        }
        out.push_back(scroll);
    }
    return out;
}

// The result counts from the top of the view, not of the score.
std::vector<std::pair<double, double>> SheetCursorLayout::paperRows(double scroll) const {
    const double view = viewport.height();
    const Rows rows = systems();
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A system taller than the view is shown as far as it goes.
        if (shownWhole(rows, i, scroll, view) || rows[i].second - rows[i].first > view) continue;
        const auto reach = reachOf(rows, i);
        // The last one reaches down to the score's end.
        const double end = i + 1 < rows.size() ? reach.second : std::max(reach.second, scrollHeight);
        // Scrolled to 500 with a view of 300, a reach of 700–900 gives the rows 200–300. One
        // wholly outside the view ends up with no height and is left out.
        const double from = std::max(reach.first, scroll) - scroll;
        const double to = std::min(end, scroll + view) - scroll;
        if (to > from) out.emplace_back(from, to);
    }
    return out;
}

std::optional<QRectF> SheetCursorLayout::cursorInPicture(size_t index, double scroll,
                                                         int pixels) const {
    if (index >= boxes.size() || !boxes[index]) return std::nullopt;
    // Scales page units to a picture `pixels` wide. With a page width of 800 and 1600 pixels the
    // factor is 2, so a box top of 300 in a viewport at 20, scrolled by 100, lands at 440.
    const double k = pixels / pageWidth;
    const QRectF& b = *boxes[index];
    return QRectF((viewport.left() + b.left()) * k, (viewport.top() + b.top() - scroll) * k,
                  b.width() * k, b.height() * k);
}

}  // namespace md
