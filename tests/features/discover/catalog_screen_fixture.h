// A library screen with its catalogue section over the fake back end, on a
// fresh local store, at the "/library" route.
#pragma once
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "discover_fixture.h"
#include "features/discover/widgets/catalog_section.h"
#include "features/library/data/library_hooks.h"
#include "features/library/library_fixture.h"
#include "features/library/screens/library_screen.h"
#include "features/omr/providers/omr_notifier.h"
#include "routing/app_router.h"

namespace md::test {

// Every snack bar shown on a window, in order.
class SnackRecorder : public QObject {
public:
    // Qt drops the filter by itself when either object is destroyed, so no removal is needed.
    explicit SnackRecorder(QWidget* window) { window->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The event arrives while the child may still be under construction, before its type, text
        // or "tone" property can be read. The look is therefore put off to the next turn of the
        // event loop, and the QPointer turns null if the child has gone by then.
        if (e->type() == QEvent::ChildAdded) {
            QPointer<QObject> child = static_cast<QChildEvent*>(e)->child();
            QTimer::singleShot(0, this, [this, child] {
                auto* l = qobject_cast<QLabel*>(child.data());
                if (l && l->property("tone").isValid()) texts << l->text();
            });
        }
        // False lets the window handle the event as usual; the recorder just watches.
        return false;
    }
};

// The fixture puts route, hook and notifier into a known state before a test builds its screen.
// Derived tests set up the back end's answers first and then call show().
class CatalogScreenTest : public LibraryStoreTest {
protected:
    void SetUp() override {
        LibraryStoreTest::SetUp();
        OmrNotifier::instance().reset();
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/library"));
        LibraryHooks::instance().catalogSection = [](QWidget* screen) -> QWidget* {
            return new CatalogSection(screen);
        };
    }
    void TearDown() override {
        // The screen goes first, while the hook and the store it works with are still there;
        // pending events then run before the store is torn down.
        screen.reset();
        LibraryHooks::instance().catalogSection = nullptr;
        QApplication::processEvents();
        LibraryStoreTest::TearDown();
    }

    // Shows the screen and waits for the first page.
    CatalogSection* show(int width, QString initialSlug = {}) {
        screen = std::make_unique<LibraryScreen>(initialSlug);
        screen->resize(width, 900);
        screen->show();
        settle();
        return section();
    }
    // Looked up afresh on each call, so tests can ask again after a change instead of trusting an
    // earlier pointer.
    CatalogSection* section() const { return screen->findChild<CatalogSection*>(); }
    // Returns quickly when nothing is loading, so call it after the action that starts a load. The
    // extra round of events lets the widgets catch up with the new state.
    void settle() {
        waitUntil([] { return !discoverPageResultsProvider().state().isLoading; });
        QApplication::processEvents();
    }
    // An empty string covers no screen, no snack bar and a hidden one alike.
    QString snack() const {
        auto* l =
            screen ? screen->window()->findChild<QLabel*>(QStringLiteral("SnackBar")) : nullptr;
        return l && !l->isHidden() ? l->text() : QString();
    }
    QString route() const { return AppRouter::instance().currentRoute(); }

    CatalogueBackend backend;
    std::unique_ptr<LibraryScreen> screen;
};

}  // namespace md::test
