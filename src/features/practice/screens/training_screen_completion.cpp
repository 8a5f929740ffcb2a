// The training screen's completion: the view shown when the session is done,
// and its continue, which in the academy loads the next lesson in place.
#include "features/practice/screens/training_screen.h"

#include <QPointer>
#include <QUrl>

#include "core/errors.h"
#include "core/log.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/practice/data/training_store.h"
#include "features/practice/screens/training_screen_detail.h"
#include "features/practice/widgets/complete_view.h"
#include "shared/widgets/snack_bar.h"

namespace md {

using training_screen_detail::kAcademyPrefix;
using training_screen_detail::kComponent;

// Flattens the sections into one list, so the last lesson of a section leads to the first of the
// next: with sections [a, b] and [c], finishing b loads c. When the screen is not in the academy,
// the curriculum has no value, the id is not found or the lesson is the last one, control falls
// through to closing the screen.
Task<> TrainingScreen::_handleAcademyContinue() {
    const QPointer<TrainingScreen> self(this);
    if (isAcademy() && deps_.curriculum) {
        if (const auto curriculum = deps_.curriculum->currentValue()) {
            std::vector<AcademyNode> nodes;
            for (const auto& section : curriculum->sections)
                for (const auto& node : section.nodes) nodes.push_back(node);
            const QString id = lessonId();
            // Stopping at i + 1 keeps nodes[i + 1] in range and copes with an empty list, where
            // size() - 1 would wrap around.
            for (size_t i = 0; i + 1 < nodes.size(); ++i) {
                if (nodes[i].id != id) continue;
                auto loading = _loadNextLesson(nodes[i + 1]);
                co_await std::move(loading);
                co_return;
            }
        }
    }
    if (self) closeScreen();
}

Task<> TrainingScreen::_loadNextLesson(AcademyNode node) {
    const QPointer<TrainingScreen> self(this);
    loading_ = true;
    error_.reset();
    showSetup_ = true;
    refresh();
    // The path goes into a query value, so its slashes are encoded too: "a/b c.xml" becomes
    // "a%2Fb%20c.xml".
    const QString url = (deps_.apiBaseUrl ? deps_.apiBaseUrl() : QString()) +
                        QStringLiteral("/api/v1/scores/download?path=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(node.gcsPath));
    log::writeRaw(QStringLiteral("[Academy] Fetching next MusicXML from: ") + url);
    const QString key = kAcademyPrefix + node.id;
    // These copies live in the coroutine's frame. The download can finish and be cached even if
    // the screen is destroyed meanwhile, because no member is touched until self is checked.
    auto fetch = deps_.fetchMusicXml;
    auto cache = deps_.cacheCatalogScore;
    try {
        // Thrown inside the try, so a missing loader ends in the same error view as a failed
        // download.
        if (!fetch) throw StateError(QStringLiteral("no score loader"));
        auto download = fetch(url);
        const QString xml = co_await std::move(download);
        if (cache) {
            auto caching = cache(key, xml);
            co_await std::move(caching);
        }
        if (!self) co_return;
        OmrResult result;
        result.musicXml = xml;
        result.provider = OmrProvider::cache;
        result.processingMs = 0;
        result.id = key;
        // Must come before _init(), which reads the piece from this notifier and knows a lesson by
        // the prefix in its id.
        if (deps_.scores) deps_.scores->setResult(result);
        auto preparing = _init();
        co_await std::move(preparing);
    } catch (const std::exception& e) {
        // Qualified because the screen's own errorText() hides the free function here.
        const QString text = md::errorText(e);
        log::writeRaw(QStringLiteral("[Academy] Failed to load next lesson: ") + text);
        if (self) {
            self->loading_ = false;
            self->error_ = QStringLiteral("Failed to load next lesson: ") + text;
            self->refresh();
        }
    }
}

void TrainingScreen::showComplete() {
    // A view already up is kept, along with the figures it was built from.
    if (complete_) return;
    const QPointer<TrainingScreen> self(this);
    CompleteViewDeps d;
    d.leaderboard = deps_.leaderboard;
    d.copyText = deps_.copyText;
    d.snack = [](QWidget* over, const QString& message) {
        SnackBar::show(over, message, SnackKind::success, 3000);
    };
    // Without a store there is no running total, so the XP of this session stands in.
    d.totalXp = deps_.store ? deps_.store->totalXp() : controller_->state().sessionXp;
    d.playerName = deps_.playerName ? deps_.playerName() : QStringLiteral("You");
    d.riseDelayMs = deps_.riseDelayMs;
    const bool academy = isAcademy();
    complete_ = new CompleteView(
        controller_->state(), academy,
        [self] {
            if (self) self->controller_->restart();
        },
        [self, academy] {
            if (!self) return;
            if (academy) {
                fireAndForget(self->_handleAcademyContinue(), kComponent);
            } else {
                self->closeScreen();
            }
        },
        std::move(d), this);
    // No layout manages this view, so it is sized by hand to cover the screen. A child added to a
    // visible parent also stays hidden until show().
    complete_->setGeometry(rect());
    complete_->show();
}

}  // namespace md
