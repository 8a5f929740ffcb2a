#include "shared/widgets/keyboard_navigation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <algorithm>

#include "core/theme/app_colors.h"
#include "shared/widgets/tappable.h"

namespace md {

namespace {

constexpr char kFocusScope[] = "mdFocusScope";

// A dialog drawn inside its window (a barrier) is a scope as a window is.
bool isScope(const QWidget* w) {
    return w->isWindow() || w->property(kFocusScope).toBool() || w->inherits("QDialog");
}

QWidget* scopeOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (isScope(p)) return p;
    return nullptr;
}

// A whole page: a screen of a stack, what a scroll area scrolls, a view drawn
// by another engine (a web page). It takes keys of its own (space plays),
// but it is no control to walk to or to ring.
bool isPage(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (qobject_cast<const QStackedWidget*>(parent)) return true;
    if (w->inherits("QQuickWidget") || w->inherits("QWebEngineView")) return true;
    if (qobject_cast<const QScrollArea*>(w)) return true;
    const auto* area = parent ? qobject_cast<const QScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

bool takesTab(const QWidget* w) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || w->focusProxy()) return false;
    // A scroll area is a frame round controls, not a control.
    if (isPage(w)) return false;
    if (const auto* tappable = dynamic_cast<const Tappable*>(w)) return bool(tappable->onTap);
    return true;
}

// Siblings in reading order: lines from the top, each from the left. A
// widget joins a line when its middle lies within the line's first widget.
void sortInReadingOrder(QList<QWidget*>& widgets) {
    std::stable_sort(widgets.begin(), widgets.end(), [](QWidget* a, QWidget* b) {
        return a->geometry().center().y() < b->geometry().center().y();
    });
    for (qsizetype start = 0; start < widgets.size();) {
        const QRect first = widgets[start]->geometry();
        qsizetype end = start + 1;
        while (end < widgets.size() && widgets[end]->geometry().center().y() <= first.bottom())
            ++end;
        std::stable_sort(
            widgets.begin() + start, widgets.begin() + end,
            [](QWidget* a, QWidget* b) { return a->geometry().left() < b->geometry().left(); });
        start = end;
    }
}

void collect(QWidget* parent, QList<QWidget*>& out) {
    QList<QWidget*> children;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->isVisible() && !isScope(w)) children.append(w);
    }
    sortInReadingOrder(children);
    for (QWidget* w : children) {
        if (takesTab(w)) out.append(w);
        collect(w, out);
    }
}

// Inside the control's own edge, so no parent clips it, in the accent with
// a dark line within: it shows on the dark screens and on the light ones.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* target) : QWidget(target) {
        setObjectName(QStringLiteral("FocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        setGeometry(target->rect());
        raise();
        show();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (e->type() == QEvent::ChildAdded)
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const double radius = std::min(12.0, outer.height() / 2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(AppColors::gold), 3));
        p.drawRoundedRect(outer, radius, radius);
        p.setPen(QPen(QColor::fromRgba(AppColors::navy), 1));
        p.drawRoundedRect(outer.adjusted(2, 2, -2, -2), std::max(0.0, radius - 2),
                          std::max(0.0, radius - 2));
    }
};

class KeyboardNavigation : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
                return keyPress(o, static_cast<QKeyEvent*>(e));
            case QEvent::FocusIn:
                if (o->isWidgetType())
                    focusIn(static_cast<QWidget*>(o), static_cast<QFocusEvent*>(e));
                break;
            case QEvent::FocusOut:
                if (ring_ && o == ring_->parentWidget()) delete ring_.data();
                break;
            default:
                break;
        }
        return false;
    }

private:
    bool keyPress(QObject* o, QKeyEvent* key) {
        auto* w = qobject_cast<QWidget*>(o);
        // Once, where it lands: the focused control, or the window itself
        // while nothing in it has the focus (a screen just shown), whose first
        // Tab must still go by reading order rather than by creation.
        QWidget* focus = QApplication::focusWidget();
        if (!w || (focus ? w != focus : !w->isWindow())) return false;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool tab = key->key() == Qt::Key_Tab && mods == Qt::NoModifier;
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
        if ((tab || backtab) && !w->inherits("QMenu") && !w->inherits("QTextEdit") &&
            !w->inherits("QPlainTextEdit")) {
            moveFocusInReadingOrder(focus ? scopeOf(w) : w, tab);
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && mods == Qt::NoModifier)
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isEnabled()) {
                button->click();
                return true;
            }
        return false;
    }
    void focusIn(QWidget* w, QFocusEvent* focus) {
        if (ring_ && ring_->parentWidget() != w) delete ring_.data();
        const bool byKeyboard =
            focus->reason() == Qt::TabFocusReason || focus->reason() == Qt::BacktabFocusReason;
        if (!byKeyboard || w->isWindow() || w->inherits("QMenu") || isPage(w) || ring_) return;
        ring_ = new FocusRing(w);
    }

    QPointer<FocusRing> ring_;
};

}  // namespace

QList<QWidget*> readingOrder(QWidget* scope) {
    QList<QWidget*> out;
    if (scope) collect(scope, out);
    return out;
}

void moveFocusInReadingOrder(QWidget* scope, bool forward) {
    const QList<QWidget*> chain = readingOrder(scope);
    if (chain.isEmpty()) return;
    qsizetype at = chain.indexOf(QApplication::focusWidget());
    at = at < 0 ? (forward ? 0 : chain.size() - 1)
                : (at + (forward ? 1 : chain.size() - 1)) % chain.size();
    QWidget* next = chain[at];
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* p = next->parentWidget(); p && p != scope; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(next, 24, 24);
}

void markFocusScope(QWidget* w) {
    if (w) w->setProperty(kFocusScope, true);
}

void installKeyboardNavigation() {
    static QPointer<KeyboardNavigation> installed;
    if (installed || !qApp) return;
    installed = new KeyboardNavigation(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace md
