// The settings view of the shell ("/settings"): the "Account" card with the
// sign-in status and the account actions. Reads the current user afresh at
// every rebuild.
#pragma once
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "core/async.h"

namespace md {

class AccountHeader;
class DisplayNameDialog;

class SettingsScreen : public QWidget {
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
    QString statusText() const { return status_->text(); }
    AccountHeader* accountHeader() const { return header_; }
    // "Sign In" for a guest; "Edit Display Name" and "Sign out" otherwise.
    QList<QPushButton*> accountButtons() const { return buttons_; }
    QPushButton* button(const QString& label) const;
    // Reads the current user again and rebuilds the card.
    void rebuild();

    Task<> signIn();
    Task<> signOut();
    DisplayNameDialog* editName();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* card_;
    AccountHeader* header_;
    QLabel* status_;
    QWidget* buttonBox_;
    QList<QPushButton*> buttons_;
};

}  // namespace md
