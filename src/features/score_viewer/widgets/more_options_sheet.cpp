/*
 * Builds the options sheet for playback, zoom and export, and keeps it in step with three
 * notifiers. A tap calls a notifier or starts a coroutine; the notifiers' changed signals lead
 * back to follow(), which rewrites the controls from the current state. Running exports are
 * tracked by format in exporting_, and follow() turns that into the busy look. Once the sheet has
 * been painted it also holds a page prepared for the current score, and asks for a new one when
 * the score changes or an export ends.
 */
#include "features/score_viewer/widgets/more_options_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/theme/app_fonts.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/data/playback_controls.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/instrument_picker.h"
#include "features/score_viewer/widgets/menu_row.h"
#include "features/score_viewer/widgets/panel_icons.h"
#include "features/score_viewer/widgets/stepper_button.h"
#include "features/score_viewer/widgets/viewer_palette.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tappable.h"

namespace md {

namespace {
// A quarter turn at a time, one turn a second.
constexpr int kExportSpinnerStepsPerTurn = 4;

// The switch has no default, so compilers can warn about an enumerator that is not handled. The
// return after it covers values outside the enumerators.
PanelIcon formatIcon(ExportFormat f) {
    switch (f) {
        case ExportFormat::musicXml:
            return PanelIcon::code;
        case ExportFormat::midi:
            return PanelIcon::piano;
        case ExportFormat::image:
            return PanelIcon::image;
        case ExportFormat::pdf:
            return PanelIcon::pdf;
        case ExportFormat::audio:
            return PanelIcon::audioFile;
    }
    return PanelIcon::code;
}

QPixmap formatTile(ExportFormat f, double dpr = 2) {
    // 32 logical pixels at a ratio of 2 make a 64 by 64 pixmap. Setting the ratio before the
    // painter opens lets the drawing below stay in logical units, with the 16-pixel icon centred
    // at (32 - 16) / 2 = 8.
    QPixmap pm(QSize(int(32 * dpr), int(32 * dpr)));
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = exportFormatColor(f);
    tint.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0, 0, 32, 32), 9, 9);
    paintPanelIcon(p, formatIcon(f), QRectF(8, 8, 16, 16), exportFormatColor(f));
    return pm;
}

QString currentXml(OmrNotifier& scores) {
    const OmrState& s = scores.state();
    // An empty string stands both for no result and for a result without MusicXML; follow() treats
    // the two alike as no score.
    return s.hasResult() ? s.result->musicXml : QString();
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = AppFonts::font(AppFonts::body, 11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    l->setContentsMargins(0, 6, 0, 6);
    return l;
}

QWidget* divider(QWidget* parent) {
    auto* d = new QWidget(parent);
    d->setFixedHeight(1);
    d->setAttribute(Qt::WA_StyledBackground);
    d->setStyleSheet(QStringLiteral("background: #1E2E48;"));
    return d;
}
}  // namespace

// A switch that shows a value without flipping itself. A tap runs onTap, and the knob moves when
// setOn is called, so it does not get ahead of the real state.
class ToggleSwitch : public Tappable {
public:
    explicit ToggleSwitch(QWidget* parent) : Tappable(parent) { setFixedSize(46, 26); }
    bool on = false;
    void setOn(bool value) {
        if (value == on) return;
        on = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? ViewerPalette::accent : ViewerPalette::outline);
        p.drawRoundedRect(rect(), 13, 13);
        p.setBrush(on ? ViewerPalette::darkText : QColor(Qt::white));
        // The knob's centre is 13 from either end, so it moves from 13 to 46 - 13 = 33. Its radius
        // of 9 leaves 4 pixels around it in the 26-pixel track.
        p.drawEllipse(QPointF(on ? width() - 13 : 13, 13), 9, 9);
    }
};

// One row: icon, label filling the row, the control at its end.
static QWidget* optionRow(PanelIcon icon, const QString& label, QWidget* trailing,
                          QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("option-row-") + label);
    row->setFixedHeight(52);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(14);
    auto* iconLabel = new QLabel(row);
    // 40 physical pixels at a ratio of 2 make a 20-pixel icon.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(2);
    {
        // The inner scope ends the painter before the pixmap is handed to the label, as a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&pm);
        paintPanelIcon(p, icon, QRectF(0, 0, 20, 20), Qt::white);
    }
    iconLabel->setPixmap(pm);
    lay->addWidget(iconLabel);
    auto* text = new QLabel(label, row);
    text->setFont(AppFonts::font(AppFonts::body, 15, QFont::Medium));
    text->setStyleSheet(QStringLiteral("color: white;"));
    // The stretch of 1 gives the label the spare width, which pushes the control to the row's end.
    lay->addWidget(text, 1);
    // The control was created with another parent, so the row takes it over here and will delete
    // it.
    trailing->setParent(row);
    lay->addWidget(trailing);
    return row;
}

// Shows the chosen format with its subtitle. The public fields have no setters: follow() writes
// them and then calls update() itself, and any other writer has to do the same.
class FormatButton : public Tappable {
public:
    explicit FormatButton(QWidget* parent) : Tappable(parent) {
        setObjectName(QStringLiteral("format-button"));
        setToolTip(QStringLiteral("Select export format"));
        setFixedHeight(56);
    }
    ExportFormat format = ExportFormat::audio;
    QString subtitle;
    bool busy = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(busy ? 0.5 : 1.0);
        p.setPen(QPen(ViewerPalette::outline, 1));
        p.setBrush(ViewerPalette::box);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.drawPixmap(QPointF(12, 12), formatTile(format));
        p.setPen(Qt::white);
        p.setFont(AppFonts::font(AppFonts::body, 14, QFont::DemiBold));
        p.drawText(QRectF(56, 9, width() - 90, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   exportFormatLabel(format));
        const QFont small = AppFonts::font(AppFonts::body, 11);
        p.setFont(small);
        p.setPen(ViewerPalette::grey);
        const QString elided =
            QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, width() - 90);
        p.drawText(QRectF(56, 29, width() - 90, 18), Qt::AlignLeft | Qt::AlignVCenter, elided);
        paintPanelIcon(p, PanelIcon::arrowDown, QRectF(width() - 30, height() / 2.0 - 8, 16, 16),
                       ViewerPalette::grey);
    }
};

// Shows an icon with a label, or a spinner while busy. The busy flag changes just the look here; a
// second export of the same format is refused in tapExport.
class ExportButton : public Tappable {
public:
    explicit ExportButton(QWidget* parent) : Tappable(parent) {
        setObjectName(QStringLiteral("export-button"));
        setAccessibleName(QStringLiteral("Export"));
        setFixedSize(112, 56);
        spinner_ = new Spinner(20, ViewerPalette::accent, this);
        // A picture export engraves and captures meanwhile, and every redraw
        // of the spinner recomposes the whole window on this thread where the
        // window shows web pages: Qt copies all of the window's pixels for
        // the composition (about 20 ms at 1728x972 in software), which held
        // the export's page back by a third at twelve redraws a second.
        spinner_->setStepsPerTurn(kExportSpinnerStepsPerTurn);
        spinner_->setObjectName(QStringLiteral("export-spinner"));
        // Centres the 20-pixel spinner in the fixed 112 by 56 button, at 46 and 18. A change to
        // the fixed size has to be repeated here.
        spinner_->setGeometry((112 - 20) / 2, (56 - 20) / 2, 20, 20);
        spinner_->hide();
    }
    bool busy = false;
    void setBusy(bool value) {
        busy = value;
        spinner_->setVisible(value);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(busy ? ViewerPalette::outline : ViewerPalette::accent);
        p.drawRoundedRect(rect(), 14, 14);
        // The spinner is a child widget that paints over this background, so the icon and label
        // are left out to keep them from showing behind it.
        if (busy) return;
        paintPanelIcon(p, PanelIcon::share, QRectF(18, height() / 2.0 - 9, 18, 18),
                       ViewerPalette::darkText);
        p.setPen(ViewerPalette::darkText);
        p.setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
        p.drawText(QRectF(42, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Export"));
    }

private:
    Spinner* spinner_;
};

class WideButton : public Tappable {
public:
    WideButton(const QString& text, QWidget* parent) : Tappable(parent), text_(text) {
        setObjectName(QStringLiteral("export-video-button"));
        setAccessibleName(text);
        setFixedHeight(52);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ViewerPalette::accent, 1.2));
        p.setBrush(Qt::NoBrush);
        // The inset is half of the 1.2 pen, so the outline stays inside the widget instead of
        // being clipped at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 14, 14);
        p.setPen(ViewerPalette::accent);
        p.setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// Creates the controls first, then connects the notifiers, then calls follow() once to fill in the
// values. follow() uses nearly all the child pointers without null checks, so it must not run
// before the last control exists. The playback, viewer and scores entries of deps must be set,
// since they are used without a check; the exporter, the page hold and the video sheet may be
// empty.
MoreOptionsSheet::MoreOptionsSheet(ViewerControlsDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("more-options-sheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    auto* body = new QWidget;
    body_ = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(22, 10, 22, 22);
    column->setSpacing(4);
    scroll->setWidget(body);
    // Watches the body for its first paint event, the sign that the sheet has reached the screen.
    body->installEventFilter(this);

    auto* handle = new QWidget(body);
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: #1E2E48; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    PlaybackNotifier* playback = deps_.playback;
    column->addWidget(caption(QStringLiteral("PLAYBACK"), body));
    metronome_ = new ToggleSwitch(body);
    metronome_->setObjectName(QStringLiteral("metronome-switch"));
    metronome_->onTap = [this] { tapMetronome(); };
    column->addWidget(optionRow(PanelIcon::timer, QStringLiteral("Metronome"), metronome_, body));
    background_ = new ToggleSwitch(body);
    background_->setObjectName(QStringLiteral("background-switch"));
    // Asks for the opposite of what is shown. The switch itself moves when the notifier reports
    // the change and follow() runs.
    background_->onTap = [this] { setBackgroundPlayback(!background_->on); };
    column->addWidget(
        optionRow(PanelIcon::headset, QStringLiteral("Background playback"), background_, body));
    // The pick goes straight to the notifier, and its change signal brings the new instrument back
    // to the button through follow(). The callback captures the notifier and not the sheet.
    instrument_ = new InstrumentMenuButton(
        playback->state().instrument, [playback](Instrument i) { playback->setInstrument(i); },
        body);
    column->addWidget(
        optionRow(PanelIcon::musicNote, QStringLiteral("Instrument"), instrument_, body));

    column->addSpacing(6);
    column->addWidget(divider(body));
    column->addSpacing(6);
    column->addWidget(caption(QStringLiteral("DISPLAY"), body));
    auto* zoomBox = new QWidget(body);
    auto* zoomRow = new QHBoxLayout(zoomBox);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(4);
    zoomOut_ = new StepperButton(PanelIcon::minus, 30, zoomBox);
    zoomOut_->setObjectName(QStringLiteral("zoom-out"));
    zoomOut_->action = [this] { tapZoomOut(); };
    zoom_ = new QLabel(zoomBox);
    zoom_->setObjectName(QStringLiteral("zoom-text"));
    zoom_->setFixedWidth(42);
    zoom_->setAlignment(Qt::AlignCenter);
    zoom_->setFont(AppFonts::font(AppFonts::mono, 13, QFont::Bold));
    zoom_->setStyleSheet(QStringLiteral("color: #F3C969;"));
    zoomIn_ = new StepperButton(PanelIcon::plus, 30, zoomBox);
    zoomIn_->setObjectName(QStringLiteral("zoom-in"));
    zoomIn_->action = [this] { tapZoomIn(); };
    zoomRow->addWidget(zoomOut_);
    zoomRow->addWidget(zoom_);
    zoomRow->addWidget(zoomIn_);
    column->addWidget(optionRow(PanelIcon::zoom, QStringLiteral("Score Zoom"), zoomBox, body));

    column->addSpacing(6);
    column->addWidget(divider(body));
    column->addSpacing(6);
    column->addWidget(caption(QStringLiteral("EXPORT"), body));
    // The export controls share one container so that follow() can swap them for the "No score
    // loaded." label in a single step.
    exportControls_ = new QWidget(body);
    auto* exportColumn = new QVBoxLayout(exportControls_);
    exportColumn->setContentsMargins(0, 4, 0, 0);
    exportColumn->setSpacing(12);
    auto* exportRow = new QHBoxLayout;
    exportRow->setSpacing(10);
    format_ = new FormatButton(exportControls_);
    format_->onTap = [this] { openFormatMenu(); };
    export_ = new ExportButton(exportControls_);
    export_->onTap = [this] { tapExport(); };
    exportRow->addWidget(format_, 1);
    exportRow->addWidget(export_);
    exportColumn->addLayout(exportRow);
    auto* video = new WideButton(QStringLiteral("Export Video"), exportControls_);
    video->onTap = [this] { tapExportVideo(); };
    exportColumn->addWidget(video);
    column->addWidget(exportControls_);
    noScore_ = new QLabel(QStringLiteral("No score loaded."), body);
    noScore_->setObjectName(QStringLiteral("no-score"));
    noScore_->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    noScore_->setFont(AppFonts::font(AppFonts::body, 14));
    column->addWidget(noScore_);
    column->addStretch(1);

    // With the sheet as the receiver, Qt drops these connections when the sheet is destroyed, so
    // follow() cannot be called on a deleted object.
    connect(deps_.playback, &NotifierBase::changed, this, &MoreOptionsSheet::follow);
    connect(deps_.viewer, &NotifierBase::changed, this, &MoreOptionsSheet::follow);
    connect(deps_.scores, &NotifierBase::changed, this, &MoreOptionsSheet::follow);
    // Fills the controls before anything is shown. The sheet is not painted yet, so the page hold
    // inside follow() does nothing this time.
    follow();
}

QSize MoreOptionsSheet::sizeHint() const {
    // The height comes from the body because a QScrollArea limits its own size hint, which could
    // make the sheet shorter than its content.
    return QSize(420, body_->sizeHint().height());
}

bool MoreOptionsSheet::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event before the body handles it, so at this point the paint has begun
    // but is not done. Passing the event on below lets the body paint as usual.
    if (event->type() == QEvent::Paint && !painted_) {
        watched->removeEventFilter(this);
        afterFirstPaint();
    }
    return QWidget::eventFilter(watched, event);
}

void MoreOptionsSheet::afterFirstPaint() {
    if (painted_) return;
    // Also opens the gate in holdExportPageFor, which refuses to work until this is set. The zero
    // timer runs after control returns to the event loop, and with this as its context it is
    // cancelled if the sheet goes first.
    painted_ = true;
    // A picture export would otherwise start its page, and engrave the
    // score on it, only when tapped. Starting a web view holds the window's
    // thread for a while, so it waits until the sheet is on the screen.
    QTimer::singleShot(0, this, [this] { holdExportPageFor(currentXml(*deps_.scores)); });
}

void MoreOptionsSheet::holdExportPageFor(const QString& musicXml) {
    // exportPageXml_ remembers the score of the last request. When it is unset it equals no
    // string, not even an empty one, so the first call after a reset goes through; a repeat with
    // the same score returns here.
    if (!painted_ || !deps_.holdExportPage || exportPageXml_ == musicXml) return;
    // Recorded before the callback runs, so that a nested follow() would find the same score and
    // return instead of asking again.
    exportPageXml_ = musicXml;
    // The new hold comes first, so the page is not let go in between.
    std::shared_ptr<void> next = deps_.holdExportPage(musicXml);
    exportPageHold_ = std::move(next);
}

// The one place that copies state into the controls. It runs on any notifier change and after the
// sheet's own changes to the format or to exporting_, so it has to be cheap to repeat and must not
// trigger the controls' callbacks.
void MoreOptionsSheet::follow() {
    const PlaybackState& s = deps_.playback->state();
    metronome_->setOn(s.isMetronomeEnabled);
    background_->setOn(s.backgroundPlaybackEnabled);
    instrument_->setInstrument(s.instrument);
    const double zoom = deps_.viewer->state().zoomMultiplier;
    zoom_->setText(zoomPercentText(zoom));
    zoomOut_->setEnabledForTaps(canZoomOut(zoom));
    zoomIn_->setEnabledForTaps(canZoomIn(zoom));
    const QString xml = currentXml(*deps_.scores);
    const bool hasScore = !xml.isEmpty();
    // Another score, or the score changed: the engraving ahead follows it.
    holdExportPageFor(xml);
    exportControls_->setVisible(hasScore);
    noScore_->setVisible(!hasScore);
    // Looks at the selected format alone. selectFormat refuses to change while that format is
    // exporting, so the busy look stays until the export ends.
    const bool busy = isExporting(selectedFormat_);
    format_->format = selectedFormat_;
    format_->subtitle = exportFormatSubtitle(selectedFormat_, s.instrument, s.bpm);
    format_->busy = busy;
    // An empty onTap is what marks the button as disabled: formatButtonEnabled() reads it, and
    // openFormatMenu() checks that before building a menu.
    format_->onTap =
        busy ? std::function<void()>() : std::function<void()>([this] { openFormatMenu(); });
    format_->update();
    export_->setBusy(busy);
}

void MoreOptionsSheet::selectFormat(ExportFormat format) {
    // Also covers a menu that was opened before an export began: a late pick is ignored and the
    // selection stays on the running format.
    if (isExporting(selectedFormat_)) return;
    selectedFormat_ = format;
    follow();
}

QMenu* MoreOptionsSheet::openFormatMenu() {
    // Gives null while an export of the selected format runs. Otherwise the menu is returned
    // already open, because the popup does not block.
    if (!formatButtonEnabled()) return nullptr;
    QMenu* menu = makeDarkMenu(this, QStringLiteral("format-menu"));
    for (ExportFormat f : kExportFormats) {
        addMenuRow(
            menu,
            {formatTile(f), exportFormatLabel(f), exportFormatSuffix(f), f == selectedFormat_},
            [this, f] { selectFormat(f); });
    }
    popupInWindow(menu, format_);
    return menu;
}

void MoreOptionsSheet::tapExport() {
    // Copied first, so that the busy check, the set entry and the request refer to the same
    // format.
    const ExportFormat f = selectedFormat_;
    if (isExporting(f)) return;
    // Inserted before follow(), which reads the set to turn the buttons busy. runExport erases the
    // entry when it is done; an early exit added in between would leave the format locked.
    exporting_.insert(f);
    follow();
    const PlaybackState& s = deps_.playback->state();
    // The score and title are taken now and moved into the coroutine, so later changes in the
    // notifiers do not reach the running export.
    QVariantMap data{{QStringLiteral("musicXml"), currentXml(*deps_.scores)},
                     {QStringLiteral("title"), deps_.viewer->state().scoreTitle}};
    // The sheet goes in as a QPointer and the rest by value, so the export can go on after the
    // sheet is closed.
    fireAndForget(runExport(QPointer<MoreOptionsSheet>(this), deps_.exporter, std::move(data),
                            exportRequestFor(f, s.bpm, s.instrument)),
                  "ScoreViewer");
}

Task<> MoreOptionsSheet::runExport(QPointer<MoreOptionsSheet> self, ScoreExporter exporter,
                                   QVariantMap data, ExportRequest request) {
    // Stays unset on success, and then no message is shown.
    std::optional<QString> message;
    int duration = 4000;
    try {
        // A missing exporter takes the same path as a failed export, so the user gets a message
        // and the busy state is cleared.
        if (!exporter) throw ExportException(kExportFailedMessage);
        co_await exporter(std::move(data), request.format, request.bpm, request.instrument);
    } catch (const ExportException& e) {
        message = e.message();
    } catch (const std::exception& e) {
        // An ExportException carries text meant for the user and is shown as it is. For other
        // exceptions the detail goes to the log, and the user sees the general message.
        log::write(QStringLiteral("ScoreViewer"),
                   QStringLiteral("export failed: ") + QString::fromUtf8(e.what()));
        message = kExportFailedMessage;
        duration = 4000;
    }
    // A sheet closed meanwhile shows nothing.
    if (!self) co_return;
    if (message) SnackBar::show(self, *message, SnackKind::failure, duration);
    // Erased before the follow() below, which would otherwise still find the format busy. Success
    // and both kinds of failure pass through here.
    self->exporting_.erase(request.format);
    // A picture export took the page that was engraving ahead: the next
    // export finds one again (asked for only now, once the save dialog is done).
    self->exportPageXml_.reset();
    // Clears the busy look and, because the remembered score was just reset, also requests a page
    // for the score that is current now.
    self->follow();
}

void MoreOptionsSheet::tapExportVideo() {
    // Without a factory for the video sheet the tap does nothing.
    if (!deps_.makeVideoExportSheet) return;
    SheetOptions options;
    options.background = ViewerPalette::panel;
    options.shape = SheetShape{24, 24, 0, 0};
    options.isScrollControlled = true;
    // Copied out of deps_ so that the coroutine does not depend on this sheet staying alive.
    auto make = deps_.makeVideoExportSheet;
    // The lambda captures nothing and takes its values as parameters. Coroutine parameters are
    // copied into the coroutine's frame, whereas captures would live in the temporary lambda,
    // which is gone after this statement while the coroutine may still be suspended.
    fireAndForget(
        [](QWidget* context, std::function<QWidget*(QWidget*, SheetClose)> make,
           SheetOptions options) -> Task<> {
            // Named first: a temporary inside co_await is destroyed twice by GCC 12.
            SheetBuilder builder = [make](QWidget* parent, SheetClose close) {
                return make(parent, std::move(close));
            };
            auto shown = showAdaptiveBottomSheet(context, std::move(builder), options);
            co_await std::move(shown);
        }(this, make, options),
        "ScoreViewer");
}

void MoreOptionsSheet::tapZoomOut() {
    const double zoom = deps_.viewer->state().zoomMultiplier;
    // Checks the limit again because this method can be called without going through the button.
    // The step starts from the notifier's value, not from the rounded text on the label.
    if (!canZoomOut(zoom)) return;
    fireAndForget(deps_.viewer->setZoomMultiplier(zoomedOut(zoom)), "ScoreViewer");
}

void MoreOptionsSheet::tapZoomIn() {
    const double zoom = deps_.viewer->state().zoomMultiplier;
    // The same check at the upper limit. The label and both buttons update when the viewer's
    // change signal reaches follow().
    if (!canZoomIn(zoom)) return;
    fireAndForget(deps_.viewer->setZoomMultiplier(zoomedIn(zoom)), "ScoreViewer");
}

bool MoreOptionsSheet::canZoomOutNow() const {
    // Reports what the button shows, as set by the last follow(), and not a fresh calculation from
    // the viewer's state.
    return zoomOut_->enabledForTaps();
}
bool MoreOptionsSheet::canZoomInNow() const {
    return zoomIn_->enabledForTaps();
}
QString MoreOptionsSheet::zoomText() const {
    return zoom_->text();
}

void MoreOptionsSheet::tapMetronome() {
    deps_.playback->toggleMetronome();
}

void MoreOptionsSheet::setBackgroundPlayback(bool enabled) {
    // Starts an asynchronous change without waiting for it. The switch is not touched here; it
    // follows the notifier.
    fireAndForget(deps_.playback->setBackgroundPlayback(enabled), "ScoreViewer");
}

bool MoreOptionsSheet::metronomeShown() const {
    return metronome_->on;
}
bool MoreOptionsSheet::backgroundShown() const {
    return background_->on;
}
bool MoreOptionsSheet::hasExportControls() const {
    // isHidden() tells whether the container itself was hidden. isVisible() would also be false
    // while the sheet has not been shown yet, even with a score loaded.
    return !exportControls_->isHidden();
}
bool MoreOptionsSheet::formatButtonEnabled() const {
    // There is no separate enabled flag, so follow() must keep emptying onTap while an export is
    // running.
    return bool(format_->onTap);
}
bool MoreOptionsSheet::exportButtonBusy() const {
    return export_->busy;
}
QString MoreOptionsSheet::formatSubtitle() const {
    return format_->subtitle;
}

void showMoreOptionsSheet(QWidget* context, ViewerControlsDeps deps) {
    SheetOptions options;
    options.background = ViewerPalette::panel;
    options.shape = SheetShape{24, 24, 0, 0};
    options.isScrollControlled = true;
    fireAndForget(
        [](QWidget* context, ViewerControlsDeps deps, SheetOptions options) -> Task<> {
            // Named first: a temporary inside co_await is destroyed twice by GCC 12.
            SheetBuilder builder = [deps](QWidget* parent, SheetClose) {
                // The close callback is ignored, since this sheet returns no value and does not
                // close itself. The builder holds its own copy of deps and passes another to the
                // sheet.
                return new MoreOptionsSheet(deps, parent);
            };
            auto shown = showAdaptiveBottomSheet(context, std::move(builder), options);
            co_await std::move(shown);
        }(context, std::move(deps), options),
        "ScoreViewer");
}

}  // namespace md
