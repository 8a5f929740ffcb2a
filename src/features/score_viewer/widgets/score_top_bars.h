// The score screen's bars: the portrait app bar (back, title, view-mode
// toggle) and the one-row landscape top bar (back, centred title, toggle,
// instrument chip).
#pragma once
#include <QWidget>
#include <functional>

#include "features/playback/instrument.h"
#include "features/score_viewer/providers/score_viewer_state.h"
#include "shared/widgets/tappable.h"

class QLabel;

namespace md {

class InstrumentChip;
class ScoreRollToggle;

class BackButton : public Tappable {
public:
    explicit BackButton(QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Colour of the arrow strokes; no background is painted here.
    QColor color_;
};

class PortraitAppBar : public QWidget {
public:
    PortraitAppBar(ViewMode mode, QWidget* parent = nullptr);
    void set(const QString& title, ViewMode mode);
    // The bar has no callbacks of its own, so the owner attaches its handlers to the button and
    // the toggle through these accessors.
    BackButton* back() const { return back_; }
    ScoreRollToggle* toggle() const { return toggle_; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BackButton* back_;
    QLabel* title_;
    ScoreRollToggle* toggle_;
};

class LandscapeTopBar : public QWidget {
public:
    LandscapeTopBar(ViewMode mode, Instrument instrument, QWidget* parent = nullptr);
    void set(const QString& title, Instrument instrument, ViewMode mode);
    std::function<void()> onInstrumentTap;
    // Called from the toggle's onChanged, which the constructor sets. Replacing that handler
    // through toggle() would cut this callback off.
    std::function<void(ViewMode)> onViewModeChanged;
    BackButton* back() const { return back_; }
    ScoreRollToggle* toggle() const { return toggle_; }
    InstrumentChip* chip() const { return chip_; }
    // The full title as given to set(), even while the label shows a shortened one.
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // Must run after each change of title_ or of the label's width, as the label does not shorten
    // its text itself.
    void elide();
    BackButton* back_;
    QLabel* titleLabel_;
    ScoreRollToggle* toggle_;
    InstrumentChip* chip_;
    // Source for each shortening; the label's own text is derived from it and is not read back.
    QString title_;
};

}  // namespace md
