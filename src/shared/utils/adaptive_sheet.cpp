#include "shared/utils/adaptive_sheet.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "core/theme/app_colors.h"
#include "shared/utils/responsive.h"
#include "shared/widgets/keyboard_navigation.h"

namespace md {

SheetShape dialogShapeFor(const std::optional<SheetShape>& shape) {
    if (!shape) return {16, 16, 16, 16};
    const SheetShape& s = *shape;
    const bool squareBottom = s.bottomLeft == 0 && s.bottomRight == 0;
    const bool roundedTop = s.topLeft > 0 || s.topRight > 0;
    if (squareBottom && roundedTop) return {s.topLeft, s.topLeft, s.topLeft, s.topLeft};
    return s;
}

namespace {

QPainterPath roundedPath(const QRectF& r, const SheetShape& s) {
    QPainterPath p;
    p.moveTo(r.left() + s.topLeft, r.top());
    p.lineTo(r.right() - s.topRight, r.top());
    p.quadTo(r.right(), r.top(), r.right(), r.top() + s.topRight);
    p.lineTo(r.right(), r.bottom() - s.bottomRight);
    p.quadTo(r.right(), r.bottom(), r.right() - s.bottomRight, r.bottom());
    p.lineTo(r.left() + s.bottomLeft, r.bottom());
    p.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - s.bottomLeft);
    p.lineTo(r.left(), r.top() + s.topLeft);
    p.quadTo(r.left(), r.top(), r.left() + s.topLeft, r.top());
    p.closeSubpath();
    return p;
}

class SheetPanel : public QWidget {
public:
    SheetPanel(QColor bg, SheetShape shape, QWidget* parent)
        : QWidget(parent), bg_(bg), shape_(shape) {}
    std::function<void()> onDraggedDown;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(rect(), shape_), bg_);
    }
    void mousePressEvent(QMouseEvent* e) override { pressY_ = e->position().y(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Dragging a bottom sheet down by a third of its height dismisses it.
        if (onDraggedDown && pressY_ >= 0 && e->position().y() - pressY_ > height() / 3.0)
            onDraggedDown();
        pressY_ = -1;
    }

private:
    QColor bg_;
    SheetShape shape_;
    double pressY_ = -1;
};

constexpr char kSheetOverlay[] = "mdSheetOverlay";

bool liesAboveSheets(const QWidget* w) {
    return w->property(kSheetOverlay).toBool() || w->inherits("md::SnackBar") ||
           w->objectName() == QLatin1String("SnackBar") || w->isWindow();
}

bool insideASheet(const QWidget* w);

class SheetOverlay : public QWidget {
    Q_OBJECT
public:
    SheetOverlay(QWidget* window, bool asDialog, const SheetBuilder& builder, const SheetOptions& o)
        : QWidget(window)
        , asDialog_(asDialog)
        , scrollControlled_(o.isScrollControlled)
        , maxWidth_(o.maxWidth)
        , barrier_(o.barrier.value_or(QColor(0, 0, 0, 138))) {
        setAttribute(Qt::WA_StyledBackground, false);
        // The barrier paints what lies under it itself (see takeBackdrop), so
        // it is opaque: a part of the screen under it that repaints on its
        // own (a keyboard, a page) can never draw over the barrier or the sheet.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setProperty(kSheetOverlay, true);
        markFocusScope(this);
        const QColor bg = o.background.value_or(QColor::fromRgba(AppColors::paper));
        const SheetShape shape =
            asDialog ? dialogShapeFor(o.shape) : o.shape.value_or(SheetShape{28, 28, 0, 0});
        panel_ = new SheetPanel(bg, shape, this);
        if (!asDialog) panel_->onDraggedDown = [this] { dismiss(); };
        panelLayout_ = new QVBoxLayout(panel_);
        panelLayout_->setContentsMargins(0, 0, 0, 0);
        content_ = builder(panel_, [this](QVariant v) { close(std::move(v)); });
        // Rows that come and go change the room the sheet needs.
        if (content_) panelLayout_->addWidget(content_);
        setGeometry(window->rect());
        // The window's and the content's events, and surfaces composed on
        // top that appear while the sheet is open (a page that loads late, a
        // renderer that restarts), all pass here.
        qApp->installEventFilter(this);
        backdropLater_.setSingleShot(true);
        backdropLater_.setInterval(400);
        connect(&backdropLater_, &QTimer::timeout, this,
                [this] { refreshBackdrops(parentWidget()); });
        layoutPanel();
        takeBackdrop();
        show();
        raise();
        coverSurfacesOnTop();
        // Keys go to the sheet, not to the screen under the barrier.
        setFocusPolicy(Qt::StrongFocus);
        returnFocus_ = QApplication::focusWidget();
        setFocus(Qt::OtherFocusReason);
    }
    ~SheetOverlay() override { uncoverSurfaces(); }
    // Keeps `w`, a surface composed above every plain widget, hidden while
    // this sheet is open.
    void cover(QWidget* w) {
        if (!w || w == this || isAncestorOf(w) || !w->isVisible() || closed_) return;
        w->hide();
        if (!hiddenOnTop_.contains(w)) hiddenOnTop_.append(w);
    }
    bool isOpen() const { return !closed_ && isVisible(); }
    // The open sheets of `window`, lowest first.
    static QList<SheetOverlay*> openSheets(QWidget* window) {
        QList<SheetOverlay*> open;
        if (!window) return open;
        for (auto* o : window->findChildren<SheetOverlay*>(Qt::FindDirectChildrenOnly))
            if (o->isOpen()) open.append(o);
        return open;
    }
    // Each open sheet takes its picture again, the lowest first, so a sheet
    // above draws the new picture of the one below into its own.
    static void refreshBackdrops(QWidget* window) {
        for (SheetOverlay* o : openSheets(window)) {
            o->takeBackdrop();
            o->update();
        }
    }
    // The user's way out, refused while the content says so.
    void dismiss() {
        if (const auto* guard = dynamic_cast<const DismissGuard*>(content_.data()))
            if (!guard->canDismiss()) return;
        close({});
    }
    void close(QVariant value) {
        if (closed_) return;
        closed_ = true;
        qApp->removeEventFilter(this);
        QWidget* window = parentWidget();
        // Surfaces this sheet hid stay hidden while another sheet is open.
        const QList<SheetOverlay*> others = openSheets(window);
        if (others.isEmpty())
            uncoverSurfaces();
        else
            for (const QPointer<QWidget>& w : std::exchange(hiddenOnTop_, {}))
                if (w && !others.last()->hiddenOnTop_.contains(w))
                    others.last()->hiddenOnTop_.append(w);
        const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
        hide();
        if (hadFocus) {
            if (!others.isEmpty())
                others.last()->setFocus(Qt::OtherFocusReason);
            else if (returnFocus_ && returnFocus_->isVisible())
                returnFocus_->setFocus(Qt::OtherFocusReason);
        }
        // The sheets still open drew this one into their pictures of the screen.
        if (!others.isEmpty())
            QTimer::singleShot(0, others.first(), [window] { refreshBackdrops(window); });
        Q_EMIT finished(value);
        deleteLater();
    }

Q_SIGNALS:
    void finished(QVariant value);

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && isEscapeFor(o, static_cast<QKeyEvent*>(e))) {
            dismiss();  // as a tap outside
            return true;
        }
        if (e->type() == QEvent::Show && o != this && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->testAttribute(Qt::WA_AlwaysStackOnTop) && w->window() == parentWidget() &&
                !insideASheet(w))
                cover(w);
            return false;
        }
        if (o == parentWidget() && e->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            layoutPanel();
            // Once the screen under it has laid itself out for the new size,
            // and again a little later, once what can draw at that size has.
            // The lowest sheet refreshes them all, in order.
            QTimer::singleShot(0, this, [this] {
                const QList<SheetOverlay*> open = openSheets(parentWidget());
                if (!open.isEmpty() && open.first() == this) refreshBackdrops(parentWidget());
            });
            backdropLater_.start();
        } else if (o == parentWidget() && e->type() == QEvent::ChildAdded) {
            // A part of the screen made later still lies below the sheet;
            // toasts and other sheets stay above it.
            // (Known for what it is only once it is made.)
            QPointer<QObject> child = static_cast<QChildEvent*>(e)->child();
            QTimer::singleShot(0, this, [this, child] {
                auto* w = qobject_cast<QWidget*>(child.data());
                if (w && w != this && !liesAboveSheets(w)) keepOnTop();
            });
        } else if (o == content_ && e->type() == QEvent::LayoutRequest) {
            layoutPanel();
            // Again once the content has laid itself out: wrapped text knows
            // its height only then.
            QTimer::singleShot(0, this, [this] { layoutPanel(); });
        }
        return false;
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setClipRegion(e->region());
        p.fillRect(rect(), QColor::fromRgba(AppColors::navy));
        if (!backdrop_.isNull()) p.drawImage(0, 0, backdrop_);
        p.fillRect(rect(), barrier_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!panel_->geometry().contains(e->position().toPoint())) dismiss();
    }
    // The barrier looks the same with or without focus, and it takes the
    // focus back and forth each time a menu opens over the sheet: repainting
    // it then redraws and recomposes the whole window.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}
    // Tab goes round the sheet's own controls only.
    bool focusNextPrevChild(bool next) override {
        moveFocusInReadingOrder(this, next);
        return true;
    }

private:
    // Escape pressed anywhere in this sheet's window closes the topmost
    // sheet only; a window of its own (a menu, a dialog) handles its keys.
    bool isEscapeFor(QObject* o, const QKeyEvent* key) const {
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !isOpen())
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->window() != parentWidget()) return false;
        const QList<SheetOverlay*> open = openSheets(parentWidget());
        return !open.isEmpty() && open.last() == this;
    }
    // What lies under the barrier, as it looked when the sheet opened or
    // the window last changed size: a picture of the window without it.
    void takeBackdrop() {
        QWidget* window = parentWidget();
        if (!window || !window->isVisible()) return;
        // This sheet and the ones above it are out of the picture.
        QList<QWidget*> lifted;
        const QObjectList siblings = window->children();
        for (qsizetype i = siblings.indexOf(this); i >= 0 && i < siblings.size(); ++i) {
            auto* w = qobject_cast<QWidget*>(siblings[i]);
            if (w && w->isVisible() && (w == this || w->property(kSheetOverlay).toBool()))
                lifted.append(w);
        }
        if (lifted.isEmpty() && takeFromLastFrame()) return;
        QPointer<QWidget> focus = QApplication::focusWidget();
        for (QWidget* w : lifted) w->hide();
        backdrop_ = window->grab().toImage();
        paintPagesInto(backdrop_);
        for (QWidget* w : lifted) w->show();  // each keeps its place in the stack
        if (focus && focus->isVisible()) focus->setFocus();
    }
    // Before this sheet covers anything, the window's backing store holds the
    // frame the screen shows: the backdrop is that frame with one picture of
    // each page composed into it, as the screen composes them, instead of the
    // whole window painted again in software. False when the frame cannot
    // stand in for the window.
    bool takeFromLastFrame() {
        QWidget* window = parentWidget();
        // What waits to be drawn is drawn first, so that the frame is current.
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        QBackingStore* store = window->backingStore();
        const auto* frame = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
        const qreal ratio = window->devicePixelRatioF();
        if (!frame || frame->isNull() || frame->size() != (QSizeF(window->size()) * ratio).toSize())
            return false;
        struct Page {
            QRect place;
            QRect shown;  // inside every parent
            QImage picture;
        };
        // A page drawn by the graphics interface is composed by the screen:
        // under the frame, which leaves it a hole, or over it when stacked
        // on top. One drawn in software is in the frame already.
        QList<Page> under, over;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            auto* page = qobject_cast<QQuickWidget*>(w);
            if (!page || insideASheet(w) || !w->isVisible()) continue;
            Page composed{QRect(w->mapTo(window, QPoint(0, 0)), w->size()), {}, {}};
            composed.shown = composed.place & window->rect();
            for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
                composed.shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
            // A page kept drawing out of sight (moved off its parent) shows nothing.
            if (composed.shown.isEmpty()) continue;
            composed.picture = pageAlone(page);
            if (!isBlank(composed.picture)) keepPicture(w, composed.picture);
            const QQuickWindow* scene = page->quickWindow();
            if (!scene || !scene->rendererInterface() ||
                scene->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
                continue;
            (w->testAttribute(Qt::WA_AlwaysStackOnTop) ? over : under).append(std::move(composed));
        }
        if (!under.isEmpty() && !frame->hasAlphaChannel()) return false;
        QImage picture;
        if (under.isEmpty()) {
            picture = frame->copy();
        } else {
            picture = QImage(frame->size(), frame->format());
            picture.fill(Qt::black);
        }
        picture.setDevicePixelRatio(ratio);
        {
            QPainter p(&picture);
            const auto drawPages = [&p](const QList<Page>& pages) {
                for (const Page& page : pages) {
                    p.setClipRect(page.shown);
                    p.drawImage(page.place.topLeft(), page.picture);
                }
                p.setClipping(false);
            };
            if (!under.isEmpty()) {
                drawPages(under);
                p.drawImage(QPoint(0, 0), *frame);
            }
            drawPages(over);
        }
        backdrop_ = std::move(picture);
        return true;
    }
    // A page as it is drawn in a picture of the window: without the
    // background a picture of the page on its own would be given.
    static QImage pageAlone(QQuickWidget* page) {
        const qreal ratio = page->devicePixelRatioF();
        const QSize size = (QSizeF(page->size()) * ratio).toSize();
        // A page with no widgets of its own is its scene's picture, as read
        // back: drawing that into a cleared picture of the same size only
        // copies it.
        if (page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            QImage scene = page->grabFramebuffer();
            if (scene.size() == size) {
                scene.setDevicePixelRatio(ratio);
                return scene;
            }
        }
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        page->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    }
    void keepPicture(QWidget* w, const QImage& picture) {
        if (PagePicture* kept = pictureOf(w))
            kept->picture = picture;
        else
            pagePictures_.append({w, picture});
    }
    // Pages drawn by another process (web views) draw nothing while the
    // barrier covers them, so once the window changes size their fresh
    // pictures are empty: the last ones they drew stand in, stretched to
    // their new places, as they do for surfaces hidden under a sheet.
    void paintPagesInto(QImage& picture) {
        QWidget* window = parentWidget();
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->inherits("QQuickWidget") || insideASheet(w)) continue;
            const bool hidden = !w->isVisible();
            if (hidden && !hiddenBySheets(w)) continue;
            if (!hidden) {
                const QImage fresh = w->grab().toImage();
                if (!isBlank(fresh)) {
                    keepPicture(w, fresh);
                    continue;  // the window's picture holds it
                }
            }
            const PagePicture* kept = pictureOf(w);
            if (!kept) continue;
            // A hidden surface is left out of its parent's layout: it fills the parent.
            const QWidget* place = hidden && w->parentWidget() ? w->parentWidget() : w;
            p.drawImage(QRect(place->mapTo(window, QPoint(0, 0)), place->size()), kept->picture);
        }
    }
    bool hiddenBySheets(const QWidget* w) const {
        QList<const SheetOverlay*> sheets{this};
        for (const SheetOverlay* o : openSheets(parentWidget())) sheets.append(o);
        for (const SheetOverlay* o : sheets)
            for (const QPointer<QWidget>& hidden : o->hiddenOnTop_)
                if (hidden == w) return true;
        return false;
    }
    static bool isBlank(const QImage& image) {
        if (image.isNull() || !image.hasAlphaChannel()) return image.isNull();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if (qAlpha(image.pixel(image.width() * (2 * x + 1) / 24,
                                       image.height() * (2 * y + 1) / 24)) != 0)
                    return false;
        return true;
    }
    // Surfaces composed above every plain widget (a web view stacked on top)
    // would lie over the sheet: they are hidden while it is open; the
    // backdrop still shows them.
    void coverSurfacesOnTop() {
        for (QWidget* w : parentWidget()->findChildren<QWidget*>()) {
            if (w == this || isAncestorOf(w) || !w->isVisible()) continue;
            if (!w->testAttribute(Qt::WA_AlwaysStackOnTop)) continue;
            w->hide();
            hiddenOnTop_.append(w);
        }
    }
    void uncoverSurfaces() {
        for (const QPointer<QWidget>& w : std::exchange(hiddenOnTop_, {}))
            if (w) w->show();
    }
    void keepOnTop() {
        raise();
        const QObjectList siblings = parentWidget()->children();  // raising reorders the list
        for (QObject* o : siblings) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w != this && w->isVisible() && liesAboveSheets(w) && !w->isWindow())
                w->raise();
        }
    }
    void layoutPanel() {
        const QSize hint = content_ ? content_->sizeHint() : QSize(320, 200);
        const int room = asDialog_           ? height() - 48
                         : scrollControlled_ ? height()
                                             : height() * 9 / 16;
        const int w =
            asDialog_ ? std::min({maxWidth_, width() - 48, std::max(hint.width(), 320)}) : width();
        // Wrapped text grows taller as the sheet gets narrower than it would
        // like, and a layout may want more than its hint at the least.
        int needed = hint.height();
        if (content_ && !scroll_) {
            needed = std::max(needed, panelLayout_->totalMinimumSize().height());
            if (panelLayout_->hasHeightForWidth())
                needed = std::max(needed, panelLayout_->totalHeightForWidth(w));
        }
        if (needed > room) scrollContent();
        const int h = std::min(room, std::max(needed, 80));
        if (asDialog_)
            panel_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        else
            panel_->setGeometry(0, height() - h, w, h);
    }
    // Content taller than the room it has scrolls, rather than being squeezed.
    void scrollContent() {
        if (scroll_ || !content_) return;
        scroll_ = new QScrollArea(panel_);
        scroll_->setObjectName(QStringLiteral("sheetScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
        scroll_->viewport()->setAutoFillBackground(false);
        panelLayout_->removeWidget(content_);
        scroll_->setWidget(content_);
        content_->setAutoFillBackground(false);
        panelLayout_->addWidget(scroll_);
    }

    bool asDialog_;
    bool scrollControlled_;
    int maxWidth_;
    QColor barrier_;
    bool closed_ = false;
    SheetPanel* panel_ = nullptr;
    QVBoxLayout* panelLayout_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> returnFocus_;
    // Kept as images: a pixmap made of one is a copy, or a scan for alpha
    // of the whole window, and drawing either costs the same.
    QImage backdrop_;
    QList<QPointer<QWidget>> hiddenOnTop_;
    QTimer backdropLater_;
    // The last pictures the pages under the sheet drew of themselves.
    struct PagePicture {
        QPointer<QWidget> page;
        QImage picture;
    };
    QList<PagePicture> pagePictures_;
    PagePicture* pictureOf(const QWidget* w) {
        for (PagePicture& kept : pagePictures_)
            if (kept.page == w) return &kept;
        return nullptr;
    }
};

bool insideASheet(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const SheetOverlay*>(p)) return true;
    return false;
}

}  // namespace

void composeAboveWindow(QWidget* surface) {
    if (!surface) return;
    surface->setAttribute(Qt::WA_AlwaysStackOnTop);
    if (insideASheet(surface)) return;
    const QList<SheetOverlay*> open = SheetOverlay::openSheets(surface->window());
    if (!open.isEmpty()) open.last()->cover(surface);
}

Task<QVariant> showAdaptiveBottomSheet(QWidget* context, SheetBuilder builder,
                                       SheetOptions options) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return QVariant();
    const bool asDialog =
        options.alwaysCentred || widthClassFor(window->width()) == WidthClass::wide;
    auto* overlay = new SheetOverlay(window, asDialog, builder, options);
    auto waiting = qCoro(overlay, &SheetOverlay::finished);
    const QVariant result = co_await std::move(waiting);
    co_return result;
}

}  // namespace md

#include "adaptive_sheet.moc"
