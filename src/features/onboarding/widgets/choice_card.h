// A tappable card of the first-run flow: an optional icon tile, a title with
// an optional subtitle, and a text or a mark at its right. Its selected look
// (strong border, tinted fill) eases in within 200 ms.
#pragma once
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace md::onboarding {

class ChoiceCard final : public QWidget {
    Q_OBJECT
public:
    enum class Style { accent, ink };  // selected border colour
    enum class Trailing { text, check, toggle, chevron };

    explicit ChoiceCard(QWidget* parent = nullptr);
    void setContent(QString icon, QString title, QString subtitle, QString trailingText);
    void setStyle(Style style, Trailing trailing) {
        style_ = style;
        trailing_ = trailing;
    }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    void setScale(double s);
    void setShadowWhenSelected(bool on) { shadow_ = on; }
    const QString& title() const { return title_; }
    void tap() {
        if (onTap_) onTap_();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString icon_, title_, subtitle_, trailingText_;
    Style style_ = Style::accent;
    Trailing trailing_ = Trailing::text;
    bool selected_ = false;
    bool shadow_ = false;
    double look_ = 0;  // 0 unselected .. 1 selected
    double scale_ = 1;
    QVariantAnimation anim_;
    std::function<void()> onTap_;
};

}  // namespace md::onboarding
