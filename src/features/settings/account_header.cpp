/*
 * Draws the header row of the account card and loads the photo shown in it. setPhotoUrl sets
 * avatar_ to icon or loading and starts loadInto, whose callback later sets photo or failed;
 * paintEvent only reads that state. A running load is not cancelled, so its result is matched by
 * address against url_ before it is used.
 */
#include "features/settings/account_header.h"

#include <QPainter>
#include <QPointer>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/settings/settings_logic.h"
#include "shared/widgets/icons.h"
#include "shared/widgets/round_photo.h"

namespace md {
namespace {
// The callback holds a plain this, so it runs only if the header outlived the load. The arguments
// are taken by value to stay valid across the await.
Task<> loadInto(QPointer<AccountHeader> header, QString url,
                std::function<void(QString, QImage)> apply) {
    QImage image = co_await settingsHooks().loadPhoto(url);
    if (header) apply(std::move(url), std::move(image));
}
}  // namespace

AccountHeader::AccountHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AccountHeader"));
    setFixedHeight(30);
}

void AccountHeader::setPhotoUrl(const QString& url) {
    // Repeated calls with the same address do not fetch again while it is loading or shown; after
    // a failure the same call is a retry.
    if (url == url_ && avatar_ != Avatar::failed) return;
    url_ = url;
    photo_ = {};
    if (url.isEmpty() || !settingsHooks().loadPhoto) {
        avatar_ = Avatar::icon;
        update();
        return;
    }
    // Set before the load starts, so that a load which finishes at once is not overwritten with
    // loading.
    avatar_ = Avatar::loading;
    fireAndForget(loadInto(this, url,
                           [this](QString loaded, QImage image) {
                               if (loaded != url_) return;  // another account meanwhile
                               photo_ = std::move(image);
                               avatar_ = photo_.isNull() ? Avatar::failed : Avatar::photo;
                               update();
                           }),
                  "Settings");
    update();
}

void AccountHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 4, 22, 22);
    const QColor ink = QColor::fromRgba(AppColors::ink);
    switch (avatar_) {
        case Avatar::icon:
            paintIcon(p, Icon::account, circle, ink);
            break;
        case Avatar::failed:
            paintIcon(p, Icon::account, circle.adjusted(1, 1, -1, -1), ink);
            break;
        case Avatar::loading:
            p.setPen(QPen(QColor::fromRgba(AppColors::sand), 1));
            p.setBrush(QColor::fromRgba(AppColors::cream));
            // Inset by half the pen's width, which keeps the 1 px border inside the 22 px circle.
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case Avatar::photo:
            paintRoundPhoto(p, circle, photo_, QColor::fromRgba(AppColors::sand), 1);
            break;
    }
    p.setPen(ink);
    p.setFont(AppFonts::font(AppFonts::display, 18, QFont::Bold));
    p.drawText(QRectF(32, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Account"));
}

}  // namespace md
