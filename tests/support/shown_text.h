// What a label or tooltip really shows: markup is read the way Qt reads it
// (rich text whenever the text looks like markup), so a test can tell a
// title shown as it is from one rendered as HTML.
#pragma once
#include <QLabel>
#include <QTextDocument>

namespace md::test {

inline QString shownText(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}
inline QString shownText(const QLabel* label) {
    return shownText(label->text(), label->textFormat());
}
// Tooltips take no format: they are read as markup when they look like it.
inline QString shownToolTip(const QWidget* widget) {
    return shownText(widget->toolTip());
}

}  // namespace md::test
