// What the shell reads of the features, as small interfaces the composition
// root fills: whose account the footer shows, which score is held for playing
// and the playback values of the now-playing footer.
#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

#include "core/async.h"

namespace md {

// The signed-in account as the account footer shows it.
struct ShellAccount {
    bool isAnonymous = true;
    QString displayName;
    QString email;
    QString photoUrl;  // empty when the account has no photo
};

class CurrentUserSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Nothing while nobody is signed in.
    virtual std::optional<ShellAccount> currentUser() const = 0;

Q_SIGNALS:
    // Someone signed in or out, or the account changed.
    void changed();
};

// Account photos from the network: https only, no credentials, a size cap
// and time-outs. A null image when the photo cannot be had (never throws).
class AccountPhotoSource {
public:
    virtual ~AccountPhotoSource() = default;
    virtual Task<QImage> load(QString url) = 0;
};

// The score held for playing, known by its library id or its content hash.
struct CurrentScore {
    std::optional<QString> id;
    std::optional<QString> hash;
};

class CurrentScoreSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Nothing while no score is held.
    virtual std::optional<CurrentScore> currentScore() const = 0;

Q_SIGNALS:
    // The held score may have changed.
    void changed();
};

// The playback values the footer shows and the toggle it calls.
class NowPlayingSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isPlaying() const = 0;
    virtual int bpm() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;

Q_SIGNALS:
    // isPlaying or bpm changed.
    void changed();
};

}  // namespace md
