/*
 * Exposes the player to the desktop as an MPRIS object on the session bus. State flows outwards
 * through publishItem() and publishState(), which store it in the session and announce it as
 * PropertiesChanged; the adaptor's getters read that same stored state. Commands flow inwards
 * through the adaptor's slots to the handler, if the published controls allow them.
 * registerHandler() must succeed before anything is announced, but whatever was published earlier
 * is kept and can be read afterwards.
 */
#include "features/playback/mpris_media_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

#include "core/errors.h"

namespace md {
namespace {
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisMediaSession* session)
    : QDBusAbstractAdaptor(session), session_(session) {
    // Changes are announced by hand in emitChanged(), so the session's own signals are not relayed
    // to the bus.
    setAutoRelaySignals(false);
}

QString MprisPlayerAdaptor::playbackStatus() const {
    const auto& info = session_->info();
    if (!info.ready) return QStringLiteral("Stopped");
    return info.playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    const MediaItem& item = session_->item();
    QVariantMap m;
    // Without an id there is no track to name, so the map stays empty.
    if (item.id.isEmpty()) return m;
    // MPRIS wants an object path; the item id is a valid last element.
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/track/") +
                                                 QString(item.id).replace(QLatin1Char('-'), QLatin1Char('_')))));
    m.insert(QStringLiteral("xesam:title"), item.title);
    m.insert(QStringLiteral("xesam:artist"), QStringList{item.artist});
    // MPRIS counts in microseconds: 1500 ms is sent as 1500000. An unknown duration leaves the key
    // out instead of sending 0.
    if (item.durationMs) m.insert(QStringLiteral("mpris:length"), qlonglong(*item.durationMs) * 1000);
    return m;
}

qlonglong MprisPlayerAdaptor::position() const { return session_->positionMsNow() * 1000; }

bool MprisPlayerAdaptor::canPlay() const {
    return session_->info().controls.contains(MediaControl::play);
}
bool MprisPlayerAdaptor::canPause() const {
    return session_->info().controls.contains(MediaControl::pause);
}

void MprisPlayerAdaptor::Play() {
    // The control is checked again here, since a bus client can call the method without looking at
    // CanPlay. The handler is null until registration has succeeded.
    if (canPlay() && session_->handler()) session_->handler()->play();
}
void MprisPlayerAdaptor::Pause() {
    if (canPause() && session_->handler()) session_->handler()->pause();
}
void MprisPlayerAdaptor::PlayPause() {
    // Goes by the last published state; Pause() and Play() then make their own checks.
    if (session_->info().playing) Pause();
    else Play();
}
void MprisPlayerAdaptor::Stop() {
    if (session_->info().controls.contains(MediaControl::stop) && session_->handler())
        session_->handler()->stop();
}

MprisMediaSession::MprisMediaSession() { sinceState_.start(); }

MprisMediaSession::~MprisMediaSession() {
    // Nothing is withdrawn unless registration went all the way through, so a service name that
    // another process owns is left alone.
    if (!registered_) return;
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(QString::fromLatin1(kServiceName));
}

void MprisMediaSession::registerHandler(MelodriftAudioHandler* handler) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString reason = bus.lastError().message();
        throw AppError(QStringLiteral("no session bus") +
                       (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    new MprisRootAdaptor(this);
    // The adaptor becomes a child of the session, which deletes it. It has to exist before
    // registerObject() makes the object reachable.
    player_ = new MprisPlayerAdaptor(this);
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this))
        throw AppError(QStringLiteral("cannot register the MPRIS object: ") + bus.lastError().message());
    // The name comes last, so a client that sees it appear finds the object already in place. If
    // the name cannot be had, the object is withdrawn again.
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        throw AppError(QStringLiteral("cannot own ") + QString::fromLatin1(kServiceName) +
                       QStringLiteral(": ") + bus.lastError().message());
    }
    // Set only when both registrations hold; emitChanged() and the destructor rely on it.
    registered_ = true;
    handler_ = handler;
}

qint64 MprisMediaSession::positionMsNow() const {
    // The position is published only with a state and carried on by the clock: 10000 ms published
    // while playing reads 12500 after 2.5 s, but stays 10000 when paused.
    return info_.positionMs + (info_.playing ? sinceState_.elapsed() : 0);
}

void MprisMediaSession::publishItem(const MediaItem& item) {
    if (item == item_) return;
    // Stored before the announcement, because metadata() reads the item back from the session.
    item_ = item;
    emitChanged({{QStringLiteral("Metadata"), player_ ? player_->metadata() : QVariantMap{}}});
}

void MprisMediaSession::publishState(const MediaPlaybackInfo& info) {
    info_ = info;
    // Restarted together with info_, since the elapsed time counts from the position just stored.
    sinceState_.restart();
    if (!player_) return;
    emitChanged({{QStringLiteral("PlaybackStatus"), player_->playbackStatus()},
                 {QStringLiteral("CanPlay"), player_->canPlay()},
                 {QStringLiteral("CanPause"), player_->canPause()}});
}

void MprisMediaSession::emitChanged(const QVariantMap& changed) {
    if (!registered_) return;
    auto msg = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                          QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and the names of properties invalidated
    // without a value, of which there are none.
    msg << kPlayerInterface << changed << QStringList{};
    QDBusConnection::sessionBus().send(msg);
}

}  // namespace md
