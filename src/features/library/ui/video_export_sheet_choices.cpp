// The video export sheet's choices: the view, orientation, hands and audio
// rows drawn again on every change, with their cards, toggle and pictures, and
// the crop area's spinner, the Export button and the progress row's state.
#include "features/library/ui/video_export_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/theme/app_fonts.h"
#include "features/library/ui/video_export_sheet_detail.h"
#include "features/library/video_export/hands_webgl_check.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tappable.h"

namespace md {
namespace {

using video_export_sheet_detail::accent;

// One option of a selector or a chip: a rounded card with a label and an
// optional second line, outlined in the accent when chosen.
class ChoiceCard : public Tappable {
public:
    ChoiceCard(QString label, QString detail, bool chosen, bool enabled, int height,
               QWidget* parent)
        : Tappable(parent)
        , label_(std::move(label))
        , detail_(std::move(detail))
        , chosen_(chosen)
        , enabled_(enabled) {
        // The name is built from label_ because the initialiser list has already moved the text
        // out of the label parameter, which would leave nothing reliable to read. The View row's
        // first card is thus named "choice-Piano Roll".
        setObjectName(QStringLiteral("choice-") + label_);
        setFixedHeight(height);
        setMinimumWidth(72);
    }
    const QString& label() const { return label_; }
    bool chosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(enabled_ ? 1.0 : 0.5);
        // A 2 px pen reaches 1 px to either side of its path, so the inset of 1 keeps a chosen
        // card's outline from being cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(chosen_ ? accent() : QColor(255, 255, 255, 40), chosen_ ? 2 : 1));
        p.setBrush(QColor(255, 255, 255, chosen_ ? 20 : 8));
        p.drawRoundedRect(r, 12, 12);
        const QColor ink = chosen_ ? accent() : QColor::fromRgba(0xFFE5E7EBu);
        QRectF text = r;
        if (icon) {
            // The picture above the label, or beside it on a wide card.
            const bool beside = !detail_.isEmpty();
            // A card with a detail line takes the wide form. At 56 px high, r runs from 1 to 55
            // and a 22 px box is centred on 28. Without a detail, as on the 70 px View cards, the
            // box spans 10 to 32 from the top and the label is centred in what lies below 31.
            const QRectF box = beside ? QRectF(r.left() + 14, r.center().y() - 11, 22, 22)
                                      : QRectF(r.center().x() - 16, r.top() + 9, 32, 22);
            p.setPen(QPen(ink, 1.5));
            // The card's fill is still the current brush here. Left in place, it would also fill
            // the rounded rectangles that the pictures draw as outlines.
            p.setBrush(Qt::NoBrush);
            icon(p, box);
            text = beside ? r.adjusted(30, 0, 0, 0) : r.adjusted(0, 30, 0, 0);
        }
        // Needed for cards without a picture too: their pen is still that of the outline, which on
        // an unchosen card is a faint white.
        p.setPen(ink);
        p.setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
        if (detail_.isEmpty()) {
            p.drawText(text, Qt::AlignCenter, label_);
            return;
        }
        // The two lines meet near the middle without overlapping: on a 56 px card mid is 28, the
        // label's area ends at 30 and the detail's begins at 31.
        const double mid = text.center().y();
        p.drawText(QRectF(text.left(), text.top(), text.width(), mid - text.top() + 2),
                   Qt::AlignHCenter | Qt::AlignBottom, label_);
        p.setPen(QColor::fromRgba(0xFF9CA3AFu));
        p.setFont(AppFonts::font(AppFonts::body, 11));
        p.drawText(QRectF(text.left(), mid + 3, text.width(), text.bottom() - mid - 3),
                   Qt::AlignHCenter | Qt::AlignTop, detail_);
    }

public:
    // Called from paintEvent with the pen already in the card's ink and no brush. Left empty, the
    // text has the whole card to itself, as on the audio chips.
    std::function<void(QPainter&, QRectF)> icon;

private:
    QString label_, detail_;
    bool chosen_, enabled_;
};

// A rounded track whose knob slides in 200 ms: on, an accent track with a
// dark knob at the right; off, a dim outlined track with a grey knob at the
// left.
class SquareToggle : public Tappable {
public:
    SquareToggle(bool on, bool enabled, QWidget* parent)
        : Tappable(parent), on_(on), enabled_(enabled) {
        setObjectName(QStringLiteral("hands-toggle"));
        setFixedSize(46, 26);
        // The knob starts at its resting place, so a toggle made anew by rebuild() appears
        // settled; only slideTo() sets it moving.
        knob_ = on ? 1.0 : 0.0;
        anim_.setDuration(200);
        connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            knob_ = v.toDouble();
            update();
        });
    }
    bool isOn() const { return on_; }
    // The slide starts from wherever the knob is now, so a second tap in mid-slide turns it back
    // without a jump. The track's colours follow on_ and change at once, while the knob takes its
    // time.
    void slideTo(bool on) {
        on_ = on;
        anim_.stop();
        anim_.setStartValue(knob_);
        anim_.setEndValue(on ? 1.0 : 0.0);
        anim_.start();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(enabled_ ? 1.0 : 0.5);
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent());
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            p.setBrush(QColor(255, 255, 255, 18));
        }
        p.drawRoundedRect(track, 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? QColor::fromRgba(0xFF0A1422u) : QColor::fromRgba(0xFF9CA3AFu));
        // The 20 px knob keeps a margin of 3 at both ends: with a width of 46, x goes from 3 (off)
        // to 23 (on), where the knob's right edge is at 43.
        const double x = 3 + knob_ * (width() - 26);
        p.drawRoundedRect(QRectF(x, 3, 20, 20), 6, 6);
    }

private:
    bool on_, enabled_;
    double knob_ = 0;
    QVariantAnimation anim_;
};

// Small outline pictures of the three layouts and the two frame shapes.
void rollPicture(QPainter& p, QRectF b) {
    p.drawRoundedRect(b, 3, 3);
    for (int i = 1; i <= 3; ++i) {
        const double x = b.left() + b.width() * i / 4;
        // The odd lines begin 3 px lower than the middle one, and all three stop 1 px above the
        // horizontal line drawn last.
        p.drawLine(QPointF(x, b.top() + 4 + 3 * (i % 2)), QPointF(x, b.bottom() - 6));
    }
    p.drawLine(QPointF(b.left(), b.bottom() - 5), QPointF(b.right(), b.bottom() - 5));
}

void sheetPicture(QPainter& p, QRectF b) {
    p.drawRoundedRect(b, 3, 3);
    for (int i = 1; i <= 3; ++i) {
        const double y = b.top() + b.height() * i / 4;
        p.drawLine(QPointF(b.left() + 4, y), QPointF(b.right() - 4, y));
    }
}

void combinedPicture(QPainter& p, QRectF b) {
    p.drawRoundedRect(b, 3, 3);
    // The same share of the height that CombinedFrameSource::sheetHeightFor gives the score strip
    // in the video itself; a change there would leave this picture out of step.
    const double split = b.top() + b.height() * 0.35;
    p.drawLine(QPointF(b.left(), split), QPointF(b.right(), split));
    p.drawLine(QPointF(b.left() + 4, b.top() + 4), QPointF(b.right() - 4, b.top() + 4));
    for (int i = 1; i <= 3; ++i) {
        const double x = b.left() + b.width() * i / 4;
        p.drawLine(QPointF(x, split + 3), QPointF(x, b.bottom() - 3));
    }
}

void framePicture(QPainter& p, QRectF b, bool tall) {
    // In the 22 px box of an orientation card this gives 12.1 by 22 for portrait and 22 by 13.2
    // for landscape, close to the real frame shapes but not exact.
    const QSizeF s =
        tall ? QSizeF(b.width() * 0.55, b.height()) : QSizeF(b.width(), b.height() * 0.6);
    p.drawRoundedRect(QRectF(b.center() - QPointF(s.width() / 2, s.height() / 2), s), 2, 2);
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(AppFonts::font(AppFonts::body, 12, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    return l;
}

}  // namespace

bool VideoExportSheet::showsAudioRow() const {
    // Asked of the player at every rebuild(). buildRequest() tests the same flag and falls back to
    // solo without audio, so a mode chosen earlier can't reach a request while its row is hidden.
    return deps_.playbackState().hasAudio;
}

bool VideoExportSheet::showsBackingChip() const {
    return deps_.playbackState().hasStems;
}

bool VideoExportSheet::showsHandsRow() const {
    // buildRequest() applies the same condition to showHands. hands_ itself is left alone in sheet
    // view, so going back to another view brings the choice back.
    return mode_ != VideoViewMode::sheet;
}

void VideoExportSheet::chooseMode(VideoViewMode mode) {
    // The running export already has its own copy of the request, so a change now would show a
    // choice the video doesn't have.
    if (exporting_) return;
    mode_ = mode;
    // A card's chosen state is fixed when it is made, so moving the outline takes new cards.
    rebuild();
}

void VideoExportSheet::chooseOrientation(VideoOrientation orientation) {
    if (exporting_) return;
    orientation_ = orientation;
    rebuild();
}

void VideoExportSheet::chooseAudioMode(PlaybackAudioMode mode) {
    if (exporting_) return;
    audioMode_ = mode;
    rebuild();
}

void VideoExportSheet::setHands(bool on) {
    if (exporting_) return;
    hands_ = on;
    // The wish is kept even where hands can't be drawn; drawability is weighed separately, in
    // rebuild() and buildRequest().
    if (deps_.keepHandsChoice) deps_.keepHandsChoice(on);
    rebuild();
}

void VideoExportSheet::rebuild() {
    while (QLayoutItem* item = choices_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion has to wait for the event loop, because rebuild() often runs inside the
            // onTap of one of these very cards. Hiding them first keeps the old row from showing
            // along with the new one.
            w->hide();
            w->deleteLater();
        }
        // Taking a row out of the layout doesn't remove its widgets, which belong to the host, so
        // they are taken out one by one. The search goes one level deep: a row nested within a row
        // would leave its widgets behind.
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    QWidget* host = choices_->parentWidget();
    const bool enabled = !exporting_;
    auto addRow = [&](const QList<ChoiceCard*>& cards) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        for (ChoiceCard* c : cards) row->addWidget(c, 1);
        choices_->addLayout(row);
    };
    auto card = [&](QString label, QString detail, bool chosen, int height,
                    std::function<void()> onTap, std::function<void(QPainter&, QRectF)> icon = {}) {
        auto* c =
            new ChoiceCard(std::move(label), std::move(detail), chosen, enabled, height, host);
        c->icon = std::move(icon);
        // While exporting, a card gets no handler at all; its enabled flag only dims the painting.
        if (enabled) c->onTap = std::move(onTap);
        return c;
    };

    choices_->addWidget(sectionLabel(QStringLiteral("View"), host));
    addRow({card(
                QStringLiteral("Piano Roll"), {}, mode_ == VideoViewMode::pianoRoll, 70,
                [this] { chooseMode(VideoViewMode::pianoRoll); }, rollPicture),
            card(
                QStringLiteral("Combined"), {}, mode_ == VideoViewMode::combined, 70,
                [this] { chooseMode(VideoViewMode::combined); }, combinedPicture),
            card(
                QStringLiteral("Sheet"), {}, mode_ == VideoViewMode::sheet, 70,
                [this] { chooseMode(VideoViewMode::sheet); }, sheetPicture)});

    choices_->addWidget(sectionLabel(QStringLiteral("Orientation"), host));
    addRow({card(
                QStringLiteral("Portrait"), QStringLiteral("9:16"),
                orientation_ == VideoOrientation::portrait, 56,
                [this] { chooseOrientation(VideoOrientation::portrait); },
                [](QPainter& p, QRectF b) { framePicture(p, b, true); }),
            card(
                QStringLiteral("Landscape"), QStringLiteral("16:9"),
                orientation_ == VideoOrientation::landscape, 56,
                [this] { chooseOrientation(VideoOrientation::landscape); },
                [](QPainter& p, QRectF b) { framePicture(p, b, false); })});

    if (showsHandsRow()) {
        auto* row = new QHBoxLayout();
        auto* label = new QLabel(QStringLiteral("Piano Hands"), host);
        label->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
        row->addWidget(label, 1);
        // An optional without a value is unequal to false, so hands not yet checked count as
        // drawable. Only a check that answered no switches the toggle off.
        const bool drawable = handsDrawable_ != false;
        auto* toggle = new SquareToggle(hands_ && drawable, enabled && drawable, host);
        // This handler doesn't ask exporting_ as setHands() does. It relies on runExport() calling
        // rebuild() once the flag is set, which replaces the toggle with one that has no handler.
        if (enabled && drawable)
            toggle->onTap = [this, toggle] {
                // Only the request reads it: the knob slides, nothing is rebuilt.
                hands_ = !hands_;
                if (deps_.keepHandsChoice) deps_.keepHandsChoice(hands_);
                toggle->slideTo(hands_);
            };
        row->addWidget(toggle);
        choices_->addLayout(row);
        if (!drawable) {
            auto* why = new QLabel(kHandsNoWebGlMessage, host);
            why->setObjectName(QStringLiteral("hands-unavailable"));
            why->setWordWrap(true);
            why->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
            choices_->addWidget(why);
        }
    }

    if (showsAudioRow()) {
        choices_->addWidget(sectionLabel(QStringLiteral("Audio"), host));
        QList<ChoiceCard*> chips{card(QStringLiteral("Instrument"), {},
                                      audioMode_ == PlaybackAudioMode::solo, 36,
                                      [this] { chooseAudioMode(PlaybackAudioMode::solo); })};
        // Asked only within the Audio row, so stems without audio show nothing.
        if (showsBackingChip())
            chips << card(QStringLiteral("Backing"), {}, audioMode_ == PlaybackAudioMode::backing,
                          36, [this] { chooseAudioMode(PlaybackAudioMode::backing); });
        chips << card(QStringLiteral("Original"), {}, audioMode_ == PlaybackAudioMode::original, 36,
                      [this] { chooseAudioMode(PlaybackAudioMode::original); });
        addRow(chips);
    }

    // The crop area: a spinner while the preview is made, then the cropper.
    auto* cropLayout = static_cast<QVBoxLayout*>(cropArea_->layout());
    // Unlike the choices, the crop area is not emptied on a rebuild, so the cropper keeps its
    // state. The count keeps a second spinner from being added when a choice is tapped during
    // loading.
    if (loadingAudio_ && cropLayout->count() == 0) {
        auto* row = new QHBoxLayout();
        row->addWidget(new Spinner(16, accent(), cropArea_));
        auto* text = new QLabel(QStringLiteral("Preparing crop preview…"), cropArea_);
        text->setObjectName(QStringLiteral("crop-preparing"));
        text->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
        row->addWidget(text, 1);
        cropLayout->addLayout(row);
    }
    // Disabling the area disables the cropper inside it as well.
    cropArea_->setEnabled(enabled);

    exportButton_->setVisible(!exporting_);
    // startExport() refuses on the same flag, so a call that doesn't come from the button is held
    // back too.
    exportButton_->setEnabled(!loadingAudio_);
    progressArea_->setVisible(exporting_);
    // Never the busy form: a styled bar draws it full, as if all were done.
    progressBar_->setRange(0, 1000);
    // The range must be set first, since a progress bar ignores a value outside it. Rendering at
    // 0.42 gives 0.42 × 950 = 399.
    progressBar_->setValue(videoExportBarPermille(phase_, progress_));
    // onProgress() compares against this text to skip needless repaints, so it must match the
    // current phase after every rebuild.
    phaseText_->setText(phaseLabel());
}

}  // namespace md
