/*
 * Builds the wide layout's column for one fixed view and width mode, and wires its taps to the
 * router through the route functions of shell_logic. Expanded or compact is passed down to the
 * parts that differ, and each paints itself accordingly. Everything is laid out once in the
 * constructor except the now-playing footer, which refreshNowPlaying deletes and rebuilds inside a
 * lasting slot whenever the stored scans change. That slot must exist before the first refresh.
 */
#include "shell/shell_sidebar.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "hive/hive_service.h"
#include "routing/app_router.h"
#include "shared/widgets/icons.h"
#include "shared/widgets/melodrift_mark.h"
#include "shell/account_footer.h"
#include "shell/now_playing_footer.h"
#include "shell/shell_frame.h"
#include "shell/shell_hooks.h"

namespace md {
namespace {

Icon navIcon(ShellNavItem item, bool selected) {
    switch (item) {
    case ShellNavItem::library: return selected ? Icon::library : Icon::libraryOutlined;
    case ShellNavItem::academy: return selected ? Icon::school : Icon::schoolOutlined;
    case ShellNavItem::stagePiano: return selected ? Icon::piano : Icon::pianoOutlined;
    }
    return Icon::library;
}

class BrandTile : public QWidget {
public:
    BrandTile(bool expanded, QWidget* parent) : QWidget(parent), expanded_(expanded) {
        setFixedHeight(36);
        auto* glyph = new MelodriftGlyph(22, QColor::fromRgba(AppColors::gold), 0.13, this);
        glyph_ = glyph;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The tile is centred in compact mode and so depends on the width, which is why the glyph
        // is placed here and not in the constructor. The inset of 7 centres a 22 glyph in the 36
        // tile.
        glyph_->move(tileX() + 7, 7);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel offset and the size of 35 let the 1 wide border fill whole pixels within
        // the 36 square.
        const QRectF tile(tileX() + 0.5, 0.5, 35, 35);
        QLinearGradient g(tile.topLeft(), tile.bottomRight());
        g.setColorAt(0, QColor::fromRgba(0xFF1A2942));
        g.setColorAt(1, QColor::fromRgba(AppColors::navy));
        p.setBrush(g);
        p.setPen(QPen(AppColors::withOpacity(AppColors::gold, 0.25), 1));
        p.drawRoundedRect(tile, 10, 10);
        if (!expanded_) return;
        QFont f = AppFonts::font(AppFonts::display, 20, QFont::Bold);
        p.setFont(f);
        const QString name = QStringLiteral("Melodrift");
        const double x = tile.right() + 12;
        p.setPen(Qt::white);
        p.drawText(QPointF(x, 25), name);
        p.setPen(QColor::fromRgba(AppColors::gold));
        // The gold full stop starts where the white name ends, measured with the font just set on
        // the painter.
        p.drawText(QPointF(x + p.fontMetrics().horizontalAdvance(name), 25), QStringLiteral("."));
    }

private:
    // In the compact sidebar the tile gets 76 - 2 * 12 = 52 pixels, so it starts at 8.
    int tileX() const { return expanded_ ? 4 : (width() - 36) / 2; }
    bool expanded_;
    QWidget* glyph_;
};

class CollectionsList : public QWidget {
public:
    // The height is 24 for the heading and 30 for each of the three rows in paintEvent; adding a
    // row there means raising the 3 here.
    explicit CollectionsList(QWidget* parent) : QWidget(parent) { setFixedHeight(24 + 3 * 30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(255, 255, 255, 100));
        p.setFont(AppFonts::font(AppFonts::mono, 11, QFont::DemiBold));
        p.drawText(QRectF(12, 0, width() - 12, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("COLLECTIONS"));
        const QList<QPair<QString, QRgb>> rows{{QStringLiteral("Practice queue"), AppColors::gold},
                                               {QStringLiteral("Recital set"), AppColors::lilac},
                                               {QStringLiteral("Sight-reading"), AppColors::teal}};
        p.setFont(AppFonts::font(AppFonts::body, 13, QFont::Medium));
        double y = 24;
        for (const auto& [label, dot] : rows) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(dot));
            p.drawEllipse(QPointF(18, y + 15), 4, 4);
            p.setPen(QColor(255, 255, 255, 158));
            // The text starts at 32, right of the dot, and stops 8 short of the edge; longer
            // labels end in an ellipsis.
            const QRectF text(32, y, width() - 40, 30);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(label, Qt::ElideRight, static_cast<int>(text.width())));
            y += 30;
        }
    }
};

class ImportCta : public Tappable {
public:
    ImportCta(bool expanded, QWidget* parent) : Tappable(parent), expanded_(expanded) {
        setObjectName(QStringLiteral("ImportButton"));
        setFixedHeight(46);
        // Expanded, the width stays free so that the layout can stretch the button across the
        // column.
        if (!expanded) setFixedWidth(46);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::gold));
        p.drawRoundedRect(rect(), 12, 12);
        const QColor ink = QColor::fromRgba(AppColors::ink);
        if (!expanded_) {
            paintIcon(p, Icon::plus, QRectF((width() - 22) / 2.0, 12, 22, 22), ink);
            return;
        }
        p.setFont(AppFonts::font(AppFonts::body, 15, QFont::Bold));
        const QString label = QStringLiteral("Import music");
        const double textW = p.fontMetrics().horizontalAdvance(label);
        // Icon and label are centred as one group, where 28 is the icon's 20 plus a gap of 8. With
        // a width of 216 and a label of 100, x is 44: the icon spans 44 to 64 and the text starts
        // at 72.
        const double x = (width() - textW - 28) / 2;
        paintIcon(p, Icon::plus, QRectF(x, 13, 20, 20), ink);
        p.setPen(ink);
        p.drawText(QRectF(x + 28, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

private:
    bool expanded_;
};

}  // namespace

NavItemButton::NavItemButton(ShellNavItem item, bool selected, bool expanded, QWidget* parent)
    : Tappable(parent), item_(item), selected_(selected), expanded_(expanded) {
    setObjectName(QStringLiteral("NavItem_") + navItemLabel(item));
    setFixedHeight(46);
    // The compact button paints just its icon, so the tooltip is where its name can be read.
    setToolTip(navItemLabel(item));
}

void NavItemButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawRoundedRect(rect(), 12, 12);
    }
    const QColor fg = selected_ ? QColor::fromRgba(AppColors::gold) : QColor(255, 255, 255, 158);
    const Icon icon = navIcon(item_, selected_);
    if (!expanded_) {
        paintIcon(p, icon, QRectF((width() - 20) / 2.0, 13, 20, 20), fg);
        return;
    }
    paintIcon(p, icon, QRectF(14, 13, 20, 20), fg);
    p.setPen(fg);
    p.setFont(AppFonts::font(AppFonts::body, 14, selected_ ? QFont::Bold : QFont::Medium));
    // The label begins at 46, past the icon that ends at 34, and keeps 6 free on the right.
    p.drawText(QRectF(46, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, navItemLabel(item_));
}

ShellSidebar::ShellSidebar(ShellView view, bool expanded, QWidget* parent)
    : QWidget(parent), view_(view), expanded_(expanded) {
    setObjectName(QStringLiteral("ShellSidebar"));
    setFixedWidth(expanded ? kSidebarExpandedWidth : kSidebarCompactWidth);
    auto* lay = new QVBoxLayout(this);
    // The margins leave 248 - 32 = 216 pixels for the content when expanded and 76 - 24 = 52 when
    // compact.
    const int side = expanded ? 16 : 12;
    lay->setContentsMargins(side, 22, side, 16);
    lay->setSpacing(0);
    lay->addWidget(new BrandTile(expanded, this));
    lay->addSpacing(24);
    for (ShellNavItem item : {ShellNavItem::library, ShellNavItem::academy, ShellNavItem::stagePiano}) {
        auto* b = new NavItemButton(item, navItemSelected(item, view), expanded, this);
        // Item and view are captured by value because the handler runs long after this loop and
        // constructor have ended.
        b->onTap = [item, view] {
            if (auto route = navItemTapRoute(item, view)) AppRouter::instance().pushReplacementNamed(*route);
        };
        items_.append(b);
        lay->addWidget(b);
        lay->addSpacing(6);
    }
    if (expanded) {
        lay->addSpacing(22);
        lay->addWidget(new CollectionsList(this));
    }
    // Takes up the spare height, which pushes the import button and both footers to the bottom.
    lay->addStretch(1);
    import_ = new ImportCta(expanded, this);
    import_->onTap = [view] {
        if (auto route = importTapRoute(view)) {
            // Pushed on top of the current route, unlike the navigation items, which replace it.
            // The call's result is not used.
            auto pushed = AppRouter::instance().pushNamed(*route);
            Q_UNUSED(pushed);
        }
    };
    // An empty alignment lets the expanded button fill the column, while the compact one stays 46
    // wide in the middle.
    lay->addWidget(import_, 0, expanded ? Qt::Alignment() : Qt::AlignHCenter);
    // The slot holds the footer's place between import button and account, so a rebuilt footer
    // lands in the same spot without touching the outer layout.
    footerSlot_ = new QWidget(this);
    auto* slotLay = new QVBoxLayout(footerSlot_);
    slotLay->setContentsMargins(0, 14, 0, 14);
    lay->addWidget(footerSlot_);
    account_ = new AccountFooter(expanded, this);
    account_->onTap = [view] {
        if (auto route = accountTapRoute(view)) {
            auto pushed = AppRouter::instance().pushNamed(*route);
            Q_UNUSED(pushed);
        }
    };
    lay->addWidget(account_);
    // A renamed or deleted record shows at once, as a fresh start shows it.
    connect(HiveService::instance().scansListenable(), &ScansListenable::changed, this,
            &ShellSidebar::refreshNowPlaying);
    // Fills the slot for the first time, as the signal reports later changes only.
    refreshNowPlaying();
}

NavItemButton* ShellSidebar::navItem(ShellNavItem item) const {
    for (auto* b : items_)
        if (b->item() == item) return b;
    // The constructor adds a button for each of the three items, so a valid item does not get
    // here.
    return nullptr;
}

void ShellSidebar::refreshNowPlaying() {
    // The old footer is destroyed at once and leaves the slot's layout by itself. Pointers taken
    // earlier from nowPlayingFooter() are invalid afterwards, and this must not run from inside
    // one of the footer's own handlers.
    delete footer_;
    // Cleared before the early return below, so nowPlayingFooter() gives null when no record
    // matches.
    footer_ = nullptr;
    const auto& scores = shellHooks().currentScore;
    // An unset source counts as no held score, for which findPlayingRecord returns nothing.
    const std::optional<CurrentScore> score = scores ? scores->currentScore() : std::nullopt;
    const auto record = findPlayingRecord(HiveService::instance().getScanSummaries(), score);
    // Hiding the slot, rather than leaving it empty, also takes its margins of 14 above and below
    // out of the column.
    footerSlot_->setVisible(record.has_value());
    if (!record) return;
    footer_ = new NowPlayingFooter(*record, expanded_, shellHooks().nowPlaying, footerSlot_);
    footerSlot_->layout()->addWidget(footer_);
}

void ShellSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor::fromRgba(0xFF0E1A2C));
    g.setColorAt(1, QColor::fromRgba(0xFF070E19));
    p.fillRect(rect(), g);
    // A faint line on the rightmost pixel column, drawn after the gradient so that it stays
    // visible, sets the sidebar off from the content.
    p.fillRect(QRectF(width() - 1, 0, 1, height()), QColor(255, 255, 255, 18));
}

}  // namespace md
