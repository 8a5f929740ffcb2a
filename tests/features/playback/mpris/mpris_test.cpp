// The MPRIS player on a private session bus (ctest runs this program under
// dbus-run-session): a second bus connection plays the desktop's part.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "features/playback/media_notification_service.h"
#include "features/playback/mpris_media_session.h"
#include "features/playback/playback_notifier.h"
#include "support/test_support.h"

namespace md::test {
namespace {

// Runs the player and a desktop client in one process but on separate bus connections, so
// properties, signals and commands make the full trip over D-Bus. The client reads state with Get,
// collects change signals in a list and sends transport commands, while the test compares them
// with the notifier's own state. The order matters: the service name appears when background
// playback is switched on, and the later steps build on the play state left by the earlier ones.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.melodrift");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A client connection of its own, so calls really cross the bus.
struct TitleSink : PlaybackViewSink {
    PlaybackViewMode viewMode() const override { return PlaybackViewMode::score; }
    QString scoreTitle() const override { return QStringLiteral("Clair de lune"); }
    void setCursor(int, int) override {}
    void highlightKey(int, bool) override {}
    void resetViewSilent() override {}
    void setTranspose(int) override {}
};

class Client : public QObject {
    Q_OBJECT
public:
    // A named connection separate from the shared session bus one; the signal subscription in the
    // constructor needs it to exist already.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-client");
    QList<QVariantMap> changes;

    Client() {
        bus.connect(kService, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                    SLOT(onChanged(QString, QVariantMap, QStringList)));
    }
    // Sends asynchronously and waits with the event loop running, because the player answers from
    // this same thread and a blocking call would hold it up. After five seconds without an answer
    // the returned message is of the invalid type.
    QDBusMessage call(const QString& iface, const QString& method, const QVariantList& args = {}) {
        auto msg = QDBusMessage::createMethodCall(kService, kPath, iface, method);
        msg.setArguments(args);
        QDBusPendingCall pending = bus.asyncCall(msg);
        waitUntil([&] { return pending.isFinished(); }, 5000);
        return pending.reply();
    }
    // Asks on the player interface and unwraps the variant that Get returns. An error or a timeout
    // gives an invalid QVariant, which the Identity check relies on.
    QVariant property(const QString& name) {
        const QDBusMessage r = call("org.freedesktop.DBus.Properties", "Get", {kPlayer, name});
        if (r.type() != QDBusMessage::ReplyMessage) return {};
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }
    QVariantMap metadata() {
        QVariantMap out;
        const QVariant v = property("Metadata");
        // A nested dictionary arrives still marshalled as a QDBusArgument and has to be streamed
        // out into a map.
        v.value<QDBusArgument>() >> out;
        return out;
    }
public Q_SLOTS:
    void onChanged(const QString&, const QVariantMap& changed, const QStringList&) { changes << changed; }
};

TEST(Mpris, ADesktopClientSeesAndDrivesThePlayer) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    MediaNotificationService media([] { return std::unique_ptr<MediaSession>(std::make_unique<MprisMediaSession>()); });
    PlaybackDeps deps;
    deps.media = &media;
    // Ignores the score text and the transposition. The last note starts at 90.0 s and lasts 0.4
    // s, so the piece is 90.4 s long.
    deps.parse = [](const QString&, int bpm, int) {
        return std::vector<NoteEvent>{NoteEvent(60, 0.4, 0.0, 0, 0, bpm), NoteEvent(62, 0.4, 30.0, 9, 0, bpm),
                                      NoteEvent(64, 0.4, 60.0, 19, 0, bpm), NoteEvent(65, 0.4, 90.0, 29, 0, bpm)};
    };
    PlaybackNotifier player(std::move(deps));
    TitleSink sink;
    player.setViewSink(&sink);
    run(player.loadScore(QStringLiteral("<s><sound tempo='120'/></s>"), std::nullopt));

    // Created before the service claims its name, so the subscription is in place when the first
    // changes are announced.
    Client client;
    ASSERT_TRUE(client.bus.isConnected());
    EXPECT_FALSE(client.bus.interface()->isServiceRegistered(kService).value());
    run(player.setBackgroundPlayback(true));
    ASSERT_TRUE(client.bus.interface()->isServiceRegistered(kService).value());

    const QVariantMap meta = client.metadata();
    EXPECT_EQ(meta.value("xesam:title").toString(), "Clair de lune");
    EXPECT_EQ(meta.value("xesam:artist").toStringList(), QStringList{"Melodrift"});
    // MPRIS lengths are in microseconds: 90.4 s is 90,400,000.
    EXPECT_EQ(meta.value("mpris:length").toLongLong(), 90'400'000);
    EXPECT_EQ(client.property("PlaybackStatus").toString(), "Paused");
    EXPECT_EQ(client.property("Identity").isValid(), false);  // on the root interface, not the player

    player.play();
    ASSERT_TRUE(waitUntil([&] { return client.property("PlaybackStatus").toString() == "Playing"; }));
    EXPECT_TRUE(client.property("CanPause").toBool());
    // Reading the property proves the current value; this separately proves that the change was
    // announced by a signal.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& c : client.changes)
            if (c.value("PlaybackStatus") == "Playing") return true;
        return false;
    }));
    player.pause();
    EXPECT_TRUE(waitUntil([&] { return client.property("PlaybackStatus").toString() == "Paused"; }));

    // Commands from the bus reach the scheduler.
    client.call(kPlayer, "PlayPause");
    // No wait is needed: the call returns once the reply is back, and by then the command has been
    // handled.
    EXPECT_TRUE(player.state().isPlaying);
    client.call(kPlayer, "PlayPause");
    EXPECT_FALSE(player.state().isPlaying);
    client.call(kPlayer, "Play");
    EXPECT_TRUE(player.state().isPlaying);
    client.call(kPlayer, "Stop");
    EXPECT_FALSE(player.state().isPlaying);
    // Stop differs from pause here in that it also rewinds to the start.
    EXPECT_EQ(player.currentPositionSeconds(), 0.0);

    // Methods that are not offered do nothing; unknown ones are refused.
    client.call(kPlayer, "Next");
    // Seek takes a signed 64-bit offset in microseconds, hence the explicit type; ten seconds
    // forward would show in the position if it acted.
    client.call(kPlayer, "Seek", {qlonglong(10'000'000)});
    EXPECT_FALSE(player.state().isPlaying);
    EXPECT_EQ(player.currentPositionSeconds(), 0.0);
    EXPECT_EQ(client.call(kPlayer, "Eject").type(), QDBusMessage::ErrorMessage);

    // Background playback off: idle, and Play from the bus no longer acts.
    run(player.setBackgroundPlayback(false));
    EXPECT_TRUE(waitUntil([&] { return client.property("PlaybackStatus").toString() == "Stopped"; }));
    // An invalid answer would also read as false, but the status check above has shown that the
    // object still replies.
    EXPECT_FALSE(client.property("CanPlay").toBool());
    client.call(kPlayer, "Play");
    EXPECT_FALSE(player.state().isPlaying);
}

}  // namespace
}  // namespace md::test

#include "mpris_test.moc"
