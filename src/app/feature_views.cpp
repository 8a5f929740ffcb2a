/*
 * Wires the features together at start-up. registerFeatureViews first fills the page and shell
 * view registries with factories, then gives the hooks of the library, splash, shell and settings
 * callbacks that reach the features' shared instances. Factories and callbacks run later, when a
 * view opens or a file arrives, while the sources the shell listens to are built at once. The
 * score page's services are extended in turn by linkPlaybackAndViewer, this function and
 * installCatalogue, each adding to what the one before stored.
 */
#include "app/feature_views.h"

#include "app/catalog_link.h"
#include "app/playback_viewer_link.h"
#include "app/shell_feeds.h"
#include "app/sound_start_wait.h"
#include "features/academy/screens/academy_screen.h"
#include "features/audio_import/providers/audio_import_notifier.h"
#include "features/audio_import/screens/audio_import_screen.h"
#include "features/audio_import/widgets/audio_file_dialog.h"
#include "features/auth/auth_service.h"
#include "features/library/data/file_roads.h"
#include "features/library/data/dropped_files_service.h"
#include "features/library/data/export_service.h"
#include "features/library/data/library_hooks.h"
#include "features/library/data/score_resolution.h"
#include "features/library/screens/import_hub_screen.h"
#include "features/library/screens/library_screen.h"
#include "features/omr/data/omr_repository.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/onboarding/screens/onboarding_screen.h"
#include "features/omr/screens/add_page_flow.h"
#include "features/omr/screens/processing_screen.h"
#include "features/omr/screens/scanner_screen.h"
#include "features/score_viewer/providers/score_page_services.h"
#include "features/piano_mode/screens/piano_mode_screen.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "routing/app_router.h"
#include "features/library/widgets/file_save_dialog.h"
#include "features/playback/metronome_service.h"
#include "features/playback/midi_service.h"
#include "features/playback/playback_notifier.h"
#include "features/playback/widgets/now_playing_card.h"
#include "app/midi_input_link.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/training_store.h"
#include "features/practice/screens/training_screen.h"
#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/settings/settings_logic.h"
#include "features/settings/settings_screen.h"
#include "features/splash/splash_hooks.h"
#include "shared/utils/avatar_images.h"
#include "features/training/screens/training_hub_screen.h"
#include "routing/page_screens.h"
#include "routing/shell_view.h"
#include "shell/shell_hooks.h"

namespace md {
namespace {
// The synthesiser's start waits until the watch says sound is due. An exception from either step
// reaches whoever awaits the splash's initMidi hook.
Task<> startSynthesiserWhenDue() {
    auto due = untilSoundIsDue(defaultSoundStartWatch());
    co_await std::move(due);
    auto starting = MidiService::instance().init();
    co_await std::move(starting);
}
}  // namespace

void registerFeatureViews() {
    PageScreenRegistry::instance().registerScreen(
        PageRoutes::onboarding, [](const GeneratedRoute&, QWidget* parent) { return new OnboardingScreen(parent); });
    registerTrainingScreen();
    auto& views = ShellViewRegistry::instance();
    views.registerView(ShellView::settings,
                       [](const QVariant&, QWidget* parent) { return new SettingsScreen(parent); });
    views.registerView(ShellView::library, LibraryScreen::create);
    AcademyScreen::install();
    views.registerView(ShellView::importHub, ImportHubScreen::create);
    views.registerView(ShellView::trainingHub, TrainingHubScreen::create);
    views.registerView(ShellView::scanner, [](const QVariant&, QWidget* parent) {
        return new ScannerScreen(ScannerScreenDeps::desktop(), parent);
    });
    views.registerView(ShellView::audioImport, [](const QVariant& arguments, QWidget* parent) {
        return new AudioImportScreen(arguments, {}, parent);
    });
    views.registerView(ShellView::processing,
                       [](const QVariant&, QWidget* parent) { return new ProcessingScreen(parent); });
    views.registerView(ShellView::scoreViewer,
                       [](const QVariant&, QWidget* parent) { return makeScoreViewerScreen(parent); });
    views.registerView(ShellView::pianoMode, [](const QVariant&, QWidget* parent) {
        // Leaving piano mode replaces its route with the library instead of pushing on top of it,
        // so going back from the library does not reopen the piano.
        return new PianoModeScreen(
            MidiService::instance(), MidiInputService::instance(),
            [] { AppRouter::instance().pushReplacementNamed(QStringLiteral("/library")); }, parent);
    });
    linkPlaybackAndViewer();
    // linkPlaybackAndViewer has just stored its play, pause and load callbacks in these defaults.
    // Taking them as the base keeps them when the sheet opener is added.
    ScorePageServices pageServices = ScorePageServices::defaults();
    pageServices.openAddPageSheet = [](QWidget* over) { openAddPageSheet(over); };
    ScorePageServices::setDefaults(std::move(pageServices));

    AudioImportNotifierDeps audioImport;
    audioImport.picker = std::make_shared<AudioFileDialog>();
    // The audio handler below reaches this notifier through instance(), so it has to be installed
    // before the first audio file is handed over.
    AudioImportNotifier::install(std::make_unique<AudioImportNotifier>(std::move(audioImport)));
    FileRoads::setAudioHandler([](QString fileName, std::optional<QByteArray> bytes) {
        // Without bytes the file was too large to be read. Its name is still handed over, so the
        // notifier can tell which file was turned away.
        if (bytes)
            AudioImportNotifier::instance().handOver(std::move(fileName), std::move(*bytes));
        else
            AudioImportNotifier::instance().handOverTooLarge(std::move(fileName));
    });
    installCatalogue();

    // The hook holds a function and not a task: tasks start eagerly, so one made here would begin
    // its wait during registration.
    splashHooks().initMidi = [] { return startSynthesiserWhenDue(); };
    splashHooks().initMetronome = [] { return MetronomeService::instance().init(); };

    LibraryHooks::instance().nowPlayingCard = [](QVariantMap record, QString keyLine, bool compact,
                                                 bool flush, std::function<void()> onTap,
                                                 QWidget* parent) {
        // The hook passes compact before flush, the card takes flush before compact. Both are
        // bools, so a mix-up would compile and show only as a wrong layout.
        return new NowPlayingCard(PlaybackNotifier::instance(), std::move(record), flush, compact,
                                  std::move(keyLine), std::move(onTap), parent);
    };

    installLibraryExport(std::make_shared<FileSaveDialog>());
    installMidiInputLink();
    LibraryHooks::instance().practiceStreak = [] { return TrainingStore::instance().streak().count; };
    {
        auto& playback = PlaybackNotifier::instance();
        // Narrows playback's general change signal to one bool, seeded with the present state so
        // that a reader is right before the first change.
        auto playing = std::make_shared<ValueNotifier<bool>>(playback.state().isPlaying);
        // The notifier is also the connection's context, so the connection ends with it. The
        // lambda takes a raw pointer because a shared one would let the connection keep its own
        // context alive.
        QObject::connect(&playback, &NotifierBase::changed, playing.get(),
                         [p = playing.get(), &playback] { p->set(playback.state().isPlaying); });
        LibraryHooks::instance().playing = std::move(playing);
    }
    settingsHooks().syncXp = [] { return LeaderboardService::instance().syncXp(); };

    auto& hooks = shellHooks();
    hooks.nowPlaying = makeNowPlayingSource(PlaybackNotifier::instance());
    // The source looks for a sign-in back end once, while it is built, so AuthService needs its
    // back end before this line for sign-in changes to reach the footer.
    hooks.currentUser = makeCurrentUserSource(AuthService::instance());
    hooks.accountPhotos = makeAccountPhotoSource(std::make_shared<HttpAvatarImages>(
        HttpAvatarImages::defaultOptions(), QStringLiteral("Auth")));
    // The capture copies the shared pointer now, so accountPhotos must be set first. Settings and
    // the shell then share one cache: a photo the footer has loaded is not downloaded again for
    // the settings page.
    settingsHooks().loadPhoto = [photos = hooks.accountPhotos](QString url) { return photos->load(std::move(url)); };
    hooks.currentScore = makeCurrentScoreSource(OmrNotifier::instance());
    OmrNotifier::instance().setRepository(std::make_shared<OmrRepository>());
    // The handler returns at once while recognition goes on; fireAndForget logs a std::exception
    // that escapes the task, since nobody awaits it.
    FileRoads::setPagesHandler([](QList<CapturedImage> pages) {
        fireAndForget(OmrNotifier::instance().processMultiple(std::move(pages)), "OmrNotifier");
    });
    hooks.onFilesDropped = [](QList<DroppedFile> files, QWidget* shell) {
        fireAndForget(DroppedFilesService::handleDroppedFiles(std::move(files), shell), "DragDrop");
    };
    hooks.resolveScore = [](const RouteSettings& route, QWidget* shell) {
        ScoreResolution::loadScoreIfNecessary(route.arguments, shell);
    };
}
}  // namespace md
