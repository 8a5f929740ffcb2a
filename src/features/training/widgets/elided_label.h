// A one-line label that cuts its text with an ellipsis to the width it gets.
#pragma once
#include <QLabel>

#include "core/display_text.h"
#include "shared/widgets/outside_text.h"

namespace md {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString text, QWidget* parent = nullptr)
        : QLabel(parent), full_(displayText(text)) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(plainToolTip(full_));
        setText(full_);
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

}  // namespace md
