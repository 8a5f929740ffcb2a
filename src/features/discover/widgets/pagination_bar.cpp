/*
 * Turns the items from pagerItems into buttons and ellipsis labels and wraps them over as many
 * centred lines as the width needs. The widgets are built once in the constructor, so another page
 * or width class needs a new bar. One method, place, does both the measuring and the moving, so
 * the height reported to the layout matches the positions used on resize.
 */
#include "features/discover/widgets/pagination_bar.h"

#include <QLabel>
#include <QPushButton>

namespace md {
namespace {

QString labelFor(const PagerItem& item, PagerWidth width) {
    using K = PagerItem::Kind;
    // Only the wide form spells out words; every other width class gets the bare symbols. Page
    // numbers and the ellipsis look the same in both.
    const bool wide = width == PagerWidth::wide;
    switch (item.kind) {
        case K::first:
            return wide ? QStringLiteral("« First") : QStringLiteral("⏮");
        case K::previous:
            return wide ? QStringLiteral("‹ Prev") : QStringLiteral("‹");
        case K::ellipsis:
            return QStringLiteral("…");
        case K::page:
            return QString::number(item.target);
        case K::next:
            return wide ? QStringLiteral("Next ›") : QStringLiteral("›");
        case K::last:
            return wide ? QStringLiteral("Last »") : QStringLiteral("⏭");
    }
    return {};
}

}  // namespace

PaginationBar::PaginationBar(int current, int totalPages, PagerWidth width,
                             std::function<void(int)> goToPage, QWidget* parent)
    : QWidget(parent), items_(pagerItems(current, totalPages, width)) {
    setObjectName(QStringLiteral("PaginationBar"));
    const bool narrow = width == PagerWidth::narrow;
    spacing_ = narrow ? 3 : 5;
    buttonHeight_ = narrow ? 32 : 36;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and wrapped lines would get
    // no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const PagerItem& item : items_) {
        const QString text = labelFor(item, width);
        if (item.kind == PagerItem::Kind::ellipsis) {
            auto* dots = new QLabel(text, this);
            dots->setObjectName(QStringLiteral("PagerEllipsis"));
            dots->setAlignment(Qt::AlignCenter);
            dots->setFixedSize(narrow ? 18 : 24, buttonHeight_);
            dots->setStyleSheet(QStringLiteral("color: #5C6470;"));
            buttons_.append(dots);
            continue;
        }
        auto* b = new QPushButton(text, this);
        b->setObjectName(QStringLiteral("PagerButton"));
        // Set before the style sheet, whose [active="true"] selector reads it.
        b->setProperty("active", item.active);
        b->setEnabled(item.enabled);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumSize(buttonHeight_, buttonHeight_);
        b->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid #DDD3BA; border-radius: 10px; padding: 0 10px; "
            "background: #FBF8F1;"
            " color: #060D18; }"
            "QPushButton[active=\"true\"] { background: #0A1422; color: #FBF8F1; font-weight: 700;"
            " border-color: #0A1422; }"
            "QPushButton:disabled { color: #C4C0B6; }"));
        b->adjustSize();
        // Never narrower than high, so a single digit still gets a square button, while longer
        // labels take the width they need.
        b->setFixedSize(std::max(buttonHeight_, b->sizeHint().width()), buttonHeight_);
        const int target = item.target;
        // The page number is captured by value, since the loop's item is gone when the click
        // comes.
        connect(b, &QPushButton::clicked, this, [goToPage, target] { goToPage(target); });
        buttons_.append(b);
    }
}

// Lists the texts in display order, ellipses included.
QStringList PaginationBar::labels() const {
    QStringList out;
    for (QWidget* w : buttons_) {
        if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    }
    return out;
}

// Lines of buttons, each line centred; returns the height used.
int PaginationBar::place(int width, bool apply) const {
    // Fills lines greedily. With 36 px buttons and 5 px gaps, a width of 200 holds exactly five (5
    // * 36 + 4 * 5 = 200); a sixth starts a new line.
    QList<QList<QWidget*>> lines;
    lines.append(QList<QWidget*>());
    int lineWidth = 0;
    for (QWidget* w : buttons_) {
        const int needed = (lines.last().isEmpty() ? 0 : spacing_) + w->width();
        // An empty line always takes the next widget, so one wider than the bar gets its own line
        // instead of leaving blank ones.
        if (!lines.last().isEmpty() && lineWidth + needed > width) {
            lines.append(QList<QWidget*>());
            lineWidth = 0;
        }
        lineWidth += lines.last().isEmpty() ? w->width() : needed;
        lines.last().append(w);
    }
    int y = 0;
    for (const auto& line : lines) {
        int total = 0;
        for (QWidget* w : line) total += w->width();
        total += spacing_ * int(std::max<qsizetype>(0, line.size() - 1));
        // A line wider than the bar starts at the left edge rather than at a negative position.
        int x = std::max(0, (width - total) / 2);
        for (QWidget* w : line) {
            if (apply) w->move(x, y);
            x += w->width() + spacing_;
        }
        y += buttonHeight_ + spacing_;
    }
    // Takes off the gap after the last line: two lines of 36 with a gap of 5 give 77. With no
    // items, one empty line still counts and gives a single button height.
    return y - spacing_;
}

// Measures without moving anything, so a layout can ask for several widths.
int PaginationBar::heightForWidth(int width) const {
    return place(width, false);
}

QSize PaginationBar::sizeHint() const {
    // The height is worked out for at least 200 px, so a bar that is still very narrow does not
    // ask for one line per button.
    return {width(), heightForWidth(std::max(width(), 200))};
}

void PaginationBar::resizeEvent(QResizeEvent*) {
    place(width(), true);
    // A new width can change the number of lines; the layout is asked again only when the height
    // no longer fits, which lets the resizing settle.
    if (height() != heightForWidth(width())) updateGeometry();
}

}  // namespace md
