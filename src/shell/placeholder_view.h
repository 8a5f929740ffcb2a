// What a route shows while its screen is not built yet: the view's name, a
// line about what will be there, and a way out, so no page is a dead end.
#pragma once
#include <QWidget>
#include <functional>

class QPushButton;

namespace md {

class PlaceholderView : public QWidget {
public:
    // The way out: back to the route below, or to the library when there is
    // none (a page that replaced the one before it).
    static void leave();

    PlaceholderView(const QString& title, const QString& description, QWidget* parent = nullptr);
    // The button under the card; the default is "Back" running leave().
    void setAction(const QString& label, std::function<void()> action);

    QString title() const { return title_; }
    QString description() const { return description_; }
    QPushButton* actionButton() const { return action_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF cardRect() const;

    QString title_, description_;
    QPushButton* action_ = nullptr;
    std::function<void()> onAction_;
};

}  // namespace md
