// Shows one view at a time; a new view cross-fades in over the old one.
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace md {

class ViewSwitcher : public QWidget {
public:
    static constexpr int kFadeMs = 300;
    explicit ViewSwitcher(QWidget* parent = nullptr);
    // Takes the view; the old one is deleted once it has faded.
    void switchTo(QWidget* next, bool fade = true);
    QWidget* current() const { return current_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<QWidget> current_;
    QWidget* veil_ = nullptr;  // the old view's picture while it fades
};

}  // namespace md
