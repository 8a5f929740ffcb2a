/*
 * Shows the ways to add music as cards that can be tapped. The constructor builds the header and
 * the scroll area once, while layoutCards fills cardsBox_ and rebuilds it when the width crosses
 * the limit between a row and a stack. Two cards go to other routes; the third runs
 * handleFileImport, which awaits pickAndImport_ and then goes to the library or shows an error.
 * The screen can be destroyed during that wait, so the code after it goes through a QPointer.
 */
#include "features/library/screens/import_hub_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/theme/app_colors.h"
#include "features/library/data/import_service.h"
#include "routing/app_router.h"
#include "shared/widgets/snack_bar.h"

namespace md {
namespace {
// The content of one card. The texts are UTF-8 literals and have to be read with
// QString::fromUtf8, as they hold symbols outside ASCII. The featured flag changes the colours and
// adds the badge.
struct Choice {
    const char* title;
    QColor accent;
    const char* icon;
    const char* description;
    const char* formats;
    bool featured;
};
// The order matters: layoutCards pairs each entry with the action at the same index, so a change
// here needs the same change in its action list and loop count.
const Choice kChoices[] = {
    {"Scan sheet music", QColor::fromRgba(AppColors::teal), "▤",
     "Photograph printed sheet music and we’ll read the notes with OMR.", "JPG · PNG · PDF · HEIC", false},
    {"Import audio", QColor::fromRgba(AppColors::gold), "♪",
     "Split a track into stems, then transcribe any instrument to a score.",
     "MP3 · WAV · FLAC · M4A · YouTube · Spotify", true},
    {"Import a file", QColor::fromRgba(AppColors::lilac), "≡",
     "Open an existing MusicXML or MXL file directly as an editable score.", "MusicXML · MXL",
     false},
};

// Alpha is a fraction from 0 to 1 and is written as given: red 10, green 20, blue 30 at 0.12 gives
// "rgba(10,20,30,0.12)".
QString rgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// One choice card; a tap anywhere runs its action.
class HubCard : public QWidget {
public:
    // The tall form stacks icon, texts and arrow for cards that stand side by side; the other form
    // is a low row for stacked cards.
    HubCard(const Choice& c, bool tall, std::function<void()> action, QWidget* parent)
        : QWidget(parent), choice_(c), action_(std::move(action)) {
        setObjectName(QStringLiteral("HubCard"));
        // The cards share one object name, so the title is kept as a property to tell them apart.
        setProperty("choice", QString::fromUtf8(c.title));
        // A QWidget subclass does not paint a style sheet background by itself; without this
        // attribute the fill and border would be missing.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        const QString fill = c.featured
                                 ? QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %1, stop:1 rgba(14,24,40,0.7))")
                                       .arg(rgba(c.accent, 0.12))
                                 : QStringLiteral("rgba(14,24,40,0.6)");
        const QString border = c.featured ? rgba(c.accent, 0.4) : QStringLiteral("#1E3150");
        // The selector names the card, so its fill and border do not spread to the labels inside.
        setStyleSheet(QStringLiteral("QWidget#HubCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                          .arg(fill, border));
        auto* tile = new QLabel(QString::fromUtf8(c.icon), this);
        tile->setAlignment(Qt::AlignCenter);
        const int tileSize = tall ? 52 : 44;
        tile->setFixedSize(tileSize, tileSize);
        tile->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px; font-size: 20px; border: 0;")
                                .arg(c.featured ? c.accent.name() : rgba(c.accent, 0.15),
                                     c.featured ? QColor::fromRgba(AppColors::ink).name() : c.accent.name()));
        auto* title = new QLabel(QString::fromUtf8(c.title), this);
        title->setStyleSheet(QStringLiteral("color: #FBF8F1; font-size: 17px; font-weight: 700; border: 0; background: transparent;"));
        auto* desc = new QLabel(QString::fromUtf8(c.description), this);
        desc->setWordWrap(true);
        desc->setStyleSheet(QStringLiteral("color: rgba(251,248,241,0.7); font-size: 13px; border: 0; background: transparent;"));
        auto* formats = new QLabel(QString::fromUtf8(c.formats), this);
        formats->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-family: monospace; border: 0; background: transparent;")
                                   .arg(c.accent.name()));
        // Long lines wrap between words rather than widening the card.
        for (QLabel* l : {title, desc, formats}) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        title->setWordWrap(true);
        formats->setWordWrap(true);
        // The Ignored policy lets the layout shrink a label to nothing; this keeps at least 10
        // pixels.
        formats->setMinimumWidth(10);
        // Stays null for a card that is not featured, so both layouts below test it before adding
        // it.
        QLabel* badge = nullptr;
        if (c.featured) {
            badge = new QLabel(QStringLiteral("POPULAR"), this);
            badge->setObjectName(QStringLiteral("PopularBadge"));
            // The one argument fills both places marked %1, the text colour and the border.
            badge->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 8px; padding: 1px 6px;"
                                                " font-size: 10px; font-weight: 700; background: transparent;")
                                     .arg(c.accent.name()));
        }
        auto* arrow = new QLabel(QStringLiteral("→"), this);
        arrow->setAlignment(Qt::AlignCenter);
        arrow->setFixedSize(32, 32);
        // The radius is half of the fixed 32 pixel side, which makes the square a circle.
        arrow->setStyleSheet(QStringLiteral("border-radius: 16px; border: 0; font-size: 16px; background: %1; color: %2;")
                                 .arg(c.featured ? c.accent.name() : QStringLiteral("rgba(251,248,241,0.1)"),
                                      c.featured ? QColor::fromRgba(AppColors::ink).name() : QStringLiteral("#FBF8F1")));
        if (tall) {
            auto* col = new QVBoxLayout(this);
            col->setContentsMargins(18, 18, 18, 18);
            col->setSpacing(10);
            auto* top = new QHBoxLayout;
            top->addWidget(tile);
            top->addStretch(1);
            if (badge) top->addWidget(badge, 0, Qt::AlignTop);
            col->addLayout(top);
            col->addWidget(title);
            col->addWidget(desc);
            // Takes up the spare height, so the formats and arrows of neighbouring cards line up
            // at the bottom however long the descriptions are.
            col->addStretch(1);
            auto* bottom = new QHBoxLayout;
            bottom->addWidget(formats, 1);
            bottom->addWidget(arrow);
            col->addLayout(bottom);
            setMinimumHeight(240);
        } else {
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(14, 14, 14, 14);
            row->setSpacing(12);
            row->addWidget(tile, 0, Qt::AlignTop);
            auto* col = new QVBoxLayout;
            col->setSpacing(4);
            auto* titleRow = new QHBoxLayout;
            titleRow->addWidget(title);
            if (badge) titleRow->addWidget(badge);
            titleRow->addStretch(1);
            col->addLayout(titleRow);
            // Room for two lines and 4 pixels more: a line spacing of 17 gives 38. Longer text is
            // cut off instead of making the row taller.
            desc->setMaximumHeight(desc->fontMetrics().lineSpacing() * 2 + 4);
            col->addWidget(desc);
            col->addWidget(formats);
            row->addLayout(col, 1);
            row->addWidget(arrow, 0, Qt::AlignVCenter);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it,
        // so the position is checked: dragging off the card cancels the tap. An empty action is
        // skipped, as calling an empty std::function throws.
        if (rect().contains(e->position().toPoint()) && action_) action_();
    }

private:
    Choice choice_;
    std::function<void()> action_;
};
}  // namespace

QWidget* ImportHubScreen::create(const QVariant&, QWidget* parent) { return new ImportHubScreen(parent); }

ImportHubScreen::ImportHubScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImportHubScreen"));
    // handleFileImport reaches the importer only through this member, so another function can
    // stand in for it.
    pickAndImport_ = [] { return ImportService::pickAndImport(); };
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    column_ = new QWidget(this);
    column_->setMaximumWidth(800);
    outer->addWidget(column_);
    auto* col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(18);

    auto* top = new QHBoxLayout;
    auto* back = new QToolButton(column_);
    back->setObjectName(QStringLiteral("BackButton"));
    back->setText(QStringLiteral("←"));
    back->setFixedSize(40, 40);
    back->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #1E3150; border-radius: 10px; color: #FBF8F1;"
                                       " background: rgba(14,24,40,0.6); font-size: 18px; }"));
    connect(back, &QToolButton::clicked, this, [] {
        // When this screen is the first route there is nothing to pop, and the button leads to the
        // library instead.
        if (AppRouter::instance().canPop()) {
            AppRouter::instance().pop();
        } else {
            AppRouter::instance().pushReplacementNamed(QStringLiteral("/library"));
        }
    });
    top->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* small = new QLabel(QStringLiteral("NEW SCORE"), column_);
    small->setStyleSheet(QStringLiteral("color: rgba(251,248,241,0.6); font-size: 11px; letter-spacing: 3px; font-weight: 700;"));
    auto* big = new QLabel(QStringLiteral("Add music"), column_);
    big->setStyleSheet(QStringLiteral("color: #FBF8F1; font-size: 22px; font-weight: 700;"));
    titles->addWidget(small);
    titles->addWidget(big);
    top->addLayout(titles, 1);
    col->addLayout(top);

    auto* scroll = new QScrollArea(column_);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, which makes its texts wrap; with the horizontal
    // bar off, wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area and its body transparent, so the gradient from paintEvent shows
    // through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget;
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    bodyCol->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("How do you want to start?"), body);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("color: #FBF8F1; font-size: 26px; font-weight: 700;"));
    auto* line = new QLabel(QStringLiteral("Bring music in from a photo, a recording, a link, or a file — everything "
                                           "lands in your library as a playable score."),
                            body);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: rgba(251,248,241,0.6); font-size: 14px;"));
    bodyCol->addWidget(heading);
    bodyCol->addWidget(line);
    bodyCol->addSpacing(8);
    // This box stays for the life of the screen; only its layout and cards are replaced.
    cardsBox_ = new QWidget(body);
    bodyCol->addWidget(cardsBox_);
    bodyCol->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
    // The screen may not have its final width yet, so this choice is provisional and resizeEvent
    // makes it again.
    layoutCards();
}

void ImportHubScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutCards();
}

void ImportHubScreen::layoutCards() {
    // The 40 is the left and right margin of the outer layout, 20 each. A screen 659 wide leaves
    // 619 and stacks the cards, one 660 wide leaves 620 and sets them side by side, and one 1000
    // wide is held to 800.
    const int contentWidth = std::min(800, width() - 40);
    const bool side = contentWidth >= 620;
    // A resize that stays on the same side of the limit keeps the cards. laidOut_ lets the first
    // call through whatever sideBySide_ holds.
    if (laidOut_ && side == sideBySide_) return;
    laidOut_ = true;
    sideBySide_ = side;
    // A widget accepts a new layout only once the old one is gone, so it is deleted at once.
    // Deleting a layout leaves its widgets alive, which is why the cards are removed separately.
    delete cardsBox_->layout();
    // Only direct children are listed, since the labels go with their card. The old cards live
    // until control returns to the event loop, so a card is not destroyed while one of its own
    // events is running.
    for (QWidget* w : cardsBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->deleteLater();
    QBoxLayout* box = side ? static_cast<QBoxLayout*>(new QHBoxLayout(cardsBox_))
                           : static_cast<QBoxLayout*>(new QVBoxLayout(cardsBox_));
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    // The import action holds a guarded pointer and does nothing once the screen is gone; the
    // other two use only the router and need no guard.
    QPointer<ImportHubScreen> self(this);
    const std::function<void()> actions[] = {
        [] { AppRouter::instance().pushReplacementNamed(QStringLiteral("/scan")); },
        [] { AppRouter::instance().pushReplacementNamed(QStringLiteral("/audio-import")); },
        [self] {
            if (self) fireAndForget(self->handleFileImport(), "ImportHub");
        },
    };
    // The equal stretch shares the space evenly, and the same flag that chose the row also chooses
    // the tall cards.
    for (int i = 0; i < 3; ++i) box->addWidget(new HubCard(kChoices[i], side, actions[i], cardsBox_), 1);
}

void ImportHubScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The glow is centred on the middle of the top edge and its radius is the longer side. At 900
    // by 600 the centre is (450, 0) and the radius 900; the bottom corners are 750 away, so they
    // do not quite reach the dark end.
    QRadialGradient g(QPointF(width() * 0.5, 0), std::max(width(), height()));
    g.setColorAt(0, QColor(0x16, 0x26, 0x40));
    g.setColorAt(1, QColor::fromRgba(AppColors::ink));
    p.fillRect(rect(), g);
}

Task<> ImportHubScreen::handleFileImport() {
    // A second tap while an import is running is ignored; the flag is lowered at the end if the
    // screen still exists.
    if (isImporting_) co_return;
    isImporting_ = true;
    QPointer<ImportHubScreen> self(this);
    Task<std::optional<QString>> importing = pickAndImport_();
    try {
        const std::optional<QString> key = co_await std::move(importing);
        // After the wait the screen may have been destroyed, so this test comes before members or
        // widgets are touched.
        if (!self) co_return;
        // No key means that nothing was imported and no error was thrown; the screen then stays as
        // it is, with no message.
        if (key) {
            AppRouter::instance().pushReplacementNamed(QStringLiteral("/library"));
            SnackBar::show(self, QStringLiteral("Score imported successfully!"), SnackTone::success);
        }
    } catch (const ImportException& e) {
        // This error brings its own text for the user. Other errors show a fixed sentence, and
        // their detail goes to the log.
        if (self) SnackBar::show(self, e.message(), SnackTone::error);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("ImportHub"), QStringLiteral("import failed: ") + errorText(e));
        if (self) SnackBar::show(self, QStringLiteral("Failed to import file. Please try again."), SnackTone::error);
    }
    // Success, no key and failure all come through here, so the card works again. The test is
    // needed because the navigation above may have removed the screen.
    if (self) self->isImporting_ = false;
}

}  // namespace md
