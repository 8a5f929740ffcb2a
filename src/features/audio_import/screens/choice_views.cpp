/*
 * Builds the two views in which the user decides what happens to picked audio and to split stems.
 * Both work on an ImportScreenChoices object owned elsewhere: a tap changes that object first, and
 * refresh() then redraws cards, button and cropper from it. The croppers write their range into
 * the same object through a callback. The main button reads selection and range at the moment of
 * the click and passes them to the ChoiceViewActions callbacks, so the views start no import work
 * themselves.
 */
#include "features/audio_import/screens/choice_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/display_text.h"
#include "features/audio_import/widgets/audio_cropper.h"
#include "features/audio_import/widgets/choice_cards.h"
#include "features/audio_import/widgets/import_style.h"
#include "shared/widgets/outside_text.h"

namespace md {

namespace st = importstyle;

namespace {

const QColor kGold = QColor::fromRgba(AppColors::gold);

// Wraps content in a frameless, see-through area that scrolls only vertically. The area takes
// ownership of content, which is why the callers create it without a parent.
QScrollArea* scroller(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    area->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches autoFillBackground on for the widget it is
    // given; set earlier, this would be undone and the content would cover the dark background.
    content->setAutoFillBackground(false);
    return area;
}

QWidget* fileCard(const AudioImportPicked& picked, QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("fileCard"));
    // Lets a plain QWidget paint the background and border that its style sheet describes.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        st::panelSheet(QStringLiteral("fileCard"), QColor(255, 255, 255, 26), 1, 16));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new ImportIconView(ImportIcon::audioFile, kGold, 28, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = st::label(picked.fileName, st::body(15, QFont::Bold), Qt::white, card);
    name->setObjectName(QStringLiteral("fileName"));
    name->setMinimumWidth(40);
    // With the Ignored policy the text's own width no longer counts in the layout, so a long file
    // name cannot push the card wider. The minimum of 40 keeps part of it visible.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Shortened to a fixed 600 px rather than to the label's real width, so a resize needs no new
    // text. The tooltip is made from the full name.
    name->setText(
        name->fontMetrics().elidedText(displayText(picked.fileName), Qt::ElideRight, 600));
    name->setToolTip(plainToolTip(picked.fileName));
    auto* size = st::label(fileSizeText(picked.bytes.size()), st::mono(12), st::kGrey, card);
    size->setObjectName(QStringLiteral("fileSize"));
    texts->addWidget(name);
    texts->addWidget(size);
    row->addLayout(texts, 1);
    return card;
}

}  // namespace

// Built from top to bottom as file card, cropper, mode cards and button. The button has no text or
// icon until refresh() supplies them at the end.
PickedView::PickedView(const AudioImportPicked& picked, ImportScreenChoices& choices,
                       ChoiceViewActions actions, AudioCropperDeps cropper, QWidget* parent)
    : QWidget(parent), choices_(choices), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("pickedView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(fileCard(picked, this));
    // The cropper takes a list because the split view previews several stems with it; here the
    // list holds just the picked file. Each reported range replaces choices_.crop, which the
    // button reads when clicked.
    cropper_ = new AudioCropper(
        {picked.bytes}, kGold, QStringLiteral("Trim audio"), picked.fileName,
        [this](CropRange range) { choices_.crop = range; }, std::move(cropper), this);
    cropper_->setProperty("cropperKey", QStringLiteral("original-crop"));
    layout->addWidget(cropper_);
    // Audio that cannot be read cannot be split or transcribed.
    connect(&cropper_->session(), &NotifierBase::changed, this, [this] { refresh(); });
    layout->addWidget(
        st::label(QStringLiteral("Processing Mode"), st::display(18), Qt::white, this));

    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    // The order of the cards carries meaning: 0 is full audio, 1 is htdemucs and 2 is htdemucs6s.
    // tapCard and refresh() use the same numbers, so a card added or moved here means changing
    // both.
    cards_.append(new ChoiceCard(
        QStringLiteral("Full Audio (No Separation)"),
        QStringLiteral("Transcribe the entire audio track directly without separating individual "
                       "instruments. Ideal for solo recordings."),
        list));
    for (StemModel m : {StemModel::htdemucs, StemModel::htdemucs6s})
        cards_.append(new ChoiceCard(stemModelTitle(m), stemModelDescription(m), list));
    for (int i = 0; i < cards_.size(); ++i) {
        cards->addWidget(cards_[i]);
        cards_[i]->onTap = [this, i] { tapCard(i); };
    }
    cards->addStretch(1);
    layout->addWidget(scroller(list, this), 1);

    action_ = st::pillButton({}, std::nullopt, kGold, this);
    action_->setObjectName(QStringLiteral("processButton"));
    connect(action_, &QPushButton::clicked, this, [this] {
        if (choices_.fullAudio)
            actions_.transcribeFullAudio(choices_.crop);
        else
            actions_.splitStems(choices_.selectedModel, choices_.crop);
    });
    layout->addWidget(action_);
    // Comes last because refresh() uses cropper_, cards_ and action_, which must all exist by
    // then.
    refresh();
}

void PickedView::tapCard(int index) {
    if (index == 0)
        choices_.chooseFullAudio();
    else
        choices_.chooseModel(index == 1 ? StemModel::htdemucs : StemModel::htdemucs6s);
    refresh();
}

void PickedView::refresh() {
    // Full audio wins over the model: with fullAudio set and htdemucs6s still stored, the result
    // is 0, not 2. Without it, every model other than htdemucs falls to card 2.
    const int selected = choices_.fullAudio                              ? 0
                         : choices_.selectedModel == StemModel::htdemucs ? 1
                                                                         : 2;
    for (int i = 0; i < cards_.size(); ++i) cards_[i]->setSelected(i == selected);
    const QColor ink = QColor::fromRgba(AppColors::ink);
    if (choices_.fullAudio) {
        action_->setText(QStringLiteral("Transcribe Full Audio"));
        action_->setIcon(importIcon(ImportIcon::note, ink));
    } else {
        action_->setText(QStringLiteral("Split Stems"));
        action_->setIcon(importIcon(ImportIcon::mixer, ink));
    }
    // The cropper's session calls refresh() on each change, so the button is disabled as soon as
    // the audio turns out to be unreadable, without a tap.
    action_->setEnabled(!cropper_->session().state().unreadable);
}

// Keeps the cropper's dependencies in a member, unlike PickedView, because the cropper is built
// anew as the selection changes and needs them each time.
SplitView::SplitView(const AudioImportSplit& split, ImportScreenChoices& choices,
                     ChoiceViewActions actions, AudioCropperDeps cropper, QWidget* parent)
    : QWidget(parent)
    , split_(split)
    , choices_(choices)
    , actions_(std::move(actions))
    , cropperDeps_(std::move(cropper)) {
    setObjectName(QStringLiteral("splitView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(14);

    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(8);
    summaryRow->addWidget(
        new ImportIconView(ImportIcon::checkCircle, QColor::fromRgba(AppColors::green), 18, this));
    summary_ =
        st::label(stemSummaryText(int(split_.result.stems.size()), split_.result.processingMs),
                  st::mono(13), st::kGrey, this);
    summary_->setObjectName(QStringLiteral("splitSummary"));
    summaryRow->addWidget(summary_, 1);
    layout->addLayout(summaryRow);

    auto* headRow = new QHBoxLayout;
    auto* heading = st::label(QStringLiteral("Pick an instrument to transcribe"), st::display(20),
                              Qt::white, this);
    heading->setWordWrap(true);
    headRow->addWidget(heading, 1);
    multi_ = new MultiSelectPill(this);
    multi_->onTap = [this] { tapMultiSelect(); };
    headRow->addWidget(multi_, 0, Qt::AlignVCenter);
    layout->addLayout(headRow);

    auto* gridHolder = new QWidget;
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    int i = 0;
    for (const Stem& stem : split_.result.stems) {
        // The first stem of a type wins, the same one that transcribeStems finds. Skipping before
        // i is raised leaves no gap in the grid.
        if (cards_.count(stem.type)) continue;  // one card per stem type
        auto* card = new StemCard(stemMark(stem.type), displayLabel(stem.type), gridHolder);
        card->setObjectName(QStringLiteral("stem_") + toWireString(stem.type));
        const StemType type = stem.type;
        card->onTap = [this, type] { tapStem(type); };
        cards_[stem.type] = card;
        // Two cards to a row: the fifth card has i = 4 and lands in row 2, column 0.
        grid->addWidget(card, i / 2, i % 2);
        ++i;
    }
    // Gives the spare height to the empty row below the cards, so they stay at the top. With five
    // cards rowCount() is 3, and the stretch goes to row 3.
    grid->setRowStretch(grid->rowCount(), 1);
    layout->addWidget(scroller(gridHolder, this), 1);

    // An empty place between the grid and the button. _placeCropper fills it, so the cropper can
    // come and go without disturbing the rest of the layout.
    cropperSlot_ = new QVBoxLayout;
    cropperSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(cropperSlot_);

    transcribe_ =
        st::pillButton(QStringLiteral("Transcribe to Score"), ImportIcon::note, kGold, this);
    transcribe_->setObjectName(QStringLiteral("transcribeButton"));
    connect(transcribe_, &QPushButton::clicked, this, [this] {
        if (choices_.selectedStems.isEmpty()) return;
        actions_.transcribeStems(choices_.selectedStems, choices_.stemCrop);
    });
    layout->addWidget(transcribe_);
    refresh();
}

QString SplitView::summary() const {
    return summary_->text();
}

// Answers from the card as drawn, not from choices_, and gives false for a type that has no card
// in this result.
bool SplitView::stemSelected(StemType stem) const {
    auto it = cards_.find(stem);
    return it != cards_.end() && it->second->isSelected();
}

void SplitView::tapStem(StemType stem) {
    choices_.toggleStem(stem);
    // Every tap starts the preview again from the whole length.
    cropperKey_.clear();
    refresh();
}

void SplitView::tapMultiSelect() {
    const QString before = choices_.stemCropperKey();
    choices_.toggleMultiSelect();
    // Switching the mode alone need not change which stems are previewed. The cropper and the
    // range set in it are kept unless the key differs.
    if (choices_.stemCropperKey() != before) cropperKey_.clear();
    refresh();
}

// Brings the cropper in line with the selection: it stays when the key matches and stems are
// selected, goes when nothing is selected, and is otherwise replaced by a new one.
void SplitView::_placeCropper() {
    const QString key = choices_.stemCropperKey();
    if (cropper_ && key == cropperKey_ && !choices_.selectedStems.isEmpty()) return;
    if (cropper_) {
        // deleteLater waits for the event loop, so the old cropper is hidden at once to keep it
        // from showing beside the new one. Clearing the pointer makes the next call see that there
        // is none.
        cropper_->hide();
        cropper_->deleteLater();
        cropper_ = nullptr;
    }
    cropperKey_ = key;
    if (choices_.selectedStems.isEmpty()) return;
    QList<QByteArray> audios;
    // The audios follow the split result, whatever order the stems were tapped in. The selection
    // passed on for transcription keeps its own order.
    for (const Stem& stem : split_.result.stems)  // in the result's order
        if (choices_.selectedStems.contains(stem.type)) audios.append(stem.bytes);
    cropper_ = new AudioCropper(
        audios, kGold, choices_.stemTrimTitle(), std::nullopt,
        [this](CropRange range) { choices_.stemCrop = range; }, cropperDeps_, this);
    cropper_->setProperty("cropperKey", key);
    cropperSlot_->addWidget(cropper_);
}

// Called after each tap and at the end of the constructor. It takes everything from choices_, so a
// selection made before this view was built shows at once, with its cropper.
void SplitView::refresh() {
    for (auto& [type, card] : cards_) card->setSelected(choices_.selectedStems.contains(type));
    multi_->setSelected(choices_.multiSelect);
    _placeCropper();
    transcribe_->setEnabled(!choices_.selectedStems.isEmpty());
}

}  // namespace md
