// The wide layout's dark column: brand, navigation, collections (expanded
// only), import button, now-playing footer and account footer.
#pragma once
#include <QWidget>

#include "routing/shell_view.h"
#include "shared/widgets/tappable.h"
#include "shell/shell_logic.h"

namespace md {

class NowPlayingFooter;
class AccountFooter;

class NavItemButton : public Tappable {
public:
    NavItemButton(ShellNavItem item, bool selected, bool expanded, QWidget* parent = nullptr);
    ShellNavItem item() const { return item_; }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ShellNavItem item_;
    bool selected_, expanded_;
};

class ShellSidebar : public QWidget {
public:
    ShellSidebar(ShellView view, bool expanded, QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    NavItemButton* navItem(ShellNavItem item) const;
    Tappable* importButton() const { return import_; }
    NowPlayingFooter* nowPlayingFooter() const { return footer_; }
    AccountFooter* accountFooter() const { return account_; }
    // Rebuilds the now-playing footer from the current score.
    void refreshNowPlaying();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ShellView view_;
    bool expanded_;
    QList<NavItemButton*> items_;
    Tappable* import_ = nullptr;
    NowPlayingFooter* footer_ = nullptr;
    QWidget* footerSlot_ = nullptr;
    AccountFooter* account_ = nullptr;
};

}  // namespace md
