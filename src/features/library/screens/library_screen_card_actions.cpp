// The actions on a record card: opening its score, its menu sheet, renaming
// it and deleting it (with their dialogs), and the focus given back to it.
#include "features/library/screens/library_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "features/library/data/score_metadata.h"
#include "features/library/screens/library_screen_detail.h"
#include "features/library/widgets/record_card.h"
#include "features/library/widgets/sheet.h"
#include "features/library/widgets/window_dialog.h"
#include "features/omr/providers/omr_notifier.h"
#include "shared/widgets/snack_bar.h"

namespace md {

using library_screen_detail::kLog;
using library_screen_detail::label;
using library_screen_detail::push;

// Runs the record actions from a copy of the record or its id, so they do not depend on the card
// they came from. Opening puts the stored result into the shared OmrNotifier before pushing the
// route. The menu leads to the rename and delete dialogs, whose results come back through
// coroutines that call the store, report a failure in a snack bar and rebuild on success. The
// screen can go away during an await, so it is held in a QPointer and checked afterwards.
void LibraryScreen::openScore(const QVariantMap& record) {
    const QString id = record.value(QStringLiteral("id")).toString();
    OmrNotifier::instance().setResult(OmrResult{record.value(QStringLiteral("musicXml")).toString(),
                                                OmrProvider::cache, 0,
                                                record.value(QStringLiteral("hash")).toString(), id});
    // The listed characters stay unescaped: an id of "a b(1)" becomes "a%20b(1)".
    push(QStringLiteral("/score?id=") + QString::fromLatin1(QUrl::toPercentEncoding(id, "!*'()")));
}

void LibraryScreen::showContextSheet(const QVariantMap& record) {
    auto* sheet = new Sheet(QStringLiteral("ContextSheet"), ScoreMetadata::displayTitle(record),
                            this, Sheet::Kind::menu);
    QPointer<LibraryScreen> self(this);
    // Wraps a tile's action so that the menu is closed before the next dialog opens, and nothing
    // follows when the screen is gone.
    auto then = [sheet, self](std::function<void(LibraryScreen*)> action) {
        return [sheet, self, action] {
            sheet->close();
            if (self) action(self);
        };
    };
    connect(sheet->addTile(QStringLiteral("Rename"), {}), &QPushButton::clicked, sheet,
            then([record](LibraryScreen* s) { s->showRenameDialog(record); }));
    connect(sheet->addTile(QStringLiteral("Export"), {}), &QPushButton::clicked, sheet,
            then([record](LibraryScreen* s) { s->showExportSheet(record); }));
    connect(sheet->addTile(QStringLiteral("Delete"), {}, true), &QPushButton::clicked, sheet,
            then([record](LibraryScreen* s) { s->confirmDelete(record.value(QStringLiteral("id")).toString()); }));
    sheet->open();
}

void LibraryScreen::showRenameDialog(const QVariantMap& record) {
    const QString id = record.value(QStringLiteral("id")).toString();
    const QString title = ScoreMetadata::displayTitle(record);
    auto fill = [title](WindowDialogParts& parts, std::function<void(QVariant)>) {
        auto* field = new QLineEdit(title, parts.content);
        field->setObjectName(QStringLiteral("RenameField"));
        field->setPlaceholderText(QStringLiteral("Enter a name"));
        parts.body->addWidget(field);
        // The text is read when this is called, not now; the QPointer covers a field that has been
        // destroyed by then.
        parts.value = [field = QPointer<QLineEdit>(field)] {
            return QVariant(field ? field->text() : QString());
        };
        // Once the sheet has taken the keys, the field takes them from it.
        QTimer::singleShot(0, field, [field] {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        });
    };
    // The lambda captures nothing and takes its data by value: parameters live in the coroutine
    // frame, while captures would end with this local lambda, before the dialog is answered.
    auto run = [](QPointer<LibraryScreen> self, QString id, Task<QVariant> shown) -> Task<> {
        const QVariant name = co_await std::move(shown);
        if (!self) co_return;
        // An invalid value means no name came back, so nothing is renamed. An emptied field still
        // gives a valid value, which applyRename() drops.
        if (name.isValid()) self->applyRename(id, name.toString());
        self->focusCard(id);
    };
    fireAndForget(
        run(this, id,
            showWindowDialog(this,
                             {QStringLiteral("RenameDialog"), QStringLiteral("Rename Score"),
                              QStringLiteral("Save"), false},
                             fill)),
        "Library");
}

void LibraryScreen::focusCard(const QString& id) {
    for (RecordCard* card : shownCards())
        if (card->record().value(QStringLiteral("id")).toString() == id) {
            card->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// Surrounding blanks are cut, so "  Nocturne " is stored as "Nocturne"; a name of blanks alone
// ends here without a store call or a message.
void LibraryScreen::applyRename(const QString& id, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    QPointer<LibraryScreen> self(this);
    // Gets its own copy of the actions, so the store call does not depend on the screen staying
    // alive.
    auto run = [](QPointer<LibraryScreen> self, LibraryActions actions, QString id, QString title) -> Task<> {
        Task<> renaming = actions.renameScan(id, title);
        try {
            co_await std::move(renaming);
        } catch (const std::exception& e) {
            log::write(kLog, QStringLiteral("rename failed: ") + errorText(e));
            if (self) SnackBar::show(self, QStringLiteral("Could not rename score. Please try again."), SnackTone::error);
            co_return;
        }
        if (self) self->rebuild();
    };
    fireAndForget(run(self, actions_, id, trimmed), "Library");
}

void LibraryScreen::confirmDelete(const QString& id) {
    QPointer<LibraryScreen> self(this);
    auto fill = [self, id](WindowDialogParts& parts, std::function<void(QVariant)> close) {
        parts.body->addWidget(
            label(QStringLiteral("This will remove the cached score from your library."), 14,
                  QColor::fromRgba(AppColors::slate), false, parts.content));
        // The dialog stays while the store deletes, and closes after it.
        parts.onConfirm = [self, id, close, del = QPointer<QPushButton>(parts.confirm)] {
            if (!self || !del) return;
            // A second click during the delete would start it again.
            del->setEnabled(false);
            auto run = [](QPointer<LibraryScreen> self, QString id,
                          std::function<void(QVariant)> close) -> Task<> {
                Task<> deleting = self->runDelete(id);
                co_await std::move(deleting);
                // runDelete() handles a store exception itself and returns normally, so the dialog
                // closes after a failed delete too.
                close(true);
            };
            fireAndForget(run(self, id, close), "Library");
        };
        QTimer::singleShot(0, parts.confirm,
                           [del = parts.confirm] { del->setFocus(Qt::OtherFocusReason); });
    };
    auto run = [](QPointer<LibraryScreen> self, QString id, Task<QVariant> shown) -> Task<> {
        const QVariant deleted = co_await std::move(shown);
        // An invalid result means the dialog was left without a delete, so the focus goes back to
        // the card.
        if (self && !deleted.isValid()) self->focusCard(id);
    };
    fireAndForget(
        run(self, id,
            showWindowDialog(this,
                             {QStringLiteral("DeleteDialog"), QStringLiteral("Delete scan?"),
                              QStringLiteral("Delete"), true},
                             fill)),
        "Library");
}

Task<> LibraryScreen::runDelete(QString id) {
    QPointer<LibraryScreen> self(this);
    // actions_ is read before the first suspension, while the screen still exists; after the await
    // the code goes through self and its own locals.
    Task<> deleting = actions_.deleteScan(id);
    std::optional<QString> failure;
    try {
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        log::write(kLog, QStringLiteral("delete failed: ") + *failure);
        if (self) SnackBar::show(self, QStringLiteral("Could not delete score. Please try again."), SnackTone::error);
        co_return;
    }
    // Reached only after a successful delete, even when the screen is gone, since the metadata is
    // kept outside it. It comes before the rebuild so that the shelf is not built with the old
    // entry.
    ScoreMetadata::forget(id);
    if (self) self->rebuild();
}

}  // namespace md
