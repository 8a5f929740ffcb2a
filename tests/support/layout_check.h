// What a picture of a widget would show wrongly: a visible child reaching
// outside the widget's box, or a one-line label or button narrower than its
// text (so the text is clipped or elided).
#pragma once
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace md::test {

inline QStringList layoutFaults(const QWidget* root) {
    QStringList faults;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(root)) continue;
        // Scrolled content runs past its viewport on purpose.
        bool scrolled = false;
        for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<const QAbstractScrollArea*>(p);
        if (scrolled) continue;
        const QString name =
            QStringLiteral("%1 \"%2\"")
                .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        const QRect at(w->mapTo(root, QPoint(0, 0)), w->size());
        if (!root->rect().contains(at))
            faults << QStringLiteral("%1 reaches outside: %2,%3 %4x%5")
                          .arg(name)
                          .arg(at.x())
                          .arg(at.y())
                          .arg(at.width())
                          .arg(at.height());
        QString text;
        if (auto* l = qobject_cast<const QLabel*>(w)) {
            if (!l->wordWrap() && !Qt::mightBeRichText(l->text())) text = l->text();
        } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
            text = b->text();
        }
        if (text.isEmpty() || text.contains(QLatin1Char('\n'))) continue;
        const int needed = w->fontMetrics().horizontalAdvance(text);
        if (needed > w->contentsRect().width())
            faults << QStringLiteral("%1 is %2 wide for \"%3\" (%4 needed)")
                          .arg(name)
                          .arg(w->contentsRect().width())
                          .arg(text)
                          .arg(needed);
    }
    return faults;
}

}  // namespace md::test
