// The recording and its stems: found in the score's audio folder, loaded
// for the load that asked, and kept at the tempo and position of playback.
#include "features/playback/playback_notifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <cmath>

#include "core/errors.h"
#include "features/playback/playback_notifier_internal.h"
#include "features/playback/stem_type.h"

namespace md {

using playback_internal::say;
using playback_internal::boolText;

namespace {

// Used for log lines only; the names are the wire strings, and an empty list prints as [].
QString stemListText(const QList<StemType>& stems) {
    QStringList names;
    for (StemType s : stems) names << toWireString(s);
    return QStringLiteral("[") + names.join(QStringLiteral(", ")) + QStringLiteral("]");
}

}  // namespace

// Works in locals across several waits and installs the players only at the end, so playback sees
// either the full set or none of it. Every early return leaves hasAudio, hasStems and
// selectedStems as they were.
Task<> PlaybackNotifier::initializeAudioPlayers(QString scoreId, int generation) {
    // Everything made here is disposed on return unless installed.
    std::unique_ptr<AudioPlayer> original;
    std::vector<std::unique_ptr<AudioPlayer>> stems;
    // A weak reference, so that a load still waiting does not keep the notifier's token alive and
    // can tell when it is gone.
    std::weak_ptr<int> alive = alive_;
    // To be asked after each wait, before any member is touched. The order of the two tests
    // matters: loadGeneration_ is a member, and may be read only once the notifier is known to
    // exist.
    auto stale = [&] { return alive.expired() || generation != loadGeneration_; };
    try {
        if (!deps_.audioFolder || !deps_.players) co_return;
        auto folderTask = deps_.audioFolder(scoreId);
        const QString dir = co_await std::move(folderTask);
        if (stale()) co_return;
        say(QStringLiteral("Native: audioDir path=") + dir);
        const QDir folder(dir);
        QString recording = folder.filePath(QStringLiteral("original.mp3"));
        // The mp3 wins when both files exist. With neither, the load ends here and stems are not
        // looked for, even if their folder has some.
        if (!QFileInfo::exists(recording)) recording = folder.filePath(QStringLiteral("original.m4a"));
        if (!QFileInfo::exists(recording)) {
            say(QStringLiteral("No saved audio found for scanId=") + scoreId);
            co_return;
        }
        if (stale()) co_return;
        original = deps_.players->create();
        {
            auto ready = original->setSource(recording);
            co_await std::move(ready);
        }
        if (stale()) co_return;

        const QString stemsDir = folder.filePath(QStringLiteral("stems"));
        const bool stemsExist = QFileInfo(stemsDir).isDir();
        say(QStringLiteral("Native: stemsDir path=") + stemsDir + QStringLiteral(", exists=") + boolText(stemsExist));

        QList<StemType> selected;
        QFile meta(folder.filePath(QStringLiteral("meta.txt")));
        if (meta.exists()) {
            // The throw lands in the catch below, so a meta.txt that exists but cannot be opened
            // also discards the recording loaded above.
            if (!meta.open(QIODevice::ReadOnly)) throw AppError(meta.errorString());
            const QString text = QString::fromUtf8(meta.readAll()).trimmed();
            const QStringList names = text.contains(QLatin1Char(','))
                                          ? text.split(QLatin1Char(','))
                                          : QStringList{text};
            // A name that matches no stem type is dropped without failing the load.
            for (const QString& n : names)
                if (auto t = stemTypeFromString(n.trimmed())) selected << *t;
            say(QStringLiteral("Native: loaded selectedStems=") + stemListText(selected));
        } else {
            say(QStringLiteral("Native: meta.txt does not exist"));
        }
        if (stale()) co_return;

        if (stemsExist) {
            // This listing only feeds the log; the loop below tests for each file by its own name.
            const QStringList files = QDir(stemsDir).entryList(QDir::Files, QDir::Name);
            say(QStringLiteral("Native: stems directory files: [") + files.join(QStringLiteral(", ")) + QStringLiteral("]"));
            for (StemType type : allStemTypes()) {
                const QString name = toWireString(type);
                // Types named in meta.txt get no player, so the backing mode plays the other stems
                // without them.
                if (selected.contains(type)) {
                    say(QStringLiteral("Native: skipping transcribed stem type=") + name);
                    continue;
                }
                QString path = QDir(stemsDir).filePath(name + QStringLiteral(".mp3"));
                if (!QFileInfo::exists(path)) path = QDir(stemsDir).filePath(name + QStringLiteral(".m4a"));
                const bool exists = QFileInfo::exists(path);
                say(QStringLiteral("Native: checking stem type=") + name + QStringLiteral(", file=") + path +
                    QStringLiteral(", exists=") + boolText(exists));
                if (!exists) continue;
                stems.push_back(deps_.players->create());
                auto ready = stems.back()->setSource(path);
                co_await std::move(ready);
                // A newer load must not wait for this one's remaining stems.
                if (stale()) co_return;
                say(QStringLiteral("Native: successfully loaded player for stem type=") + name);
            }
        }
        if (stale()) co_return;

        // No wait lies between the last stale() test and the end, so no other load can slip in
        // while the players are installed. The assignments also destroy any players held before.
        originalPlayer_ = std::move(original);
        stemPlayers_ = std::move(stems);
        const bool hasStems = !stemPlayers_.empty();
        update([&](PlaybackState& s) {
            s.hasAudio = true;
            s.selectedStems = selected;
            s.hasStems = hasStems;
        });
        setPlayersSpeed();
        // Playback may have started while the files were loading. The position is read now, not
        // when the load began, so the players join in late rather than at an old place.
        if (state().isPlaying) startPlayers(currentPositionSeconds());
        say(QStringLiteral("Audio players initialized for scanId=%1. hasAudio=true, selectedStems=%2, stemsCount=%3, hasStems=%4")
                .arg(scoreId, stemListText(selected))
                .arg(stemPlayers_.size())
                .arg(boolText(hasStems)));
    } catch (const std::exception& e) {
        if (!alive.expired())
            say(QStringLiteral("Error initializing audio players: ") + errorText(e) + QStringLiteral("\n"));
    }
}

// The callers' lambdas capture locals such as the seek time by reference, so the changes must have
// run by the time this returns.
void PlaybackNotifier::atomically(const std::function<void()>& changes) {
    if (deps_.players) deps_.players->atomically(changes);
    else changes();
}

void PlaybackNotifier::setPlayersSpeed() {
    // Keeps the division below from a zero or negative base. At a base of 120, a held tempo of 90
    // gives speed 0.75 and 150 gives 1.25.
    if (baseBpm_ <= 0) return;
    // The held tempo, so a tempo mark inside the score does not change the
    // recording's speed at the next start.
    const double speed = heldBpm() / baseBpm_;
    atomically([&] {
        if (originalPlayer_) originalPlayer_->setSpeed(speed);
        for (auto& p : stemPlayers_) p->setSpeed(speed);
    });
}

// Starts only the players of the current mode: the recording, or the stems. If that mode has no
// player loaded, or the mode is another one, nothing starts. Seconds become whole milliseconds, so
// 1.25 seeks to 1250.
void PlaybackNotifier::startPlayers(double positionSeconds) {
    const qint64 t = std::llround(positionSeconds * 1000.0);
    setPlayersSpeed();
    const PlaybackAudioMode mode = state().audioMode;
    atomically([&] {
        if (mode == PlaybackAudioMode::original && originalPlayer_) {
            originalPlayer_->seek(t);
            originalPlayer_->play();
        } else if (mode == PlaybackAudioMode::backing) {
            for (auto& p : stemPlayers_) {
                p->seek(t);
                p->play();
            }
        }
    });
}

// Pauses both sets whatever the mode, so setAudioMode can call it before the mode changes and
// leave nothing sounding from the old one.
void PlaybackNotifier::pausePlayers() {
    atomically([&] {
        if (originalPlayer_) originalPlayer_->pause();
        for (auto& p : stemPlayers_) p->pause();
    });
}

void PlaybackNotifier::stopPlayers() {
    atomically([&] {
        if (originalPlayer_) originalPlayer_->stop();
        for (auto& p : stemPlayers_) p->stop();
    });
}

// Moves both sets whatever the mode, and does not start them.
void PlaybackNotifier::seekPlayers(double positionSeconds) {
    const qint64 t = std::llround(positionSeconds * 1000.0);
    atomically([&] {
        if (originalPlayer_) originalPlayer_->seek(t);
        for (auto& p : stemPlayers_) p->seek(t);
    });
}

// Leaves the state's audio flags alone, and does not cancel a load under way: that one installs
// its players unless loadGeneration_ has changed.
void PlaybackNotifier::disposePlayers() {
    originalPlayer_.reset();
    stemPlayers_.clear();
}

// The order counts: the position is taken before the pause, and the new mode is stored before
// startPlayers, which reads it from the state. isPlaying stays as it is, so the note schedule runs
// on through the switch.
void PlaybackNotifier::setAudioMode(PlaybackAudioMode mode) {
    if (mode == state().audioMode) return;
    const bool playing = state().isPlaying;
    const double p = currentPositionSeconds();
    pausePlayers();
    update([mode](PlaybackState& s) { s.audioMode = mode; });
    if (playing) startPlayers(p);
}

}  // namespace md
