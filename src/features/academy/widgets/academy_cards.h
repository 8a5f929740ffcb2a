// The academy path's cards: the section banner (gold, or muted with "JUMP
// HERE" when locked), the footer cards of each part and the graduation card.
#pragma once
#include <QColor>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace md {

// State is fixed at construction. A PinnedSectionGroup takes the banner over as its child and
// moves it by hand, relying on its fixed height.
class AcademySectionBanner : public QWidget {
    Q_OBJECT

public:
    // Both heights include the shadow drawn inside the widget.
    static constexpr int kHeight = 108;
    static constexpr int kLockedHeight = 116;

    AcademySectionBanner(int index, const QString& title, const QString& description, bool locked,
                  std::function<void()> onJump, QWidget* parent = nullptr);
    bool isLocked() const { return locked_; }
    int sectionIndex() const { return index_; }
    // Null on an open banner, which builds no button, so test it before use.
    QPushButton* jumpButton() const { return jump_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int index_;
    bool locked_;
    QPushButton* jump_ = nullptr;
};

// One accent colours the outline, the button and, thinned, the fill.
class ProceedCard : public QWidget {
    Q_OBJECT

public:
    ProceedCard(const QString& title, const QString& description, QColor accent,
                const QString& buttonLabel, std::function<void()> onTap, QWidget* parent = nullptr);
    // Set by the constructor and owned by the card as its child; callers must not delete it.
    QPushButton* button() const { return button_; }
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor accent_;
    QString title_;
    QPushButton* button_;
};

// Takes no callback and has no button, so it just informs.
class LockedFooterCard : public QWidget {
    Q_OBJECT

public:
    LockedFooterCard(const QString& title, const QString& message, QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    const QString& message() const { return message_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QString message_;
};

// Its wording is fixed, so it has no state to pass or read.
class GraduationCard : public QWidget {
    Q_OBJECT

public:
    explicit GraduationCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace md
