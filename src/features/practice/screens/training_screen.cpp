#include "features/practice/screens/training_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "core/errors.h"
#include "core/log.h"
#include "features/auth/auth_service.h"
#include "features/discover/data/score_loader.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/midi_input.h"
#include "features/practice/data/session_texts.h"
#include "features/practice/data/training_store.h"
#include "features/practice/data/voice_engine.h"
#include "features/practice/widgets/compact_overlays.h"
#include "features/practice/widgets/complete_view.h"
#include "features/practice/widgets/session_bars.h"
#include "features/practice/widgets/session_setup.h"
#include "features/practice/widgets/training_keyboard.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/data/kb_layout.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "hive/hive_service.h"
#include "network/app_config.h"
#include "routing/app_router.h"
#include "routing/page_screens.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/utils/responsive.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"

namespace md {

using namespace practice_colors;

namespace {
const QString kAcademyPrefix = QStringLiteral("academy:");
const char* kComponent = "Training";

// Hidden views keep their place and content: moved far up, not taking input.
void park(QWidget* w) {
    if (!w) return;
    w->move(0, -9999);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}
void place(QWidget* w, const QRect& r) {
    if (!w) return;
    w->setGeometry(r);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// Keeps a button at the top right corner of the card it sits on.
class CornerButton : public QObject {
public:
    CornerButton(QWidget* button, QObject* parent) : QObject(parent), button_(button) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            auto* card = static_cast<QWidget*>(o);
            button_->move(card->width() - 40, 8);
            button_->raise();
        }
        return false;
    }

private:
    QWidget* button_;
};

class Filled : public QWidget {
public:
    Filled(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};
}  // namespace

TrainingScreenDeps TrainingScreenDeps::defaults() {
    TrainingScreenDeps d;
    d.scores = &OmrNotifier::instance();
    d.playback = &PlaybackNotifier::instance();
    d.viewer = &ScoreViewerNotifier::instance();
    d.store = &TrainingStore::instance();
    d.voice = &VoiceEngine::instance();
    d.midiInput = &MidiInput::instance();
    d.curriculum = &academyCurriculumProvider();
    d.sessionDeps = [] { return TrainingSessionDeps::production(); };
    d.allScans = [] { return HiveService::instance().getAllScans(); };
    d.cacheCatalogScore = [](QString key, QString xml) {
        return HiveService::instance().cacheCatalogScore(std::move(key), std::move(xml));
    };
    d.fetchMusicXml = [](QString url) -> Task<QString> {
        ScoreLoader loader;
        QString xml = co_await loader.fetchMusicXml(std::move(url));
        co_return xml;
    };
    d.apiBaseUrl = [] { return AppConfig::goApiBaseUrl(); };
    d.makePage = [](QWidget* parent) -> QWidget* {
        return new MusicWebview(ScoreViewerNotifier::instance(), OmrNotifier::instance(),
                                ScorePageServices::defaults(), MusicWebview::PageMode::practice,
                                parent);
    };
    d.makeRoll = [](QWidget* parent) -> RollSlot* {
        return new PianoRollMode(PianoRollModeDeps::defaults(), parent);
    };
    d.makeHands = defaultHandsLayerFactory(PlaybackNotifier::instance());
    d.close = [](QWidget*) {
        if (AppRouter::instance().canPop()) AppRouter::instance().pop();
    };
    d.playerName = [] {
        const auto user = AuthService::instance().currentUser();
        if (!user) return QStringLiteral("You");
        return md::playerName(user->displayName, user->isAnonymous);
    };
    d.leaderboard = [](int xp, const QString& name) {
        return LeaderboardService::instance().generateLocalLeaderboard(xp, name);
    };
    d.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    return d;
}

RollSessionPhase rollSessionPhase(TrainingPhase phase) {
    return phase == TrainingPhase::idle || phase == TrainingPhase::complete
               ? RollSessionPhase::stopped
               : RollSessionPhase::running;
}

void registerTrainingScreen() {
    PageScreenRegistry::instance().registerScreen(
        PageRoutes::training,
        [](const GeneratedRoute&, QWidget* parent) { return new TrainingScreen(parent); });
}

TrainingScreen::TrainingScreen(QWidget* parent)
    : TrainingScreen(TrainingScreenDeps::defaults(), parent) {}

TrainingScreen::TrainingScreen(TrainingScreenDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("TrainingScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    controller_ = std::make_unique<TrainingSessionController>(
        deps_.sessionDeps ? deps_.sessionDeps() : TrainingSessionDeps{});
    build();
    connect(controller_.get(), &NotifierBase::changed, this, &TrainingScreen::refresh);
    if (deps_.viewer)
        connect(deps_.viewer, &NotifierBase::changed, this, &TrainingScreen::onViewerChanged);
    if (deps_.midiInput) {
        connect(deps_.midiInput, &MidiInput::setupChanged, this,
                &TrainingScreen::reportMidiConnection);
        fireAndForget(deps_.midiInput->start(), kComponent);
    }
    const QPointer<TrainingScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) fireAndForget(self->_init(), kComponent);
    });
    refresh();
}

TrainingScreen::~TrainingScreen() {
    // The card lies on the window, not on this screen.
    closeSetupCard();
    if (auto* rollMode = qobject_cast<PianoRollMode*>(roll_))
        rollMode->setSessionSource(std::nullopt);
    if (hands_) {
        HandsOverlayParams params;
        params.visible = false;
        hands_->setParams(params);
    }
    disconnect(controller_.get(), nullptr, this, nullptr);
    controller_.reset();
    // Only this screen's own page is let go; a page attached after it stays.
    if (deps_.viewer) {
        auto* web = qobject_cast<MusicWebview*>(page_);
        const WebViewControllerPtr attached = deps_.viewer->state().controller;
        if (web && attached &&
            attached.get() == static_cast<WebViewController*>(web->controller().get()))
            deps_.viewer->detach();
    }
}

bool TrainingScreen::isAcademy() const {
    return pieceId_ && pieceId_->startsWith(kAcademyPrefix);
}
QString TrainingScreen::lessonId() const {
    return isAcademy() ? pieceId_->mid(kAcademyPrefix.size()) : QString();
}

std::optional<AcademyNode> TrainingScreen::lessonNode(const QString& id) const {
    if (!deps_.curriculum) return std::nullopt;
    const auto curriculum = deps_.curriculum->currentValue();
    if (!curriculum) return std::nullopt;
    for (const auto& section : curriculum->sections)
        for (const auto& node : section.nodes)
            if (node.id == id) return node;
    return std::nullopt;
}

bool TrainingScreen::isCompactLandscape() const {
    const QSize s = window()->size();
    return s.width() > s.height() && std::min(s.width(), s.height()) < 600;
}

bool TrainingScreen::isSetupVisible() const {
    return controller_->state().phase == TrainingPhase::idle && showSetup_ && !loading_ && !error_;
}

bool TrainingScreen::handsWanted() const {
    const TrainingPhase p = controller_->state().phase;
    return (p == TrainingPhase::demo || p == TrainingPhase::reveal) && showHands_;
}

bool TrainingScreen::handsShowing() const {
    // Hands that cannot draw (yet, or at all) would leave an empty band
    // where the keys are: the keys stay until the hands draw.
    return handsWanted() && hands_ && hands_->drawsHands();
}

SessionActions TrainingScreen::actions() {
    const QPointer<TrainingScreen> self(this);
    SessionActions a;
    a.close = [self] {
        if (self) self->closeScreen();
    };
    a.options = [self] {
        if (self) fireAndForget(self->_openSettingsSheet(), kComponent);
    };
    a.toggleVoice = [self] {
        if (self) fireAndForget(self->controller_->toggleVoiceMuted(), kComponent);
    };
    a.replay = [self] {
        if (self) self->controller_->replayDemo();
    };
    a.slower = [self] {
        if (self) self->controller_->toggleSlow();
    };
    a.skip = [self] {
        if (self) self->controller_->skipChunk();
    };
    a.setTempo = [self](double t) {
        if (self) self->controller_->setPracticeTempo(t);
    };
    return a;
}

void TrainingScreen::build() {
    spinner_ = new QWidget(this);
    auto* spinLayout = new QVBoxLayout(spinner_);
    spinLayout->addWidget(new Spinner(36, accent, spinner_), 0, Qt::AlignCenter);

    errorView_ = new QWidget(this);
    auto* errLayout = new QVBoxLayout(errorView_);
    auto* icon = new QLabel(QStringLiteral("♪̸"), errorView_);
    icon->setStyleSheet(QStringLiteral("color:white;font-size:56px;"));
    icon->setAlignment(Qt::AlignCenter);
    errorLabel_ = new QLabel(errorView_);
    errorLabel_->setObjectName(QStringLiteral("ErrorText"));
    errorLabel_->setStyleSheet(QStringLiteral("color:white;font-size:16px;"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errLayout->addStretch(1);
    errLayout->addWidget(icon);
    errLayout->addWidget(errorLabel_);
    errLayout->addStretch(1);

    session_ = new QWidget(this);
    session_->setObjectName(QStringLiteral("SessionArea"));
    page_ = deps_.makePage ? deps_.makePage(session_) : new Filled(paper, session_);
    roll_ = deps_.makeRoll ? deps_.makeRoll(session_) : new EmptyRollView(session_);
    if (auto* rollMode = qobject_cast<PianoRollMode*>(roll_)) {
        TrainingSessionController* c = controller_.get();
        rollMode->setSessionSource(
            RollSessionSource{[c] { return rollSessionPhase(c->state().phase); },
                              [c] { return c->absolutePositionSeconds(); }});
    }
    divider_ = new Filled(creamBorder, session_);
    handsToggle_ = new QPushButton(QStringLiteral("✋ Piano Hands"), session_);
    handsToggle_->setObjectName(QStringLiteral("HandsToggle"));
    handsToggle_->setCursor(Qt::PointingHandCursor);
    connect(handsToggle_, &QPushButton::clicked, this, &TrainingScreen::toggleHands);
    TrainingSessionController* c = controller_.get();
    keyboard_ = new TrainingKeyboard([c](int midi) { c->playScreenKey(midi); }, session_);
    if (deps_.makeHands) {
        HandsOverlayParams params;
        params.visible = false;
        params.timeline = HandsTimelineSource{
            [c] { return c->demoTimeline(); }, [c] { return c->demoPlaying(); },
            [c] { return c->demoPositionSeconds(); }, [c] { return c->demoRevision(); }};
        hands_ = deps_.makeHands(session_, params);
        const QPointer<TrainingScreen> self(this);
        hands_->drawingChanged = [self] {
            if (self) self->refresh();
        };
    }
    topBar_ = new TopBar(actions(), session_);
    hud_ = new SessionHud(actions(), session_);
    landscapeBar_ = new ChunkProgressBar(true, session_);
    compactStrip_ = new CompactTopStrip(actions(), session_);
    stepPill_ = new StepPill(session_);
    feedback_ = new FeedbackCard(session_);
}

void TrainingScreen::closeScreen() {
    closeSetupCard();
    if (deps_.close) deps_.close(this);
}

// The card lies on the window's sheet overlay, as every sheet does: its
// barrier shows a picture of the page and the hands under it, so nothing
// that draws itself can come through.
Task<> TrainingScreen::showSetupCard() {
    const QPointer<TrainingScreen> self(this);
    const int resume = pieceId_ && deps_.store ? deps_.store->getResumeChunk(*pieceId_) : 0;
    const QString voice = deps_.voice ? deps_.voice->characterId() : QStringLiteral("maestro");
    SheetOptions options;
    options.background = paper;
    options.alwaysCentred = true;
    options.maxWidth = 460;
    options.barrier = QColor(0, 0, 0, 166);
    options.shape = SheetShape{16, 16, 16, 16};
    const TrainingSettings settings = settings_;
    auto shown = showAdaptiveBottomSheet(
        this,
        [self, resume, voice, settings](QWidget* parent, SheetClose close) -> QWidget* {
            auto* card = new QWidget(parent);
            card->setObjectName(QStringLiteral("SetupCard"));
            auto* col = new QVBoxLayout(card);
            col->setContentsMargins(0, 0, 0, 0);
            auto* view = new SetupView(
                settings, resume, voice,
                [self](TrainingSettings next) {
                    if (!self) return;
                    self->settings_ = next;
                    if (auto* v = self->setupView()) v->setSettings(next);
                },
                [self] {
                    if (!self) return;
                    self->showSetup_ = false;
                    self->_start();
                },
                [self] {
                    if (self) fireAndForget(self->_openSettingsSheet(), kComponent);
                },
                card);
            col->addWidget(view);
            auto* closeButton = new QPushButton(QStringLiteral("✕"), card);
            closeButton->setObjectName(QStringLiteral("SetupClose"));
            closeButton->setFixedSize(32, 32);
            closeButton->setStyleSheet(QStringLiteral(
                "QPushButton{color:#5C6470;background:transparent;border:none;font-size:18px;}"));
            QObject::connect(closeButton, &QPushButton::clicked, card, [self] {
                if (self) self->closeScreen();
            });
            card->installEventFilter(new CornerButton(closeButton, card));
            if (self) {
                self->setupCard_ = card;
                self->setupView_ = view;
                self->closeSetupCard_ = close;
            }
            return card;
        },
        options);
    const QVariant result = co_await std::move(shown);
    // Closed by the screen itself: a value. A tap on the barrier: none.
    if (!self || result.isValid()) co_return;
    closeSetupCard_ = {};
    setupCard_ = nullptr;
    setupView_ = nullptr;
    closeScreen();
}

void TrainingScreen::closeSetupCard() {
    const SheetClose close = std::exchange(closeSetupCard_, {});
    // The card lives on its overlay: without the card, the overlay is gone too.
    const bool open = !setupCard_.isNull();
    setupCard_ = nullptr;
    setupView_ = nullptr;
    if (close && open) close(QVariant(true));
}

void TrainingScreen::toggleHands() {
    showHands_ = !showHands_;
    refresh();
}

void TrainingScreen::reportMidiConnection() {
    if (deps_.midiInput) controller_->setMidiConnected(!deps_.midiInput->connectedIds().isEmpty());
}

void TrainingScreen::onViewerChanged() {
    const ScoreViewerState& v = deps_.viewer->state();
    // Each time the page becomes ready it gets the current score.
    if (v.isReady && !wasReady_ && deps_.scores && deps_.scores->state().hasResult())
        fireAndForget(deps_.viewer->loadScore(deps_.scores->state().result->musicXml), kComponent);
    wasReady_ = v.isReady;
    // A page that has just drawn its score shows it from the top: it is
    // brought back to where the session is.
    if (v.isScoreLoaded && !wasLoaded_) controller_->resendCursor();
    wasLoaded_ = v.isScoreLoaded;
    layoutSession();
}

void TrainingScreen::showEvent(QShowEvent*) {
    refresh();
}

void TrainingScreen::resizeEvent(QResizeEvent*) {
    refresh();
}

Task<> TrainingScreen::_init() {
    const QPointer<TrainingScreen> self(this);
    if (!deps_.scores || !deps_.scores->state().hasResult()) {
        loading_ = false;
        error_ = QStringLiteral("No score loaded — open a piece first.");
        refresh();
        co_return;
    }
    const OmrResult score = *deps_.scores->state().result;
    PlaybackNotifier* playback = deps_.playback;
    // Also drops a play press kept for a score still being read.
    if (playback) playback->pause();
    if (deps_.viewer) deps_.viewer->setViewMode(ViewMode::combined);
    if (playback && playback->musicXml() != std::optional<QString>(score.musicXml)) {
        auto loading = playback->loadScore(score.musicXml, score.id);
        co_await std::move(loading);
        if (!self) co_return;
    }
    // The text may be the one playback is still reading: its events come
    // when the read ends.
    while (playback && playback->state().isReading) {
        auto read = qCoro(playback, &NotifierBase::changed);
        co_await std::move(read);
        if (!self) co_return;
    }
    std::vector<NoteEvent> events = playback ? playback->noteEvents() : std::vector<NoteEvent>{};
    const std::optional<QString> id = score.id;
    QString title = QStringLiteral("Practice");
    std::optional<AcademyNode> node;
    if (id && id->startsWith(kAcademyPrefix)) {
        node = lessonNode(id->mid(kAcademyPrefix.size()));
        if (node) title = node->title;
    } else if (id && deps_.allScans) {
        try {
            for (const QVariantMap& record : deps_.allScans()) {
                if (record.value(QStringLiteral("id")).toString() != *id) continue;
                const QVariant t = record.value(QStringLiteral("title"));
                if (t.typeId() == QMetaType::QString && !t.toString().isEmpty())
                    title = t.toString();
                break;
            }
        } catch (const std::exception& e) {
            log::write(QLatin1String(kComponent),
                       QStringLiteral("score title lookup failed: ") + md::errorText(e));
        }
    }
    if (!self) co_return;

    events_ = std::move(events);
    pieceId_ = id;
    title_ = title;
    if (!isAcademy()) {
        settings_ = id && deps_.store ? deps_.store->getSavedSettings(*id) : TrainingSettings{};
        showSetup_ = !id || !deps_.store || !deps_.store->hasPracticed(*id);
    } else {
        HandScope hand = HandScope::both;
        if (node && node->hand == QStringLiteral("left")) hand = HandScope::left;
        if (node && node->hand == QStringLiteral("right")) hand = HandScope::right;
        settings_ =
            TrainingSettings{TrainingMode::amateur, hand, 4, QStringLiteral("maestro"), false};
        showSetup_ = false;
    }
    loading_ = false;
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
    if (!controller_->start(events_, pieceId_, title_, settings_)) {
        showSetup_ = true;
        SnackBar::show(this, QStringLiteral("No notes for that hand selection — try Both hands."),
                       SnackKind::info, 4000);
    }
    refresh();
}

Task<> TrainingScreen::_openSettingsSheet() {
    const QPointer<TrainingScreen> self(this);
    auto chosen = std::make_shared<std::optional<TrainingSettings>>();
    const TrainingSettings start = settings_;
    VoiceEngine* voice = deps_.voice;
    const QString stored = voice ? voice->characterId() : QStringLiteral("maestro");
    SheetOptions options;
    options.background = QColor(Qt::transparent);
    options.isScrollControlled = true;
    auto shown = showAdaptiveBottomSheet(
        this,
        [start, stored, voice, chosen, self](QWidget* parent, SheetClose close) -> QWidget* {
            auto* sheet = new OptionsSheet(
                start, stored,
                [voice, self](QString id) {
                    // The setup card shows the stored persona, also when the
                    // sheet is dismissed afterwards.
                    if (self && self->setupView()) self->setupView()->setCharacterId(id);
                    if (voice) fireAndForget(voice->setCharacter(std::move(id)), kComponent);
                },
                [chosen, close](TrainingSettings s) {
                    *chosen = s;
                    close(QVariant(true));
                },
                parent);
            auto* scroll = new QScrollArea(parent);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(sheet);
            scroll->setMinimumHeight(std::min(640, sheet->sizeHint().height() + 8));
            return scroll;
        },
        options);
    const QVariant result = co_await std::move(shown);
    if (!self || !result.isValid() || !*chosen) co_return;
    const TrainingSettings next = **chosen;
    const bool changed = settingsReshapeSession(next, settings_);
    settings_ = next;
    if (pieceId_ && deps_.store)
        fireAndForget(deps_.store->saveSettings(*pieceId_, next), kComponent);
    if (setupView()) setupView()->setSettings(settings_);
    if (changed && inSession(controller_->state().phase)) _start();
    refresh();
}

Task<> TrainingScreen::_handleAcademyContinue() {
    const QPointer<TrainingScreen> self(this);
    if (isAcademy() && deps_.curriculum) {
        if (const auto curriculum = deps_.curriculum->currentValue()) {
            std::vector<AcademyNode> nodes;
            for (const auto& section : curriculum->sections)
                for (const auto& node : section.nodes) nodes.push_back(node);
            const QString id = lessonId();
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
    const QString url = (deps_.apiBaseUrl ? deps_.apiBaseUrl() : QString()) +
                        QStringLiteral("/api/v1/scores/download?path=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(node.gcsPath));
    log::writeRaw(QStringLiteral("[Academy] Fetching next MusicXML from: ") + url);
    const QString key = kAcademyPrefix + node.id;
    auto fetch = deps_.fetchMusicXml;
    auto cache = deps_.cacheCatalogScore;
    try {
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
        if (deps_.scores) deps_.scores->setResult(result);
        auto preparing = _init();
        co_await std::move(preparing);
    } catch (const std::exception& e) {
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
    if (complete_) return;
    const QPointer<TrainingScreen> self(this);
    CompleteViewDeps d;
    d.leaderboard = deps_.leaderboard;
    d.copyText = deps_.copyText;
    d.snack = [](QWidget* over, const QString& message) {
        SnackBar::show(over, message, SnackKind::success, 3000);
    };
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
    complete_->setGeometry(rect());
    complete_->show();
}

void TrainingScreen::refresh() {
    const TrainingState& s = controller_->state();
    Body body = Body::session;
    if (loading_) {
        body = Body::loading;
    } else if (error_) {
        body = Body::error;
    } else if (s.phase == TrainingPhase::complete) {
        body = Body::complete;
    } else if (s.phase == TrainingPhase::idle && !showSetup_) {
        body = Body::loading;
    }
    body_ = body;
    spinner_->setVisible(body == Body::loading);
    spinner_->setGeometry(rect());
    errorView_->setVisible(body == Body::error);
    errorView_->setGeometry(rect());
    errorLabel_->setText(error_.value_or(QString()));
    session_->setVisible(body == Body::session);
    session_->setGeometry(rect());
    if (body == Body::complete) {
        showComplete();
        if (complete_) complete_->setGeometry(rect());
    } else if (complete_) {
        complete_->deleteLater();
        complete_ = nullptr;
    }

    const bool setup = isSetupVisible();
    if (setup && !setupCard_ && isVisible()) fireAndForget(showSetupCard(), kComponent);
    if (!setup) closeSetupCard();

    const bool rollView = deps_.viewer && deps_.viewer->state().viewMode == ViewMode::roll;
    topBar_->refresh(title_, s, rollView);
    hud_->refresh(s);
    landscapeBar_->refresh(s);
    compactStrip_->refresh(s);
    stepPill_->refresh(s);
    feedback_->refresh(s);
    keyboard_->setRange(s.chunkMinMidi, s.chunkMaxMidi);
    keyboard_->setKeys(TrainingKeys{s.demoKeys, s.correctKeys, s.wrongKeys, s.hintKeys});
    if (auto* rollMode = qobject_cast<PianoRollMode*>(roll_))
        rollMode->setRange(s.chunkMinMidi, s.chunkMaxMidi);
    handsToggle_->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:rgba(6,13,24,0.75);border:1px solid "
                       "%1;border-radius:14px;"
                       "padding:4px 10px;font-weight:700;}")
            .arg(showHands_ ? QStringLiteral("#66E0FF") : QStringLiteral("rgba(255,255,255,0.7)")));
    layoutSession();
}

void TrainingScreen::layoutSession() {
    if (!session_) return;
    const QRect area = session_->rect();
    const bool compact = isCompactLandscape();
    keyboardHeight_ = compact ? area.height() * 0.32 : keyboardHeightFor(window()->size());
    const bool landscape = window()->width() > window()->height();
    if (deps_.viewer && landscape != deps_.viewer->state().isLandscape &&
        lastLandscape_ != landscape) {
        lastLandscape_ = landscape;
        const QPointer<TrainingScreen> self(this);
        QTimer::singleShot(0, this, [self, landscape] {
            if (self && self->deps_.viewer)
                fireAndForget(self->deps_.viewer->setLandscapeMode(landscape), kComponent);
        });
    }

    QRect core = area;
    topBar_->setVisible(!compact);
    hud_->setVisible(!compact);
    landscapeBar_->setVisible(compact);
    compactStrip_->setVisible(compact);
    if (compact) {
        landscapeBar_->setGeometry(0, 0, area.width(), 3);
        core.setTop(3);
        stepPill_->setVisible(!controller_->state().stepStatuses.empty());
    } else {
        const int hudHeight = hud_->sizeHint().height();
        hud_->setGeometry(0, area.height() - hudHeight, area.width(), hudHeight);
        core.setBottom(area.height() - hudHeight - 1);
        stepPill_->setVisible(false);
        feedback_->setVisible(false);
    }
    const int kb = int(std::lround(keyboardHeight_));
    const QRect scoreArea(core.left(), core.top(), core.width(), std::max(0, core.height() - kb));
    const QRect keys(core.left(), scoreArea.bottom() + 1, core.width(), kb);
    layoutScoreArea(scoreArea, compact ? 44 : 56);
    const bool handsOn = handsShowing();
    const bool handsWantedNow = handsWanted();
    keyboard_->setGeometry(keys);
    keyboard_->setVisible(!handsOn);
    if (hands_) {
        HandsOverlayParams params;
        const KbLayout layout = KbLayout::forRange(controller_->state().chunkMinMidi,
                                                   controller_->state().chunkMaxMidi);
        TrainingSessionController* c = controller_.get();
        params.visible = handsWantedNow;
        params.octaves = layout.octaves;
        params.lowMidi = layout.lowMidi;
        params.areaHeight = core.height();
        params.keyboardHeight = kb;
        params.timeline = HandsTimelineSource{
            [c] { return c->demoTimeline(); }, [c] { return c->demoPlaying(); },
            [c] { return c->demoPositionSeconds(); }, [c] { return c->demoRevision(); }};
        hands_->setParams(params);
        if (handsOn) {
            place(hands_, core);
            hands_->raise();
        } else {
            park(hands_);
        }
    }
    if (compact) {
        compactStrip_->setGeometry(0, core.top(), area.width(), 44);
        compactStrip_->raise();
        stepPill_->adjustSize();
        stepPill_->move((area.width() - stepPill_->width()) / 2,
                        keys.top() - 8 - stepPill_->height());
        stepPill_->raise();
        if (feedback_->isVisible()) {
            feedback_->adjustSize();
            const int top = core.top() + 52, bottom = keys.top() - 20;
            const int w = std::min(300, feedback_->sizeHint().width() + 40);
            const int h = std::min(110, feedback_->sizeHint().height());
            feedback_->setGeometry((area.width() - w) / 2,
                                   top + std::max(0, (bottom - top - h) / 2), w, h);
            feedback_->raise();
        }
    } else {
        topBar_->setGeometry(0, core.top(), area.width(), 56);
        topBar_->raise();
    }
}

void TrainingScreen::layoutScoreArea(QRect area, double barHeight) {
    const ViewMode mode = deps_.viewer ? deps_.viewer->state().viewMode : ViewMode::combined;
    const int h = area.height();
    const int split = int(std::lround(h * 0.6));
    RollSlotConfig config;
    config.accent = accent;
    config.active = mode != ViewMode::score;
    config.compact = true;
    roll_->configure(config);
    const int pad = int(barHeight);
    switch (mode) {
        case ViewMode::score:
            place(page_, QRect(area.left(), area.top() + pad, area.width(), std::max(0, h - pad)));
            park(roll_);
            divider_->hide();
            handsToggle_->hide();
            break;
        case ViewMode::combined:
            place(page_,
                  QRect(area.left(), area.top() + pad, area.width(), std::max(0, split - pad)));
            place(roll_, QRect(area.left(), area.top() + split, area.width(), h - split));
            divider_->setGeometry(area.left(), area.top() + split - 1, area.width(), 1);
            divider_->show();
            handsToggle_->show();
            handsToggle_->adjustSize();
            handsToggle_->move(area.right() - 8 - handsToggle_->width(), area.top() + split + 8);
            break;
        case ViewMode::roll:
            park(page_);
            place(roll_, area);
            divider_->hide();
            handsToggle_->show();
            handsToggle_->adjustSize();
            handsToggle_->move(area.right() - 8 - handsToggle_->width(), area.top() + 64);
            break;
    }
    divider_->raise();
    handsToggle_->raise();
}

}  // namespace md
