// The "Account" card's header: the account's photo (22 px, round, a 1 px
// sand border) or the account icon, then the title "Account".
#pragma once
#include <QImage>
#include <QWidget>

namespace md {

class AccountHeader : public QWidget {
public:
    enum class Avatar { icon, loading, photo, failed };

    explicit AccountHeader(QWidget* parent = nullptr);
    // Loads the photo of that address (empty: the icon).
    void setPhotoUrl(const QString& url);
    Avatar avatar() const { return avatar_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString url_;
    QImage photo_;
    Avatar avatar_ = Avatar::icon;
};

}  // namespace md
