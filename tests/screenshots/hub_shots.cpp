// Pictures of the practice hub: wide with the sidebar and a callout, narrow
// with the stat cards, loading, the locked-song dialog and the retry view.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "core/theme/app_fonts.h"
#include "features/training/hub_fixture.h"
#include "features/training/widgets/desktop_sidebar.h"
#include "features/training/widgets/locked_encouragement_dialog.h"
#include "shots.h"

namespace md {
namespace {

// The hub fixture with fixed statistics and a helper that can add an open dialog to the picture.
class HubScreenshots : public test::HubTest {
protected:
    void SetUp() override {
        AppFonts::load();
        HubTest::SetUp();
        stats.streak = {6, 1, std::nullopt};
        stats.chunksToday = 5;
        stats.totalXp = 340;
    }
    // Grabbing the window does not include a dialog that is a window of its own. It is therefore
    // painted on top, after a dark layer that stands in for the dimmed background.
    void save(const QString& name, QWidget* dialog = nullptr) {
        test::waitUntil([] { return false; }, 500);
        QPixmap shot = window.grab();
        if (dialog) {
            QPainter p(&shot);
            p.fillRect(shot.rect(), QColor(0, 0, 0, 110));
            // Converts the dialog's corner to window coordinates: a dialog at (300, 200) over a
            // window at (100, 50) is drawn at (200, 150).
            const QPoint at = window.mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0)));
            p.drawPixmap(at, dialog->grab());
        }
        ASSERT_TRUE(shot.save(shots::path(name + QStringLiteral(".png"))));
    }
    // Serves five songs and then two, and marks the first two as opened. Called before show(), so
    // the hub starts with this state.
    void serveTwoSections() {
        serveCourse({{"clair", "gymno", "canon", "fur", "moon"}, {"river", "nocturne"}});
        test::run(hive().setPref("catalog_opened:clair", true));
        test::run(hive().setPref("catalog_opened:gymno", true));
    }
};

TEST_F(HubScreenshots, WideWithSidebarAndCallout) {
    serveTwoSections();
    show(1280, 860);
    // The sidebar's board loads separately from the path, so the picture waits for it.
    test::waitUntil([this] { return hub->sidebar() && !hub->sidebar()->isBoardPending(); });
    save(QStringLiteral("hub_wide"));
}

TEST_F(HubScreenshots, NarrowWithStatCards) {
    serveTwoSections();
    show(420, 860);
    save(QStringLiteral("hub_narrow"));
}

TEST_F(HubScreenshots, LoadingFirstPage) {
    // The reply never arrives, which keeps the hub in its loading state for the picture.
    backend.api.on("GET", kSections, test::FakeReply::hanging());
    show(1000, 860, false);
    save(QStringLiteral("hub_loading"));
}

TEST_F(HubScreenshots, LockedDialog) {
    serveTwoSections();
    show(1000, 860);
    ASSERT_TRUE(node("fur"));
    // "fur" is the fourth song and only the first two were opened, so the tap brings up the locked
    // dialog.
    node("fur")->tap();
    ASSERT_TRUE(hub->lockedDialog());
    save(QStringLiteral("hub_locked"), hub->lockedDialog());
}

TEST_F(HubScreenshots, RetryAfterAFailedFirstPage) {
    backend.api.on("GET", kSections, test::FakeReply::json(QJsonObject{}, 503));
    show(1000, 860);
    save(QStringLiteral("hub_retry"));
}

}  // namespace
}  // namespace md
