// The catalogue's page buttons for current page C of T, laid out centred and
// wrapping onto more lines when they do not fit.
#pragma once
#include <QWidget>
#include <functional>

#include "features/discover/data/catalog_layout.h"

class QAbstractButton;

namespace md {

class PaginationBar : public QWidget {
    Q_OBJECT
public:
    PaginationBar(int current, int totalPages, PagerWidth width, std::function<void(int)> goToPage,
                  QWidget* parent = nullptr);
    const QList<PagerItem>& items() const { return items_; }
    // The labels in order ("« First", "‹", "1", "…", ...).
    QStringList labels() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int place(int width, bool apply) const;

    QList<PagerItem> items_;
    QList<QWidget*> buttons_;
    int spacing_;
    int buttonHeight_;
};

}  // namespace md
