// The gold card that opens a section of the practice path: a small
// letter-spaced label, the section's title in large type and a score glyph.
#pragma once
#include <QWidget>

namespace md {

class SectionBanner : public QWidget {
public:
    static constexpr int kHeight = 104;  // with the space around it on the path
    SectionBanner(QString label, QString title, QWidget* parent = nullptr);
    const QString& label() const { return label_; }
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    QString title_;
};

}  // namespace md
