// How the training screen gets its piece: the current score read through
// playback, its title and saved settings, and the session started on it.
#include "features/practice/screens/training_screen.h"

#include <QCoroSignal>
#include <QPointer>
#include <algorithm>

#include "core/errors.h"
#include "core/log.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "features/practice/data/training_store.h"
#include "features/practice/screens/training_screen_detail.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "shared/widgets/snack_bar.h"

namespace md {

using training_screen_detail::kAcademyPrefix;
using training_screen_detail::kComponent;

// Reads the current score through playback, waits until its events are there, then sets the
// piece's fields and either starts or leaves the setup to be shown. It also runs again for each
// next lesson, so whatever an earlier piece left behind is replaced.
Task<> TrainingScreen::_init() {
    const QPointer<TrainingScreen> self(this);
    if (!deps_.scores || !deps_.scores->state().hasResult()) {
        loading_ = false;
        error_ = QStringLiteral("No score loaded — open a piece first.");
        refresh();
        co_return;
    }
    // A copy, so the same score is used throughout, even if the notifier gets another result
    // during the waits.
    const OmrResult score = *deps_.scores->state().result;
    PlaybackNotifier* playback = deps_.playback;
    // Also drops a play press kept for a score still being read.
    if (playback) playback->pause();
    if (deps_.viewer) deps_.viewer->setViewMode(ViewMode::combined);
    // The same text is not loaded twice. With nothing loaded the optional is empty, which differs
    // from any text.
    if (playback && playback->musicXml() != std::optional<QString>(score.musicXml)) {
        auto loading = playback->loadScore(score.musicXml, score.id);
        co_await std::move(loading);
        if (!self) co_return;
    }
    // The text may be the one playback is still reading: its events come
    // when the read ends.
    while (playback && playback->state().isReading) {
        // The signal tells of any change, not just the end of reading, so the loop checks
        // isReading again each time.
        auto read = qCoro(playback, &NotifierBase::changed);
        co_await std::move(read);
        if (!self) co_return;
    }
    std::vector<NoteEvent> events = playback ? playback->noteEvents() : std::vector<NoteEvent>{};
    const std::optional<QString> id = score.id;
    QString title = QStringLiteral("Practice");
    std::optional<AcademyNode> node;
    if (id && id->startsWith(kAcademyPrefix)) {
        // What follows the prefix is the lesson's id: "academy:x7" looks up "x7". An unknown
        // lesson keeps the title "Practice".
        node = lessonNode(id->mid(kAcademyPrefix.size()));
        if (node) title = node->title;
    } else if (id && deps_.allScans) {
        try {
            for (const QVariantMap& record : deps_.allScans()) {
                if (record.value(QStringLiteral("id")).toString() != *id) continue;
                const QVariant t = record.value(QStringLiteral("title"));
                if (t.typeId() == QMetaType::QString && !t.toString().isEmpty())
                    title = t.toString();
                // The first record with this id ends the search, even if its title is empty or not
                // a string.
                break;
            }
        } catch (const std::exception& e) {
            // A failed lookup costs only the title; the session goes on as "Practice".
            log::write(QLatin1String(kComponent),
                       QStringLiteral("score title lookup failed: ") + md::errorText(e));
        }
    }
    if (!self) co_return;

    // The waits are over, so the fields below change together and no event can see half of the old
    // piece and half of the new.
    events_ = std::move(events);
    pieceId_ = id;
    title_ = title;
    if (!isAcademy()) {
        settings_ = id && deps_.store ? deps_.store->getSavedSettings(*id) : TrainingSettings{};
        // Without an id or a store there is no record of earlier practice, so the card is shown.
        showSetup_ = !id || !deps_.store || !deps_.store->hasPracticed(*id);
    } else {
        // Lessons use fixed settings instead of saved ones. Only the hand comes from the lesson,
        // and a value other than "left" or "right" means both.
        HandScope hand = HandScope::both;
        if (node && node->hand == QStringLiteral("left")) hand = HandScope::left;
        if (node && node->hand == QStringLiteral("right")) hand = HandScope::right;
        settings_ =
            TrainingSettings{TrainingMode::amateur, hand, 4, QStringLiteral("maestro"), false};
        showSetup_ = false;
    }
    loading_ = false;
    // Cleared first, then set again if no note sounds. none_of is also true for an empty list, so
    // a score without events gets the same error.
    error_.reset();
    // Rests alone give nothing to play.
    if (std::none_of(events_.begin(), events_.end(), [](const NoteEvent& e) { return !e.isRest; }))
        error_ = QStringLiteral("This score has no playable notes.");
    if (deps_.viewer && deps_.viewer->state().isReady)
        fireAndForget(deps_.viewer->loadScore(score.musicXml), kComponent);
    // A card of an earlier piece (the next academy lesson) is made anew.
    closeSetupCard();
    refresh();
    if (!showSetup_ && !error_ && !events_.empty()) _start();
}

void TrainingScreen::_start() {
    // The controller refuses when the chosen hand leaves nothing to play. showSetup_ goes back to
    // true before refresh(), so that another hand can be chosen.
    if (!controller_->start(events_, pieceId_, title_, settings_)) {
        showSetup_ = true;
        SnackBar::show(this, QStringLiteral("No notes for that hand selection — try Both hands."),
                       SnackKind::info, 4000);
    }
    refresh();
}

}  // namespace md
