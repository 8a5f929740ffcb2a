// The media session on Linux: an MPRIS player on the session bus. Only the
// documented MPRIS methods exist on it, and of those only play, pause,
// play/pause and stop act, and only while the published controls offer them.
#pragma once
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "features/playback/media_session.h"

namespace md {

// Named ahead of its definition because the player adaptor stores a pointer to the session, and
// the session in turn stores one to the adaptor.
class MprisMediaSession;

// Answers each property with a constant, so it needs no session. Qt exports an adaptor through its
// parent, which must be the object registered on the bus and which also deletes it. The property
// names and slots form the D-Bus interface, so renaming one changes what clients see.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Melodrift"); }
    QString desktopEntry() const { return QStringLiteral("melodrift"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public Q_SLOTS:
    // Raise and Quit must exist because the interface defines them. They do nothing, in step with
    // canRaise and canQuit answering false.
    void Raise() {}
    void Quit() {}
};

// Clients read the properties through the getters and call the slots as methods. QtDBus does not
// announce a changed adaptor property by itself, so a change has to be signalled separately for
// clients that cache values.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisMediaSession* session);
    QString playbackStatus() const;
    // Serves Rate, MinimumRate and MaximumRate alike, which tells clients that the rate has just
    // one possible value.
    double rate() const { return 1.0; }
    double volume() const { return 1.0; }
    QVariantMap metadata() const;
    // MPRIS counts Position in microseconds while the session's positionMsNow is in milliseconds:
    // 1500 ms corresponds to 1500000 here.
    qlonglong position() const;
    // Shared by CanGoNext, CanGoPrevious and CanSeek, so a different answer for one of them needs
    // a getter of its own.
    bool no() const { return false; }
    bool yes() const { return true; }
    bool canPlay() const;
    bool canPause() const;
public Q_SLOTS:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    // Part of the interface; playback offers no track list or seeking here.
    void Next() {}
    void Previous() {}
    // The parameter types of these slots make up the D-Bus signature, so they must stay even
    // though the values are ignored.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

private:
    MprisMediaSession* session_;
};

class MprisMediaSession : public QObject, public MediaSession {
    Q_OBJECT
public:
    // The bus name: org.mpris.MediaPlayer2.melodrift
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.melodrift";
    // MPRIS fixes this path for every player, so clients look nowhere else.
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    MprisMediaSession();
    ~MprisMediaSession() override;

    void registerHandler(MelodriftAudioHandler* handler) override;
    void publishItem(const MediaItem& item) override;
    void publishState(const MediaPlaybackInfo& info) override;

    // These two return references into the session: a caller that needs the values after a later
    // change, or after the session is gone, must copy them.
    const MediaItem& item() const { return item_; }
    const MediaPlaybackInfo& info() const { return info_; }
    qint64 positionMsNow() const;
    MelodriftAudioHandler* handler() const { return handler_; }

private:
    void emitChanged(const QVariantMap& changed);

    // Null until a handler is set, so users of handler() have to check it first.
    MelodriftAudioHandler* handler_ = nullptr;
    MprisPlayerAdaptor* player_ = nullptr;
    bool registered_ = false;
    MediaItem item_;
    MediaPlaybackInfo info_;
    // Monotonic, so changes to the wall clock do not move it. It starts out invalid, and its
    // elapsed time means nothing until it is started.
    QElapsedTimer sinceState_;
};

}  // namespace md
