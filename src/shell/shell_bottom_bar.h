// The narrow layout's dark bar (60 high, a circular notch in its middle)
// with "Library" and "Academy", and the round import button docked in the
// notch.
#pragma once
#include "routing/shell_view.h"
#include "shared/widgets/tappable.h"

namespace md {

class BottomBarItem : public Tappable {
public:
    BottomBarItem(bool library, bool selected, QWidget* parent);
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool library_, selected_;
};

class RoundImportButton : public Tappable {
public:
    explicit RoundImportButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

class ShellBottomBar : public QWidget {
public:
    static constexpr int kBarHeight = 60;
    static constexpr int kButtonSize = 74;
    static constexpr int kNotchMargin = 10;
    // The widget is as tall as the bar plus the button's overhang.
    static int totalHeight() { return kBarHeight + kButtonSize / 2; }

    ShellBottomBar(ShellView view, QWidget* parent = nullptr);
    BottomBarItem* libraryItem() const { return library_; }
    BottomBarItem* academyItem() const { return academy_; }
    RoundImportButton* importButton() const { return import_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    BottomBarItem* library_;
    BottomBarItem* academy_;
    RoundImportButton* import_;
};

}  // namespace md
