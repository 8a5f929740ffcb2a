// The academy screen's operations that leave the path: starting a lesson,
// the answer to a tap on a locked node, the test-out offer, the lock sound
// and the commitment offer made when the screen opens.
#include <QPointer>

#include "core/errors.h"
#include "core/log.h"
#include "features/academy/data/academy_path_rules.h"
#include "features/academy/screens/academy_screen.h"
#include "features/academy/widgets/commitment_setup_dialog.h"
#include "features/academy/widgets/modal_overlay.h"
#include "features/academy/widgets/test_out_dialog.h"
#include "features/playback/lock_sound.h"
#include "shared/widgets/snack_bar.h"

namespace md {

namespace {
const QString kComponent = QStringLiteral("Academy");
// Written only after the commitment dialog reports true, so a learner who closes it without
// committing can be offered it again.
const QString kSeenCommitment = QStringLiteral("seen_commitment_setup");
}  // namespace

// Downloads the lesson, stores it, makes it the current score and only then pushes training, so
// the score is in place when that screen opens. The node is taken by value because the coroutine
// still needs it after its caller has returned.
Task<> AcademyScreen::startLesson(AcademyNode node) {
    setLessonLoading(true);
    // Turns null when the screen is destroyed, so it has to be tested after each await before the
    // screen is touched.
    QPointer<AcademyScreen> self(this);
    // Copies: the screen may be gone when the download returns.
    const auto fetch = deps_.fetchMusicXml;
    const auto cache = deps_.cacheScore;
    const auto setCurrentScore = deps_.setCurrentScore;
    const auto pushTraining = deps_.pushTraining;
    try {
        const QString url = academy::lessonDownloadUrl(deps_.baseUrl(), node.gcsPath);
        log::write(kComponent, QStringLiteral("Fetching MusicXML from: ") + url);
        auto download = fetch(url);
        const QString musicXml = co_await std::move(download);
        // One id serves as both the cache key and the id of the result, so the two refer to the
        // same piece.
        const QString pieceId = academy::lessonPieceId(node.id);
        auto store = cache(pieceId, musicXml);
        co_await std::move(store);
        // By now the score is cached, but a learner who has moved on keeps their current score and
        // is not pulled into training.
        if (!self || !self->stillShown()) co_return;
        OmrResult result;
        result.musicXml = musicXml;
        result.provider = OmrProvider::cache;
        result.processingMs = 0;
        result.id = pieceId;
        setCurrentScore(result);
        // Cleared before training is pushed, so the loading layer does not wait on this screen
        // when the learner comes back.
        self->setLessonLoading(false);
        pushTraining();
    } catch (const std::exception& e) {
        // A failed store lands here as well as a failed download, and either one keeps the lesson
        // from starting. The log line needs no screen, so it is written even when the screen is
        // gone.
        log::write(kComponent, QStringLiteral("Failed to load lesson score: ") + errorText(e));
        if (self && self->stillShown()) {
            self->setLessonLoading(false);
            SnackBar::show(
                self, QStringLiteral("Could not download lesson. Check your internet connection."),
                SnackKind::failure, 4000);
        }
    }
}

void AcademyScreen::lockedNodeAction(const AcademyNode& node) {
    haptic(Haptics::Impact::medium);
    // Runs on its own, so the dialog or message below does not wait for the sound.
    fireAndForget(playLockSound(), "Academy");
    const int section = academy::sectionOfNodeId(node.id);
    const auto curriculum = deps_.curriculum->currentValue();
    if (!curriculum) return;
    // With section 2 reached, a locked node in section 4 offers the test-out of section 3, the one
    // before it. A locked node in section 2 itself gets the hint instead, since 2 > 2 is false.
    if (section > academy::reachedSection(*curriculum, deps_.progress->state())) {
        promptTestOut(section - 1);
        return;
    }
    SnackBar::show(this, QStringLiteral("Complete the previous lessons in this section to unlock."),
                   SnackKind::info, 2000);
}

// Returns null when there is no curriculum or the section has no test-out node, so callers must
// not count on a dialog.
ModalOverlay* AcademyScreen::promptTestOut(int section) {
    const auto curriculum = deps_.curriculum->currentValue();
    if (!curriculum) return nullptr;
    const auto node = academy::testOutNode(section, *curriculum);
    if (!node) return nullptr;
    QPointer<AcademyScreen> self(this);
    TestOutDialogActions actions;
    actions.onCancel = [self] {
        if (!self) return;
        self->haptic(Haptics::Impact::light);
        self->tick(false);
    };
    actions.onTestOut = [self] {
        if (!self) return;
        self->haptic(Haptics::Impact::medium);
        self->tick(true);
    };
    const AcademyNode lesson = *node;
    // The test-out goes through the same startLesson as an ordinary node, with its own copy of the
    // lesson because the local one ends with this method.
    actions.afterTestOut = [self, lesson] {
        if (self) fireAndForget(self->startLesson(lesson), "Academy");
    };
    return showTestOutDialog(this, section, lesson, std::move(actions));
}

Task<> AcademyScreen::playLockSound() {
    QPointer<AcademyScreen> self(this);
    // The md:: is needed: inside the class the plain name finds this method, which takes no
    // arguments.
    auto play = md::playLockSound(
        audioPlayer_, lockSoundFile(deps_.assetFile),
        [](const QString& error) {
            log::write(kComponent, QStringLiteral("Lock sound play error: ") + error);
        },
        [self] { return !self.isNull(); });
    co_await std::move(play);
}

Task<> AcademyScreen::checkCommitment() {
    // A missing isAccount counts as no account, so nothing is offered.
    if (!deps_.isAccount || !deps_.isAccount()) co_return;
    const QVariant seen = deps_.readPref ? deps_.readPref(kSeenCommitment) : QVariant();
    // Only a stored boolean true counts as seen. An absent value or one of another type lets the
    // dialog open.
    if (seen.typeId() == QMetaType::Bool && seen.toBool()) co_return;
    QPointer<AcademyScreen> self(this);
    // Copied before the await, because deps_ goes away with the screen.
    const auto writePref = deps_.writePref;
    auto dialog = CommitmentSetupDialog::show(this, deps_.commitmentClient());
    const bool locked = co_await std::move(dialog);
    if (!locked) co_return;
    // Stored even if the screen closed in the meantime; only the message below needs it.
    auto write = writePref(kSeenCommitment, QVariant(true));
    co_await std::move(write);
    if (self && self->stillShown())
        SnackBar::show(self,
                       QStringLiteral("🔥 Commitment locked! Go practice to protect your stake."),
                       SnackKind::success, 4000);
}

}  // namespace md
