/*
 * Shows the MIDI inputs as a list that is rebuilt whole rather than updated in place. Opening the
 * sheet, the refresh button, a setupChanged signal and a tap on a row all lead to refresh(), which
 * awaits the device listing, replaces devices_ and calls rebuild(). The scan button goes through
 * toggleScan(), which flips scanning_ and rebuilds as well. The sheet can be closed while one of
 * these coroutines is suspended, so each holds a QPointer to it and tests that before touching
 * members again. The MidiInputService is held by reference and must outlive the sheet.
 */
#include "features/piano_mode/widgets/midi_picker_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/widgets/tappable.h"

namespace md {
namespace {
const QColor kSheetBackground(0x14, 0x13, 0x12);

// Colours the label through its palette instead of a style sheet. The parent owns the label, so
// callers only have to place it in a layout.
QLabel* text(const QString& s, double px, QColor colour, QWidget* parent,
             QFont::Weight weight = QFont::Normal) {
    auto* l = new QLabel(s, parent);
    l->setFont(AppFonts::font(AppFonts::body, px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// A row of the device list: icon, name over type, and the action word.
class DeviceRow : public Tappable {
public:
    // Keeps its own copy of the device: a replaced row lives on until its deferred deletion, when
    // devices_ may already hold another list.
    DeviceRow(const MidiDevice& d, QWidget* parent) : Tappable(parent), device_(d) {
        setMinimumHeight(56);
    }

protected:
    // Name and type sit at fixed offsets, 8 to 48 px from the top, which leaves equal margins in
    // the 56 px minimum height; the icon and the action word centre on the real height instead.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor icon =
            device_.connected ? QColor::fromRgba(AppColors::gold) : QColor(0x9A, 0x94, 0x8A);
        const QRectF box(16, height() / 2.0 - 10, 20, 20);
        QPen pen(icon, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        if (device_.isBluetooth()) {
            // The rune: a vertical stroke with two crossing arrows.
            const double x = box.center().x(), t = box.top() + 2, b = box.bottom() - 2;
            // One continuous stroke: upper left to lower right, to the foot, up the stem to the
            // top, then upper right to lower left. Changing the order of the points breaks the
            // figure.
            p.drawPolyline(
                QPolygonF({QPointF(x - 5, t + 5), QPointF(x + 5, b - 5), QPointF(x, b),
                           QPointF(x, t), QPointF(x + 5, t + 5), QPointF(x - 5, b - 5)}));
        } else {
            const double x = box.center().x();
            p.drawLine(QPointF(x, box.top() + 1), QPointF(x, box.bottom() - 1));
            p.drawLine(QPointF(x, box.top() + 8), QPointF(x - 5, box.top() + 5));
            p.drawLine(QPointF(x, box.top() + 12), QPointF(x + 5, box.top() + 9));
            p.setBrush(icon);
            p.drawEllipse(QPointF(x, box.bottom() - 1), 2, 2);
        }
        p.setPen(QColor(0xF3, 0xEF, 0xE6));
        p.setFont(AppFonts::font(AppFonts::body, 15, QFont::DemiBold));
        // Keeps 130 px for the action word, whose 114 px box ends 16 px before the edge. In a row
        // 400 px wide the name gets 52 to 270 and the word 270 to 384.
        const double right = width() - 130;
        p.drawText(QRectF(52, 8, right - 52, 22), Qt::AlignLeft | Qt::AlignVCenter, device_.name);
        p.setPen(QColor(0x9A, 0x94, 0x8A));
        p.setFont(AppFonts::font(AppFonts::body, 12));
        p.drawText(QRectF(52, 30, right - 52, 18), Qt::AlignLeft | Qt::AlignVCenter, device_.type);
        p.setPen(QColor::fromRgba(AppColors::gold));
        p.setFont(AppFonts::font(AppFonts::mono, 12, QFont::Bold));
        p.drawText(QRectF(right, 0, 114, height()), Qt::AlignRight | Qt::AlignVCenter,
                   device_.connected ? QStringLiteral("DISCONNECT") : QStringLiteral("CONNECT"));
    }

private:
    MidiDevice device_;
};
}  // namespace

MidiPickerSheet::MidiPickerSheet(MidiInputService& input, QWidget* parent)
    : QWidget(parent), input_(input) {
    setObjectName(QStringLiteral("MidiPickerSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 22);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(
        text(QStringLiteral("MIDI IN"), 18, QColor(0xF3, 0xEF, 0xE6), this, QFont::Bold));
    header->addStretch();
    // Created without text: rebuild() sets the caption from scanning_, so the button and body_
    // must both exist before the first rebuild().
    scanButton_ = new QPushButton(this);
    scanButton_->setFlat(true);
    scanButton_->setCursor(Qt::PointingHandCursor);
    scanButton_->setStyleSheet(
        QStringLiteral("color:#F3C969;font-weight:bold;border:none;padding:6px;"));
    connect(scanButton_, &QPushButton::clicked, this,
            [this] { fireAndForget(toggleScan(), "MidiInput"); });
    header->addWidget(scanButton_);
    auto* refreshButton = new QPushButton(QStringLiteral("⟳"), this);
    refreshButton->setObjectName(QStringLiteral("RefreshButton"));
    refreshButton->setToolTip(QStringLiteral("Refresh"));
    refreshButton->setFlat(true);
    refreshButton->setCursor(Qt::PointingHandCursor);
    refreshButton->setStyleSheet(
        QStringLiteral("color:#F3EFE6;font-size:18px;border:none;padding:4px;"));
    connect(refreshButton, &QPushButton::clicked, this,
            [this] { fireAndForget(refresh(), "MidiInput"); });
    header->addWidget(refreshButton);
    column->addLayout(header);
    // Holds everything that rebuild() throws away; the header lies outside it and survives.
    body_ = new QVBoxLayout;
    body_->setSpacing(0);
    column->addLayout(body_);
    column->addStretch();
    // Passing this as the context object drops the connection with the sheet, so a later signal
    // cannot reach a deleted one.
    connect(&input_, &MidiInputService::setupChanged, this,
            [this] { fireAndForget(refresh(), "MidiInput"); });
    // Fills the sheet at once from the still empty list; the refresh then puts in the real devices
    // when the listing arrives.
    rebuild();
    fireAndForget(refresh(), "MidiInput");
}

QSize MidiPickerSheet::sizeHint() const {
    // Counts 57 px a device, a 56 px row plus its divider, up to the 320 px at which the list
    // scrolls. Three devices give 150 + 171 = 321; six would need 342, so the hint stops at 470.
    return QSize(440, 150 + std::min(320, int(devices_.size()) * 57));
}

Task<> MidiPickerSheet::refresh() {
    QPointer<MidiPickerSheet> self(this);
    auto listing = input_.listDevices();
    QList<MidiDevice> devices = co_await std::move(listing);
    if (!self) co_return;
    devices_ = std::move(devices);
    rebuild();
}

Task<> MidiPickerSheet::toggleScan() {
    if (scanning_) {
        input_.stopBluetoothScan();
        scanning_ = false;
        rebuild();
        co_return;
    }
    // Set before the await, so the button offers STOP SCAN while the start is pending and a second
    // tap takes the stopping branch.
    scanning_ = true;
    rebuild();
    QPointer<MidiPickerSheet> self(this);
    MidiInputService& input = input_;
    co_await input.startBluetoothScan();
    // A scan that could not start leaves wired MIDI playing; offer it again.
    if (self && input.bluetoothUnavailable()) {
        scanning_ = false;
        rebuild();
    }
}

Task<> MidiPickerSheet::tapDevice(int row) {
    if (row < 0 || row >= devices_.size()) co_return;
    // A copy, because a refresh during the connect below can replace devices_ and leave a
    // reference dangling.
    const MidiDevice device = devices_[row];
    QPointer<MidiPickerSheet> self(this);
    if (device.connected) {
        input_.disconnect(device);
    } else {
        co_await input_.connect(device);
    }
    if (self) co_await refresh();
}

// Empties body_, then adds the Bluetooth notice if needed and exactly one of three contents: the
// missing system text, the empty list hint or the device rows.
void MidiPickerSheet::rebuild() {
    scanButton_->setText(scanning_ ? QStringLiteral("STOP SCAN") : QStringLiteral("SCAN BLE"));
    while (QLayoutItem* item = body_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deferred because a row's own tap handler may have led here. Hiding it first keeps
            // the old widget from showing over the new content until the event loop deletes it.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from its widget and has to be
        // freed here.
        delete item;
    }
    const QColor dim(0x9A, 0x94, 0x8A);
    if (input_.bluetoothUnavailable())
        body_->addWidget(text(QStringLiteral("Bluetooth LE is not available."), 13,
                              QColor::fromRgba(AppColors::red), this));
    if (!input_.isSupported()) {
        QLabel* none = text(QStringLiteral("No MIDI system was found: the ALSA sequencer is not "
                                           "available. When a JACK server is running as "
                                           "Melodrift starts, its MIDI ports are used instead."),
                            14, dim, this);
        none->setWordWrap(true);
        body_->addWidget(none);
        // The size hint depends on the device count, so the surrounding layout must be told to ask
        // for it again on each way out.
        updateGeometry();
        return;
    }
    if (devices_.isEmpty()) {
        for (const QString& line : {QStringLiteral("No MIDI devices found."),
                                    QStringLiteral("Plug in a USB keyboard or tap SCAN BLE.")}) {
            QLabel* l = text(line, 14, dim, this);
            l->setAlignment(Qt::AlignCenter);
            body_->addWidget(l);
        }
        updateGeometry();
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background:transparent;"));
    // Needs no parent here, since setWidget() below gives it to the scroll area.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < devices_.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(list);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,28);"));
            rows->addWidget(divider);
        }
        auto* row = new DeviceRow(devices_[i], list);
        // Captures the index, not the device. It stays valid because refresh() rebuilds the rows
        // in the same step that replaces devices_.
        row->onTap = [this, i] { fireAndForget(tapDevice(i), "MidiInput"); };
        rows->addWidget(row);
    }
    scroll->setWidget(list);
    scroll->setMaximumHeight(320);
    // Keeps the layout from squeezing a short list: two devices hold 114 px open, and from six on
    // the height is fixed at 320.
    scroll->setMinimumHeight(std::min(320, int(devices_.size()) * 57));
    body_->addWidget(scroll);
    updateGeometry();
}

QStringList MidiPickerSheet::shownTexts() const {
    QStringList out{QStringLiteral("MIDI IN"), scanButton_->text()};
    for (int i = 0; i < body_->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(body_->itemAt(i)->widget())) out << l->text();
    // Rows paint their text and contain no labels, so names come from devices_, and only when
    // rebuild() would have shown rows.
    for (const MidiDevice& d : devices_)
        if (input_.isSupported()) out << d.name;
    return out;
}

Task<> showMidiPicker(QWidget* context, MidiInputService& input) {
    SheetOptions options;
    options.background = kSheetBackground;
    options.isScrollControlled = true;
    auto sheet = showAdaptiveBottomSheet(
        context,
        [&input](QWidget* parent, SheetClose) { return new MidiPickerSheet(input, parent); },
        options);
    co_await std::move(sheet);
    // Runs however the sheet was closed and whether or not a scan was started, since scanning_
    // belonged to the sheet. The input must therefore stay alive until this coroutine ends.
    input.stopBluetoothScan();
}

}  // namespace md
