/*
 * Holds back the start of the sound services while a score page is being drawn. The coroutine
 * creates a Wait object, connects several sources to its finish(), and sleeps on its relay timer.
 * Whichever source calls first sets the reason and starts the timer, which resumes the coroutine
 * to log the time waited.
 */
#include "app/sound_start_wait.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <memory>

#include "core/log.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md {
namespace {

// A page that failed counts as not drawing, so a failure releases the wait just as a finished page
// does.
bool pageDrawing(const ScoreViewerNotifier* page) {
    if (!page) return false;
    const ScoreViewerState& s = page->state();
    return s.isAttached() && !s.isWholeScoreDrawn && !s.hasPageFailed;
}

// Outlives whatever it watches: a waiter resumed from a signal of a deleted
// object would never run.
class Wait : public QObject {
public:
    QTimer relay;
    QString why;

    Wait() { relay.setSingleShot(true); }
    void finish(const QString& reason) {
        // The first reason wins: later calls must neither replace the logged text nor restart the
        // timer.
        if (!why.isEmpty()) return;
        why = reason;
        // A zero timeout fires from the event loop, so the coroutine resumes after the signal or
        // event handler that called finish() has returned, not inside it.
        relay.start(0);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress:
            case QEvent::TouchBegin:
                finish(QStringLiteral("the user pressed a key or a button"));
                break;
            default:
                break;
        }
        // The press is only observed; passing it on lets its target still receive it.
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

Task<> untilSoundIsDue(SoundStartWatch watch) {
    if (!pageDrawing(watch.scorePage)) co_return;
    auto wait = std::make_shared<Wait>();
    Wait* raw = wait.get();
    const ScoreViewerNotifier* page = watch.scorePage;
    QObject::connect(page, &NotifierBase::changed, raw, [raw, page] {
        if (!pageDrawing(page)) raw->finish(QStringLiteral("the score page is drawn"));
    });
    if (watch.midiInput)
        QObject::connect(watch.midiInput, &MidiInputService::events, raw,
                         [raw] { raw->finish(QStringLiteral("a MIDI keyboard played")); });
    // Ends the wait even if the page never reports that it is drawn. With raw as context, the
    // timer and the connections above are dropped once the Wait is gone.
    QTimer::singleShot(watch.boundMs, raw,
                       [raw] { raw->finish(QStringLiteral("the score page took long")); });
    QCoreApplication::instance()->installEventFilter(raw);
    QElapsedTimer waited;
    waited.start();
    // Nothing returns to the event loop between the connections and this await, so the relay
    // cannot fire unheard.
    auto relayed = qCoro(&raw->relay, &QTimer::timeout);
    co_await std::move(relayed);
    QCoreApplication::instance()->removeEventFilter(raw);
    log::write(QStringLiteral("Sound"), QStringLiteral("the sound services start after %1 ms: %2")
                                            .arg(waited.elapsed())
                                            .arg(raw->why));
}

SoundStartWatch defaultSoundStartWatch() {
    SoundStartWatch watch;
    // boundMs keeps its default of 2500, so this watch waits about two and a half seconds at most.
    watch.scorePage = &ScoreViewerNotifier::instance();
    watch.midiInput = &MidiInputService::instance();
    return watch;
}

}  // namespace md
