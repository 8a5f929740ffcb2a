/*
 * Builds the list row and the grid card of one catalogue song from shared pieces: eliding labels,
 * fact texts, a difficulty badge and a bookmark mark. Each view copies its song and hands the
 * caller's open action to itself and the bookmark action to its mark. The row lays everything out
 * in layouts, while the card floats its badge and marks over the cover and places the right-hand
 * ones on resize. The bookmarked and saving states are fixed at construction, so a change needs a
 * new view.
 */
#include "features/discover/widgets/catalog_song_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "core/display_text.h"
#include "core/theme/app_colors.h"
#include "features/discover/widgets/difficulty_badge.h"
#include "shared/widgets/outside_text.h"
#include "shared/widgets/score_thumbnail.h"
#include "shared/widgets/spinner.h"

namespace md {
namespace {

// QColor::name() gives #rrggbb, so the alpha of the colour is dropped. The last two placeholders
// are filled in one arg() call and become empty when bold or mono is off.
QLabel* text(const QString& t, int px, QRgb colour, bool bold, bool mono = false) {
    auto* l = new QLabel;
    setOutsideText(l, t);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 %4 background: transparent;")
                         .arg(QColor::fromRgba(colour).name())
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight: 700;") : QString(),
                              mono ? QStringLiteral("font-family: monospace;") : QString()));
    return l;
}

// A one-line label that cuts its text with an ellipsis.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& full, int px, QRgb colour, bool bold, bool mono = false)
        : full_(displayText(full)) {
        setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 %4 background: transparent;")
                          .arg(QColor::fromRgba(colour).name())
                          .arg(px)
                          .arg(bold ? QStringLiteral("font-weight: 700;") : QString(),
                               mono ? QStringLiteral("font-family: monospace;") : QString()));
        // Ignoring the width hint lets the layout shrink the label below its text; otherwise a
        // long title would widen the whole row or card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Plain text keeps markup characters in a title visible as typed instead of having them
        // rendered.
        setTextFormat(Qt::PlainText);
        setText(full_);
        setToolTip(plainToolTip(full_));
    }
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Cuts from full_ and not from the current text, so widening the label brings the lost
        // words back. The width hint is ignored, so the new text does not change the width in
        // turn.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// Rounds to the nearest whole number, halves away from zero: 119.5 becomes 120.
long roundedTempo(double bpm) {
    return std::lround(bpm);
}

// Draws a bookmark with a notch cut 28% of the height up from the bottom. For the box BookmarkMark
// uses (top 8.5, height 15) the bottom is 23.5 and the notch tip sits at 23.5 - 4.2 = 19.3.
void paintRibbon(QPainter& p, const QRectF& box, bool filled, const QColor& c) {
    QPainterPath path;
    path.moveTo(box.left(), box.top());
    path.lineTo(box.right(), box.top());
    path.lineTo(box.right(), box.bottom());
    path.lineTo(box.center().x(), box.bottom() - box.height() * 0.28);
    path.lineTo(box.left(), box.bottom());
    path.closeSubpath();
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(c) : Qt::NoBrush);
    p.drawPath(path);
}

// The round translucent badge at a card's bottom-right corner.
class OpenMark : public QWidget {
public:
    OpenMark(QString kind, QWidget* parent) : QWidget(parent), kind_(std::move(kind)) {
        setObjectName(QStringLiteral("OpenMark"));
        setProperty("opens", kind_);
        setFixedSize(28, 28);
        // Lets clicks through to the card beneath, so tapping the badge opens the song like the
        // rest of the cover.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(rect());
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = QRectF(rect()).center();
        if (kind_ == QLatin1String("play")) {
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({c + QPointF(-4, -6), c + QPointF(6, 0), c + QPointF(-4, 6)}));
        } else if (kind_ == QLatin1String("cloud")) {
            // Two overlapping outlined ellipses make the cloud; the three lines below them form a
            // downward arrow.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c + QPointF(-3, -2), 4, 4);
            p.drawEllipse(c + QPointF(3, -1), 4, 3.5);
            p.drawLine(c + QPointF(0, 0), c + QPointF(0, 7));
            p.drawLine(c + QPointF(-2.5, 4.5), c + QPointF(0, 7));
            p.drawLine(c + QPointF(2.5, 4.5), c + QPointF(0, 7));
        } else {
            // Any other kind falls through to five sound bars, 4 px apart and centred on the
            // middle line. In the 28 px badge they stand at x = 6, 10, 14, 18 and 22, and the
            // second runs from y = 9.5 to 18.5.
            const double heights[] = {4, 9, 6, 11, 5};
            for (int i = 0; i < 5; ++i) {
                const double x = c.x() - 8 + i * 4;
                p.drawLine(QPointF(x, c.y() - heights[i] / 2), QPointF(x, c.y() + heights[i] / 2));
            }
        }
    }

private:
    QString kind_;
};

}  // namespace

BookmarkMark::BookmarkMark(bool bookmarked, bool saving, QColor color, bool disc, QWidget* parent)
    : Tappable(parent), bookmarked_(bookmarked), saving_(saving), color_(color), disc_(disc) {
    setObjectName(QStringLiteral("BookmarkMark"));
    setProperty("bookmarked", bookmarked);
    setProperty("saving", saving);
    setToolTip(bookmarked ? QStringLiteral("In your library") : QStringLiteral("Add to library"));
    setFixedSize(32, 32);
    if (saving) {
        auto* spinner = new Spinner(18, color, this);
        spinner->setObjectName(QStringLiteral("BookmarkSpinner"));
        // Centres the 18 px spinner in the 32 px mark: (32 - 18) / 2 = 7.
        spinner->move(7, 7);
        // Without this the spinner would take the clicks meant for the mark.
        spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void BookmarkMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (disc_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawEllipse(rect());
    }
    // The disc stays while saving; the ribbon is left out because the spinner takes its place.
    if (saving_) return;
    paintRibbon(p, QRectF(10.5, 8.5, 11, 15), bookmarked_, color_);
}

// A hosted score wins: a song that is hosted and could also be hosted on demand gives "play".
QString openingKind(const CatalogSong& song) {
    if (song.hasHostedScore) return QStringLiteral("play");
    if (song.canHostOnDemand()) return QStringLiteral("cloud");
    return QStringLiteral("audio");
}

// Unknown facts are skipped, and so is a bar count of zero. A song in G major with 32 bars, tempo
// 119.6 and 3/4 time gives "G major", "32 bars", "120 BPM", "3/4".
QStringList listFacts(const CatalogSong& s) {
    QStringList out;
    if (s.key && !s.key->isEmpty()) out << *s.key;
    if (s.measures && *s.measures > 0)
        out << QString::number(*s.measures) + QStringLiteral(" bars");
    if (s.tempoBpm) out << QString::number(roundedTempo(*s.tempoBpm)) + QStringLiteral(" BPM");
    if (s.timeSignature && !s.timeSignature->isEmpty()) out << *s.timeSignature;
    return out;
}

// The key is not part of this line because the card shows it on its own. The line is never empty:
// with no facts known it reads "120 BPM".
QString cardFactsLine(const CatalogSong& s) {
    QStringList parts;
    if (s.measures && *s.measures > 0)
        parts << QString::number(*s.measures) + QStringLiteral(" bars");
    parts << QString::number(s.tempoBpm ? roundedTempo(*s.tempoBpm) : 120) + QStringLiteral(" BPM");
    if (s.timeSignature && !s.timeSignature->isEmpty()) parts << *s.timeSignature;
    return parts.join(QStringLiteral(" · "));
}

CatalogSongRow::CatalogSongRow(const CatalogSong& song, bool bookmarked, bool saving, bool last,
                               SongViewActions actions, QWidget* parent)
    : Tappable(parent), song_(song), last_(last) {
    setObjectName(QStringLiteral("CatalogSongRow"));
    onTap = actions.open;
    auto* row = new QHBoxLayout(this);
    // The extra pixel below all but the last row is room for the separator that paintEvent draws.
    row->setContentsMargins(14, 12, 14, last ? 12 : 13);
    row->setSpacing(14);
    auto* thumb = new ScoreThumbnail(std::nullopt, this);
    thumb->setFixedSize(48, 48);
    row->addWidget(thumb, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new ElidedLabel(song.title, 15, AppColors::ink, true);
    title->setObjectName(QStringLiteral("SongTitle"));
    texts->addWidget(title);
    if (!song.subtitle().isEmpty())
        texts->addWidget(new ElidedLabel(song.subtitle(), 12, AppColors::slate, false));
    auto* facts = new QHBoxLayout;
    facts->setSpacing(8);
    facts->addWidget(new DifficultyBadge(song.aggregateDifficulty));
    for (const QString& f : listFacts(song))
        facts->addWidget(text(f, 11, AppColors::slate, false, true));
    facts->addStretch(1);
    texts->addLayout(facts);
    // The text column takes all the spare width; its eliding labels ask for none themselves and
    // would otherwise be squeezed.
    row->addLayout(texts, 1);
    mark_ = new BookmarkMark(bookmarked, saving, QColor::fromRgba(AppColors::navy), false, this);
    // The mark gets its own action, separate from the row's, so saving a song does not go through
    // the open callback.
    mark_->onTap = actions.bookmark;
    row->addWidget(mark_, 0, Qt::AlignVCenter);
}

void CatalogSongRow::paintEvent(QPaintEvent*) {
    if (last_) return;
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(AppColors::sand));
}

CatalogSongCard::CatalogSongCard(const CatalogSong& song, bool bookmarked, bool saving,
                                 SongViewActions actions, QWidget* parent)
    : Tappable(parent), song_(song) {
    setObjectName(QStringLiteral("CatalogSongCard"));
    onTap = actions.open;
    auto* column = new QVBoxLayout(this);
    // The one pixel margin keeps the cover from painting over the card's border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    cover_ = new ScoreThumbnail(std::nullopt, this);
    column->addWidget(cover_, 1);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(12, 8, 12, 10);
    texts->setSpacing(2);
    auto* title = new ElidedLabel(song.title, 14, AppColors::ink, true);
    title->setObjectName(QStringLiteral("SongTitle"));
    texts->addWidget(title);
    if (!song.subtitle().isEmpty())
        texts->addWidget(new ElidedLabel(song.subtitle(), 12, AppColors::slate, false));
    if (song.key && !song.key->isEmpty())
        texts->addWidget(new ElidedLabel(*song.key, 12, AppColors::slate, false));
    auto* facts = new ElidedLabel(cardFactsLine(song), 10, AppColors::slate, false, true);
    facts->setObjectName(QStringLiteral("SongFacts"));
    texts->addWidget(facts);
    column->addLayout(texts);

    // The badge and both marks are children of the cover but in no layout, so they float above it.
    // The badge has a fixed place at the top left; the other two depend on the cover's size and
    // wait for resizeEvent.
    auto* badge = new DifficultyBadge(song.aggregateDifficulty, cover_);
    badge->move(10, 10);
    mark_ = new BookmarkMark(bookmarked, saving, Qt::white, true, cover_);
    mark_->onTap = actions.bookmark;
    openMark_ = new OpenMark(openingKind(song), cover_);
}

void CatalogSongCard::resizeEvent(QResizeEvent* e) {
    Tappable::resizeEvent(e);
    // Qt lets the layout handle the resize first, so the cover already has its new size. With a
    // cover 200 wide and 150 high, the bookmark goes to (160, 8) and the open mark to (164, 114).
    mark_->move(cover_->width() - mark_->width() - 8, 8);
    openMark_->move(cover_->width() - openMark_->width() - 8,
                    cover_->height() - openMark_->height() - 8);
}

void CatalogSongCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppColors::sand), 1));
    p.setBrush(QColor::fromRgba(AppColors::paper));
    // The half pixel inset centres the 1 px pen inside the widget; on the bare rectangle the outer
    // half of the line would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace md
