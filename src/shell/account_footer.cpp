/*
 * Draws the signed-in user's avatar and, when expanded, the name beside it. The constructor and
 * the user source's changed signal both lead to refresh, which rereads the account and, when the
 * photo address is new, starts a load in the background. The gradient disc stands in until that
 * load delivers an image.
 */
#include "shell/account_footer.h"

#include <QPainter>
#include <QPointer>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/widgets/round_photo.h"
#include "shared/widgets/outside_text.h"
#include "shell/shell_hooks.h"
#include "shell/shell_logic.h"

namespace md {
namespace {
// The arguments are taken by value because they must live in the coroutine across the wait. The
// callback holds a bare pointer to the footer, so it may run only after the check that the footer
// still exists.
Task<> loadPhoto(QPointer<AccountFooter> footer, std::shared_ptr<AccountPhotoSource> photos,
                 QString url, std::function<void(QString, QImage)> apply) {
    QImage image = co_await photos->load(url);
    if (footer) apply(std::move(url), std::move(image));
}
}  // namespace

void paintGradientAvatar(QPainter& p, const QRectF& box) {
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor::fromRgba(AppColors::lilac));
    g.setColorAt(1, QColor::fromRgba(AppColors::teal));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(box);
}

AccountFooter::AccountFooter(bool expanded, QWidget* parent)
    : Tappable(parent), expanded_(expanded) {
    setObjectName(QStringLiteral("AccountFooter"));
    setFixedHeight(52);
    if (const auto& users = shellHooks().currentUser)
        connect(users.get(), &CurrentUserSource::changed, this, &AccountFooter::refresh);
    refresh();
}

void AccountFooter::refresh() {
    const auto& users = shellHooks().currentUser;
    const std::optional<ShellAccount> user = users ? users->currentUser() : std::nullopt;
    name_ = accountFooterName(user);
    setToolTip(plainToolTip(name_));
    // A guest shows the disc whatever photo the session carries.
    const QString url = user && !user->isAnonymous ? user->photoUrl : QString();
    // An unchanged address keeps the photo, so a repeated signal neither reloads nor blanks it. A
    // new one clears the old photo at once and is stored before the load starts, because the
    // callback compares its result with it.
    if (url != photoUrl_) {
        photoUrl_ = url;
        photo_ = {};
        const auto& photos = shellHooks().accountPhotos;
        if (!url.isEmpty() && photos)
            fireAndForget(loadPhoto(this, photos, url,
                                    [this](QString loaded, QImage image) {
                                        if (loaded != photoUrl_) return;  // signed out meanwhile
                                        photo_ = std::move(image);
                                        update();
                                    }),
                          "Auth");
    }
    update();
}

QSize AccountFooter::sizeHint() const {
    return QSize(expanded_ ? 220 : 52, 52);
}

void AccountFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = (height() - 32) / 2.0;
    const QRectF avatar(expanded_ ? 10 : (width() - 32) / 2.0, y, 32, 32);
    if (photo_.isNull()) {
        paintGradientAvatar(p, avatar);
    } else {
        paintRoundPhoto(p, avatar, photo_, Qt::white, 1.5);
    }
    if (!expanded_) return;
    p.setPen(QColor(255, 255, 255, 220));
    p.setFont(AppFonts::font(AppFonts::body, 14, QFont::DemiBold));
    // The text starts 12 px after the avatar and stops 8 px before the edge: at a width of 220 it
    // runs from 54 to 212.
    const QRectF text(avatar.right() + 12, 0, width() - avatar.right() - 20, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(name_, Qt::ElideRight, static_cast<int>(text.width())));
}

}  // namespace md
