/*
 * Builds the screen's entry view, with cards for uploading, recording and importing a link, and
 * the list in which a track is confirmed. Both views do no work of their own: clicks end in
 * callbacks handed to the constructors. The start view creates its cards once and moves them
 * between a one-column and a two-column layout as its width changes. In the link card, each change
 * of the text is reported and then decides whether the fetch button is enabled. The track list
 * shows its cards at once and fills in thumbnails whenever the loader delivers them.
 */
#include "features/audio_import/screens/start_views.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/audio_import/widgets/import_style.h"
#include "shared/widgets/tappable.h"

namespace md {

namespace st = importstyle;

namespace {

const QColor kGold = QColor::fromRgba(AppColors::gold);
const QColor kRed = QColor::fromRgba(AppColors::red);

QWidget* badge(ImportIcon icon, const QColor& color, QWidget* parent) {
    return new ImportBadge(icon, color, 56, 32, 0.12, parent);
}

// The platform chips: pills that wrap onto a new line when the card is narrow.
class ChipRow : public QWidget {
public:
    ChipRow(QStringList names, QWidget* parent) : QWidget(parent), names_(std::move(names)) {
        setObjectName(QStringLiteral("platformChips"));
        // An ignored width lets the card become narrower than the chips' preferred size, which is
        // what makes them wrap. The height-for-width flag makes the layout ask heightForWidth()
        // for the matching height.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // One row of chips is 22 px high and gives 23; two rows take 22 + 8 + 22 = 52 and give 53.
    int heightForWidth(int w) const override { return int(place(w).bottom() + 1); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override {
        // Follows the present width, so the minimum height grows as the chips wrap; 320 stands in
        // while the width is still 0.
        return {60, heightForWidth(width() > 0 ? width() : 320)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(st::mono(11));
        // Uses the same boxes that heightForWidth() measures, so the drawn rows match the height
        // the layout was asked for.
        const QList<QRectF> boxes = boxesFor(width());
        for (int i = 0; i < boxes.size(); ++i) {
            p.setPen(QPen(QColor(255, 255, 255, 36), 1));
            p.setBrush(Qt::NoBrush);
            // Half a pixel inwards on each side keeps the 1 px outline within the box.
            p.drawRoundedRect(boxes[i].adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
            p.setPen(st::kGrey);
            p.drawText(boxes[i], Qt::AlignCenter, names_[i]);
        }
    }

private:
    // Places the chips from left to right, 8 px apart, each as wide as its text plus 10 px on
    // either side. With chips of 60, 70 and 80 px in a width of 150, the second starts at 68 and
    // ends at 138; the third would end at 226 and moves to x = 0, y = 30.
    QList<QRectF> boxesFor(int width) const {
        const QFontMetrics fm(st::mono(11));
        QList<QRectF> out;
        double x = 0, y = 0;
        for (const QString& n : names_) {
            const double w = fm.horizontalAdvance(n) + 20, h = 22;
            // The test for x > 0 keeps a chip that is wider than the whole row on its line;
            // without it, such a chip at the start would leave an empty row above.
            if (x > 0 && x + w > width) {
                x = 0;
                y += h + 8;
            }
            out.append(QRectF(x, y, w, h));
            x += w + 8;
        }
        return out;
    }
    QRectF place(int width) const {
        QRectF all;
        // Uniting a null rectangle with a box gives that box, so no special first step is needed.
        // Without names the result stays null.
        for (const QRectF& r : boxesFor(width)) all |= r;
        return all;
    }
    QStringList names_;
};

// Returns an empty card and hands its layout back through the pointer. StartView uses one pointer
// for all its cards, so a card has to be filled before the next one is created.
QWidget* card(const QString& name, QWidget* parent, QVBoxLayout** layout) {
    auto* c = new QWidget(parent);
    c->setObjectName(name);
    c->setAttribute(Qt::WA_StyledBackground);
    c->setStyleSheet(
        st::panelSheet(name, QColor(255, 255, 255, 30), 1.5, 20, QColor(0x0E, 0x18, 0x28, 200)));
    auto* l = new QVBoxLayout(c);
    l->setContentsMargins(24, 24, 24, 24);
    l->setSpacing(10);
    *layout = l;
    return c;
}

// A filler that absorbs spare height between a card's text and its button. It starts hidden, and
// hidden widgets take no room; _arrange() shows it when two cards stand side by side and may
// differ in content height.
QWidget* flexibleSpace(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    w->setMinimumHeight(0);
    w->hide();
    return w;
}

// Appends badge, title and description to the card's layout; the caller adds the card's controls
// below them.
void addHeading(QVBoxLayout* l, QWidget* parent, ImportIcon icon, const QColor& color,
                const QString& title, const QString& description) {
    l->addWidget(badge(icon, color, parent), 0, Qt::AlignLeft);
    auto* t = st::label(title, st::display(20), Qt::white, parent);
    t->setWordWrap(true);
    l->addWidget(t);
    auto* d = st::label(description, st::body(13), st::kGrey, parent);
    d->setObjectName(QStringLiteral("description"));
    d->setWordWrap(true);
    // setStyleSheet() replaces the whole sheet, so the label's existing rules are repeated in
    // front of the addition.
    d->setStyleSheet(d->styleSheet() + QStringLiteral(";line-height:140%"));
    l->addWidget(d);
}

// A thumbnail with its duration badge, or a dark box with a note.
class Thumbnail : public QWidget {
public:
    Thumbnail(QString duration, QWidget* parent) : QWidget(parent), duration_(std::move(duration)) {
        setObjectName(QStringLiteral("thumbnail"));
        setFixedSize(96, 64);
    }
    // Meant for an image that arrives after the card is shown; until then, or after a null image,
    // the note box is drawn.
    void setImage(QImage image) {
        image_ = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        if (image_.isNull()) {
            p.fillRect(rect(), QColor(0x16, 0x20, 0x30));
            paintImportIcon(p, ImportIcon::note, QRectF(36, 20, 24, 24), st::kGrey);
        } else {
            // Scaled to cover the box, with the overhang cut evenly by the clip. A 480 × 360 image
            // becomes 96 × 72 and is drawn at y = -4, which loses 4 px at the top and at the
            // bottom.
            const QImage scaled =
                image_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(
                QPointF((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0),
                scaled);
        }
        if (duration_.isEmpty()) return;
        p.setClipping(false);
        p.setFont(st::mono(10));
        const QFontMetrics fm(p.font());
        // The extra 8 px of width leave 4 px on each side of the duration; the box then sits 4 px
        // from the right and bottom edges.
        const QRectF text(0, 0, fm.horizontalAdvance(duration_) + 8, fm.height() + 2);
        const QRectF box(width() - 4 - text.width(), height() - 4 - text.height(), text.width(),
                         text.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(0.75 * 255)));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, duration_);
    }

private:
    QString duration_;
    QImage image_;
};

// One search result as a tappable row. Being the best match changes the object name, the tag above
// the title and the border, but not how a tap is handled.
class CandidateCard : public Tappable {
public:
    CandidateCard(const YouTubeCandidate& c, bool best, QWidget* parent)
        : Tappable(parent), best_(best) {
        setObjectName(best ? QStringLiteral("bestCandidate") : QStringLiteral("candidate"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        thumbnail_ = new Thumbnail(c.duration, this);
        row->addWidget(thumbnail_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        if (best) {
            auto* tag =
                st::label(QStringLiteral("BEST MATCH"), st::mono(9, QFont::Bold), kGold, this);
            QFont f = tag->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            tag->setFont(f);
            texts->addWidget(tag);
            texts->addSpacing(2);
        }
        auto* title = st::label(c.title, st::body(14, QFont::Bold), Qt::white, this);
        title->setObjectName(QStringLiteral("candidateTitle"));
        title->setWordWrap(true);
        // Caps the title at two lines plus 2 px: a line spacing of 20 gives 42. Longer titles are
        // cut off there.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(title);
        texts->addSpacing(4);
        auto* author = st::label(c.author, st::body(12), st::kGrey, this);
        // A long author name would otherwise demand its full width and push the row wider than the
        // list.
        author->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(author);
        row->addLayout(texts, 1);
        // Minus 4 takes back part of the row's spacing of 12, so the gap before the icon comes to
        // 8.
        row->addSpacing(8 - 12);
        row->addWidget(new ImportIconView(ImportIcon::download, kGold, 22, this));
        // Presses on the text pass through to the card, which handles the tap. This has to follow
        // the creation of the labels, as it covers the ones that exist at this point.
        for (QLabel* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    Thumbnail* thumbnail() const { return thumbnail_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double bw = best_ ? 1.5 : 1.0;
        p.setPen(QPen(best_ ? kGold : QColor(255, 255, 255, 26), bw));
        p.setBrush(QColor(255, 255, 255, 10));
        // Moves the outline inwards by half the pen's width (0.75 px for the best match), so no
        // part of it falls outside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 16, 16);
    }

private:
    bool best_;
    Thumbnail* thumbnail_ = nullptr;
};

}  // namespace

// chooseFile, startRecording and fetchLink are called without a check and must be set; linkEdited
// may be left empty. The initial link is in the field before textChanged is connected, so it isn't
// reported as an edit.
StartView::StartView(const QString& linkText, StartViewActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("idleView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll->viewport()->setAutoFillBackground(false);
    holder_ = new QWidget;
    holder_->setAutoFillBackground(false);
    scroll->setWidget(holder_);
    // Needed a second time because setWidget() turns the fill back on, which would paint over the
    // transparent scroll area.
    holder_->setAutoFillBackground(false);
    outer->addWidget(scroll);

    QVBoxLayout* l = nullptr;
    upload_ = card(QStringLiteral("uploadCard"), holder_, &l);
    addHeading(l, upload_, ImportIcon::audioFile, kGold, QStringLiteral("Upload a file"),
               QStringLiteral("Drop in an audio file \u2014 we'll split it into stems and convert "
                              "your chosen instrument to sheet music."));
    uploadStretch_ = flexibleSpace(upload_);
    l->addWidget(uploadStretch_);
    choose_ = st::pillButton(QStringLiteral("Choose file"), ImportIcon::upload, kGold, upload_);
    choose_->setObjectName(QStringLiteral("chooseFile"));
    l->addWidget(choose_);
    l->addSpacing(2);
    auto* foot =
        st::label(QStringLiteral("MP3 \u00B7 WAV \u00B7 FLAC \u00B7 M4A \u00B7 up to 25 MB"),
                  st::mono(11), QColor(0x9C, 0xA3, 0xAF, int(0.7 * 255)), upload_);
    l->addWidget(foot, 0, Qt::AlignHCenter);

    recordCard_ = card(QStringLiteral("recordCard"), holder_, &l);
    addHeading(l, recordCard_, ImportIcon::mic, kRed, QStringLiteral("Record live from your mic"),
               QStringLiteral("Hum a tune, play your instrument, or sing the melody. Up to 5 "
                              "minutes."));
    record_ =
        st::pillButton(QStringLiteral("Start recording"), ImportIcon::recordDot, kRed, recordCard_);
    record_->setObjectName(QStringLiteral("startRecording"));
    l->addWidget(record_);

    linkCard_ = card(QStringLiteral("linkCard"), holder_, &l);
    addHeading(l, linkCard_, ImportIcon::link, kGold, QStringLiteral("Import from link"),
               QStringLiteral("Paste a YouTube, Spotify, Instagram, or TikTok URL."));
    link_ = new QLineEdit(linkText, linkCard_);
    link_->setObjectName(QStringLiteral("linkField"));
    link_->setFont(st::mono(13));
    link_->setPlaceholderText(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    link_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    link_->setMinimumHeight(44);
    // The wide right margin keeps the link's text from running under the paste button.
    link_->setTextMargins(4, 0, 36, 0);
    link_->setStyleSheet(
        QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,0.06);"
                       "border:1px solid rgba(255,255,255,0.14);border-radius:12px;padding:0 8px}"
                       "QLineEdit:focus{border:1.5px solid %1}")
            .arg(st::cssColor(kGold)));
    QPalette pal = link_->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(0x9C, 0xA3, 0xAF, 128));
    link_->setPalette(pal);
    // A child of the field and in no layout, so that it lies on top of the input; eventFilter()
    // sets its position.
    paste_ = new QPushButton(link_);
    paste_->setObjectName(QStringLiteral("paste"));
    paste_->setToolTip(QStringLiteral("Paste from clipboard"));
    paste_->setIcon(importIcon(ImportIcon::paste, st::kGrey, 18));
    paste_->setCursor(Qt::PointingHandCursor);
    paste_->setFixedSize(32, 32);
    paste_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:0}"));
    connect(paste_, &QPushButton::clicked, this, [this] {
        const QString text = QGuiApplication::clipboard()->text();
        // A clipboard without text leaves the typed link alone. Pasted text goes through
        // textChanged like typing, so it is reported and updates the fetch button.
        if (!text.isEmpty()) link_->setText(text);
    });
    l->addWidget(link_);
    // The field's resizes reach this view through the filter, and the paste button moves with
    // them.
    link_->installEventFilter(this);
    l->addWidget(new ChipRow({QStringLiteral("YouTube"), QStringLiteral("Spotify"),
                              QStringLiteral("Instagram"), QStringLiteral("TikTok")},
                             linkCard_));
    linkStretch_ = flexibleSpace(linkCard_);
    l->addWidget(linkStretch_);
    fetch_ = st::pillButton(QStringLiteral("Fetch audio"), ImportIcon::download, kGold, linkCard_);
    fetch_->setObjectName(QStringLiteral("fetchAudio"));
    l->addWidget(fetch_);

    connect(choose_, &QPushButton::clicked, this, [this] { actions_.chooseFile(); });
    connect(record_, &QPushButton::clicked, this, [this] { actions_.startRecording(); });
    // Passes the link without surrounding spaces, while the field keeps what was typed.
    connect(fetch_, &QPushButton::clicked, this, [this] {
        const QString link = link_->text().trimmed();
        if (!link.isEmpty()) actions_.fetchLink(link);
    });
    connect(link_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Reports the text untrimmed, exactly as the field holds it.
        if (actions_.linkEdited) actions_.linkEdited(text);
        refresh();
    });
    // Puts the cards into a layout before any width is known; resizeEvent() switches to two
    // columns if there is room. The refresh after it sets the fetch button for the initial link,
    // which sent no signal.
    _arrange(false);
    refresh();
}

void StartView::refresh() {
    // Text made only of spaces counts as empty and keeps the button disabled.
    fetch_->setEnabled(!link_->text().trimmed().isEmpty());
}

// Keeps the paste button 6 px from the field's right edge and centred in height: in a field of 300
// × 44 the 32 px button goes to (262, 6). The event is passed on, so the field still handles its
// own resize.
bool StartView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == link_ && e->type() == QEvent::Resize)
        paste_->move(link_->width() - paste_->width() - 6,
                     (link_->height() - paste_->height()) / 2);
    return QWidget::eventFilter(watched, e);
}

void StartView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The cards sit inside 24 px margins.
    const bool two = twoColumnsFor(width() - 48);
    // Rebuilds the layout when the column count changes, not at each step of a window being
    // dragged.
    if (!arranged_ || two != twoColumns_) _arrange(two);
}

// Deleting the layout leaves the cards alive as children of holder_, so the same widgets, with the
// typed link, go into the new one.
void StartView::_arrange(bool twoColumns) {
    arranged_ = true;
    twoColumns_ = twoColumns;
    // Has to come first: a widget that still has a layout doesn't accept another.
    delete holder_->layout();
    auto* column = new QVBoxLayout(holder_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    if (twoColumns) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        // Equal stretch factors give both cards the same share of the width; the recording card
        // then spans the full width below them.
        row->addWidget(upload_, 1);
        row->addWidget(linkCard_, 1);
        column->addLayout(row);
        column->addWidget(recordCard_);
    } else {
        column->addWidget(upload_);
        column->addWidget(recordCard_);
        column->addWidget(linkCard_);
    }
    column->addStretch(1);
    // Cards in one row share a height, so the fillers push the buttons of the shorter card down to
    // its bottom edge. In one column each card keeps its natural height and needs none.
    uploadStretch_->setVisible(twoColumns);
    linkStretch_->setVisible(twoColumns);
}

// Lists the candidates in the order received and treats the first as the best match. onSelect and
// onBack must hold callables, while the thumbnail loader may be empty. Without candidates, the
// heading, the explanation and the way back remain.
TrackPickerView::TrackPickerView(const AudioImportPickingTrack& picking,
                                 std::function<void(YouTubeCandidate)> onSelect,
                                 std::function<void()> onBack, ThumbnailLoader thumbnails,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("trackPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(10);
    layout->addWidget(
        st::label(QStringLiteral("Confirm the track"), st::display(22), Qt::white, this));
    auto* explain = st::label(
        QStringLiteral("Spotify links can't be downloaded directly, so we searched YouTube for "
                       "\u201C") +
            picking.label +
            QStringLiteral("\u201D. Pick the correct version before we process it."),
        st::body(13), st::kGrey, this);
    explain->setObjectName(QStringLiteral("pickerExplanation"));
    explain->setWordWrap(true);
    layout->addWidget(explain);

    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(12);
    for (int i = 0; i < picking.candidates.size(); ++i) {
        // A copy, which the tap handler keeps for itself; picking needn't outlive the constructor.
        const YouTubeCandidate c = picking.candidates[i];
        auto* cardWidget = new CandidateCard(c, i == 0, list);
        cardWidget->onTap = [onSelect, c] { onSelect(c); };
        // Without a loader or an address the card keeps its note box.
        if (thumbnails && !c.thumbnailUrl.isEmpty()) {
            // The image may arrive after the card is gone. The guard then reads as null and the
            // image is dropped; a plain pointer would dangle. A null image is ignored too.
            QPointer<CandidateCard> guard(cardWidget);
            thumbnails(c.thumbnailUrl, cardWidget, [guard](QImage image) {
                if (guard && !image.isNull()) guard->thumbnail()->setImage(std::move(image));
            });
        }
        cards_.append(cardWidget);
        rows->addWidget(cardWidget);
    }
    // Keeps a short list at the top, with the cards at their own height.
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // setWidget turned it on
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll->viewport()->setAutoFillBackground(false);
    // The list takes the spare height and scrolls within it, so the button below stays in view
    // however many candidates there are.
    layout->addWidget(scroll, 1);
    back_ = st::pillButton(QStringLiteral("None of these \u2014 go back"), ImportIcon::back,
                           st::kGrey, this, st::ButtonKind::text);
    back_->setObjectName(QStringLiteral("noneOfThese"));
    back_->setFont(st::body(14, QFont::DemiBold));
    connect(back_, &QPushButton::clicked, this, [onBack] { onBack(); });
    layout->addWidget(back_, 0, Qt::AlignHCenter);
}

}  // namespace md
