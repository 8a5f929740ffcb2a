// The kept picture of a score's engraved page, shown where the live page
// will be until that one has drawn the same.
#pragma once
#include <QImage>
#include <QWidget>

namespace md {

class EngravedPagePicture : public QWidget {
    Q_OBJECT
public:
    explicit EngravedPagePicture(QWidget* parent = nullptr);
    void setPicture(QImage picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
};

}  // namespace md
