// A player's round 38 x 38 avatar: the picture when one loads, else a
// diagonal gradient chosen by the name with the name's initial in white.
#pragma once
#include <QImage>
#include <QWidget>
#include <memory>

namespace md {

class AvatarImages;

class LeagueAvatar : public QWidget {
public:
    // Loads photoUrl through images when both are given.
    LeagueAvatar(const QString& name, const QString& photoUrl, std::shared_ptr<AvatarImages> images,
                 QWidget* parent = nullptr);
    const QString& initial() const { return initial_; }
    int gradientIndex() const { return gradient_; }
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString initial_;
    int gradient_;
    QImage picture_;
};

}  // namespace md
