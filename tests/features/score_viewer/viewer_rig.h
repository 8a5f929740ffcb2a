// A score view, an open-score holder and the real playback notifier on the
// virtual clock, wired the way the app wires them, for the tests of the
// score screen and its controls. Exports go to a fake the test can gate.
#pragma once
#include <QCoreApplication>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_fixture.h"
#include "features/score_viewer/fake_web_view_controller_fixture.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/viewer_controls_deps.h"
#include "support/test_support.h"

namespace md::test {

// Playback drives this view as the app's link drives the real one.
class ForwardingSink final : public PlaybackViewSink {
public:
    explicit ForwardingSink(ScoreViewerNotifier& viewer) : viewer_(viewer) {}
    PlaybackViewMode viewMode() const override {
        switch (viewer_.state().viewMode) {
            case ViewMode::score:
                return PlaybackViewMode::score;
            case ViewMode::roll:
                return PlaybackViewMode::roll;
            case ViewMode::combined:
                break;
        }
        return PlaybackViewMode::combined;
    }
    QString scoreTitle() const override { return viewer_.state().scoreTitle; }
    void setCursor(int m, int s) override { fireAndForget(viewer_.setCursor(m, s), "Test"); }
    void highlightKey(int midi, bool on) override {
        fireAndForget(viewer_.highlightKey(midi, on), "Test");
    }
    void resetViewSilent() override { viewer_.resetViewSilent(); }
    void setTranspose(int n) override { fireAndForget(viewer_.setTranspose(n), "Test"); }

private:
    ScoreViewerNotifier& viewer_;
};

struct ExportCall {
    QVariantMap data;
    ExportFormat format;
    std::optional<int> bpm;
    std::optional<Instrument> instrument;
};

// An exporter that records each call and, while gated, waits for release().
struct FakeExporter {
    struct Shared {
        std::vector<ExportCall> calls;
        bool gated = false;
        bool released = false;
        enum class Outcome { ok, exportError, otherError } outcome = Outcome::ok;
        QString message = QStringLiteral("Could not write the file.");
    };
    std::shared_ptr<Shared> s = std::make_shared<Shared>();
    ScoreExporter exporter() {
        auto shared = s;
        return [shared](QVariantMap data, ExportFormat f, std::optional<int> bpm,
                        std::optional<Instrument> i) -> Task<> {
            shared->calls.push_back({data, f, bpm, i});
            while (shared->gated && !shared->released) co_await delay(5);
            if (shared->outcome == Shared::Outcome::exportError)
                throw ExportException(shared->message);
            if (shared->outcome == Shared::Outcome::otherError)
                throw StateError(QStringLiteral("disk on fire"));
        };
    }
    void release() { s->released = true; }
};

// One note per measure, a second each, at 120 BPM.
inline std::vector<Row> measureRows(int measures) {
    std::vector<Row> rows;
    for (int m = 0; m < measures; ++m) rows.push_back({double(m), 0.5, 60 + (m % 12), m, 0});
    return rows;
}

struct ViewerRig {
    explicit ViewerRig(int measures = 12) : ViewerRig(measureRows(measures)) {}
    explicit ViewerRig(std::vector<Row> rows) : rig(std::move(rows)) { rig.n().setViewSink(&sink); }
    // The view outlives playback, which may still talk to it as it goes.
    ScoreViewerNotifier viewer{ZoomPreference{}};
    ForwardingSink sink{viewer};
    OmrNotifier scores;
    Rig rig;
    FakeExporter exports;
    int videoSheets = 0;

    PlaybackNotifier& playback() { return rig.n(); }
    ViewerControlsDeps deps() {
        ViewerControlsDeps d;
        d.playback = &rig.n();
        d.viewer = &viewer;
        d.scores = &scores;
        d.exporter = exports.exporter();
        d.makeVideoExportSheet = [this](QWidget* parent, SheetClose) {
            ++videoSheets;
            auto* w = new QWidget(parent);
            w->setObjectName(QStringLiteral("fake-video-sheet"));
            return w;
        };
        return d;
    }
    void openScore(const QString& xml = QStringLiteral("<score-partwise/>"),
                   const QString& id = QStringLiteral("rec-1")) {
        OmrResult r;
        r.musicXml = xml;
        r.id = id;
        scores.setResult(r);
    }
};

inline void settle(int turns = 3) {
    for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

}  // namespace md::test
