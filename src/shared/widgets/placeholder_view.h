// What a route shows while its screen is not built yet: the view's name and
// a line about what will be there.
#pragma once
#include <QWidget>

namespace md {

class PlaceholderView : public QWidget {
public:
    PlaceholderView(const QString& title, const QString& description, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString description() const { return description_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_, description_;
};

}  // namespace md
