/*
 * Builds MusicXML documents by appending text measure by measure, with pitches, rhythms and marks
 * computed from loop indices, so the same arguments give the same text. The helpers turn a pitch
 * counted in scale steps from C4 into note and direction elements, and the score functions join
 * these into measures and parts. Nothing checks the timing: the durations written for a staff or
 * voice have to add up to the measure, and to the backup that returns to its start before the next
 * staff or voice. The last three scores bypass the helpers, build in a std::string and convert
 * once at the end.
 */
#include "bench_scores.h"

#include <QRegularExpression>
#include <QStringList>
#include <climits>
#include <utility>
#include <string>

namespace md::bench {
namespace {

// Index 0 is C, so a scale step reduced modulo 7 picks its letter directly.
const char* kSteps = "CDEFGAB";

// Rounds the octave down below C4, where plain integer division would round towards zero: -1 gives
// (6 + 1) / 7 = 1, hence octave 3, and its step becomes 6, B3. -7 is still octave 3 (C3), and -8
// is B2.
QString pitch(int diatonic) {
    // diatonic 0 = C4
    const int octave = 4 + (diatonic >= 0 ? diatonic / 7 : -((6 - diatonic) / 7));
    // The remainder of a negative number is negative in C++, so 7 is added before the second
    // modulo to keep the index within 0..6.
    const int step = ((diatonic % 7) + 7) % 7;
    return QStringLiteral("<pitch><step>%1</step><octave>%2</octave></pitch>")
        .arg(QChar::fromLatin1(kSteps[step]))
        .arg(octave);
}

// Writes no alter element, so it suits the scores in C major. The duration counts in whatever
// divisions the score declares. The arg calls must keep their order, as each one fills the lowest
// place marker still left.
QString note(int diatonic, int duration, const char* type, int voice, int staff,
             bool chord = false) {
    return QStringLiteral(
               "<note>%1%2<duration>%3</duration><voice>%4</voice><type>%5</type><staff>%6</"
               "staff></note>\n")
        .arg(chord ? QStringLiteral("<chord/>") : QString(), pitch(diatonic))
        .arg(duration)
        .arg(voice)
        .arg(QLatin1String(type))
        .arg(staff);
}

// Title and names are inserted without escaping, so they must already be valid as XML text. The
// result ends after the part list, leaving the root element open for the caller to close.
QString header(const QString& title, const QStringList& partNames) {
    QString s = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                    "<work><work-title>%1</work-title></work>\n<part-list>\n")
                    .arg(title);
    // The ids run P1, P2 and so on in list order, and the part elements written later must use the
    // same ids.
    for (int i = 0; i < partNames.size(); ++i)
        s += QStringLiteral("<score-part id=\"P%1\"><part-name>%2</part-name></score-part>\n")
                 .arg(i + 1)
                 .arg(partNames[i]);
    return s + QStringLiteral("</part-list>\n");
}

// A note of the A major scale (C, F and G carry their sharps) as an
// exporter writes it: duration and type (with its dot) given, no stem, beam
// or position.
struct Written {
    // Scale steps from C4, without the key's sharps: 3 means the F line or space, which exported
    // turns into F sharp.
    int diatonic;
    // The number is written out as given, so its real unit is the divisions of the score:
    // denseSixEightScore declares 4 to a quarter and passes 3 for a dotted eighth.
    int duration;  // in 32nds of a quarter; 0 for a grace note
    const char* type;
    bool dot = false;
    bool chord = false;
    QString notations = {};
};

// Elements are appended in the order MusicXML prescribes for a note, so a new one has to go in at
// its proper place and not simply at the end.
QString exported(const Written& n, int voice, int staff) {
    const int step = ((n.diatonic % 7) + 7) % 7;
    QString p = pitch(n.diatonic);
    // Steps 0, 3 and 4 are C, F and G. The key signature alone does not change the pitch in
    // MusicXML, so each sharpened note needs its own alter.
    if (step == 0 || step == 3 || step == 4)
        p.replace(QStringLiteral("</step>"), QStringLiteral("</step><alter>1</alter>"));
    QString s = QStringLiteral("<note>");
    if (n.duration == 0) s += QStringLiteral("<grace slash=\"yes\"/>");
    if (n.chord) s += QStringLiteral("<chord/>");
    s += p;
    // A grace note takes no time in the measure and carries no duration element, which is why zero
    // serves as its mark.
    if (n.duration > 0) s += QStringLiteral("<duration>%1</duration>").arg(n.duration);
    s += QStringLiteral("<voice>%1</voice><type>%2</type>").arg(voice).arg(QLatin1String(n.type));
    if (n.dot) s += QStringLiteral("<dot/>");
    s += QStringLiteral("<staff>%1</staff>").arg(staff);
    if (!n.notations.isEmpty()) s += QStringLiteral("<notations>%1</notations>").arg(n.notations);
    return s + QStringLiteral("</note>\n");
}

// Finds the dot from type and duration together, which works only with 4 divisions to a quarter: a
// plain eighth is 2 and a dotted one 3, a plain quarter 4 and a dotted one 6. With grace set, the
// duration passed is ignored and 0 is used.
QString aMajorNote(int diatonic, int duration, const char* type, int voice, int staff,
                   const QString& extra = {}, bool chord = false, bool grace = false) {
    const bool dotted = (QLatin1String(type) == QLatin1String("eighth") && duration == 3) ||
                        (QLatin1String(type) == QLatin1String("quarter") && duration == 6);
    return exported({diatonic, grace ? 0 : duration, type, dotted, chord, extra}, voice, staff);
}

// The mark becomes an element name, so it must be one that MusicXML defines for dynamics, such as
// p or sf.
QString dynamic(const char* mark, int staff) {
    return QStringLiteral(
               "<direction placement=\"below\"><direction-type><dynamics><%1/></dynamics>"
               "</direction-type><staff>%2</staff></direction>\n")
        .arg(QLatin1String(mark))
        .arg(staff);
}

}  // namespace

// Each measure holds 8 right-hand and 5 left-hand notes, 468 in 36 measures, and the 14 grace
// notes bring the total to 482. A change to either loop changes the count given in the header.
QString denseSixEightScore() {
    constexpr int kMeasures = 36;
    // Sixteenths: a 6/8 measure is 12 divisions.
    QString s = header(QStringLiteral("Bench Siciliana"), {QStringLiteral("Piano")});
    s += QStringLiteral("<part id=\"P1\">\n");
    const char* marks[] = {"p", "f", "p", "sf", "mf", "pp"};
    int graces = 0;
    const QString slurStart = QStringLiteral("<slur type=\"start\" number=\"1\"/>");
    const QString slurStop = QStringLiteral("<slur type=\"stop\" number=\"1\"/>");
    for (int m = 0; m < kMeasures; ++m) {
        s += QStringLiteral("<measure number=\"%1\">\n").arg(m + 1);
        if (m == 0)
            s += QStringLiteral(
                "<attributes><divisions>4</divisions><key><fifths>3</fifths></key><time><beats>6</"
                "beats><beat-type>8</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G"
                "</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></"
                "clef></attributes>\n"
                "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</"
                "beat-unit><per-minute>80</per-minute></metronome></direction-type><sound "
                "tempo=\"80\"/></direction>\n");
        // Nine marks in all, one every fourth measure: measure index 20 takes entry 5, pp, and
        // index 24 starts the list again.
        if (m % 4 == 0) s += dynamic(marks[(m / 4) % 6], 1);
        // Right hand, two halves of the siciliana rhythm: dotted eighth,
        // sixteenth, eighth, with a third over the first note of each half.
        for (int half = 0; half < 2; ++half) {
            const int d = 5 + ((m * 2 + half * 3) % 6);  // around A4..E5
            // One grace note before each odd-indexed measure's first half until 14 are written, so
            // the last falls at index 27.
            if (half == 0 && m % 2 == 1 && graces < 14) {
                s += aMajorNote(d + 1, 0, "16th", 1, 1, {}, false, true);
                ++graces;
            }
            // Each half lasts 3 + 1 + 2 = 6 divisions. The chord note sounds together with the
            // note before it and adds no time, so the two halves come to the 12 that the backup
            // takes back.
            s += aMajorNote(d, 3, "eighth", 1, 1, slurStart);
            s += aMajorNote(d - 2, 3, "eighth", 1, 1, {}, true);
            s += aMajorNote(d + 1, 1, "16th", 1, 1);
            s += aMajorNote(d - 1, 2, "eighth", 1, 1, slurStop);
        }
        s += QStringLiteral("<backup><duration>12</duration></backup>\n");
        // Left hand, filling the measure as the right hand does: a bass under
        // a two-note chord, then a note, then a dotted-quarter bass.
        const int b = -12 + (m % 5);  // around E2..B2
        // Adds up to 2 + 2 + 2 + 6 = 12, the chord note again not counting, so the left hand ends
        // level with the right.
        s += aMajorNote(b, 2, "eighth", 5, 2);
        s += aMajorNote(b + 4, 2, "eighth", 5, 2);
        s += aMajorNote(b + 6, 2, "eighth", 5, 2, {}, true);
        s += aMajorNote(b + 4, 2, "eighth", 5, 2);
        s += aMajorNote(b + 2, 6, "quarter", 5, 2);
        s += QStringLiteral("</measure>\n");
    }
    return s + QStringLiteral("</part>\n</score-partwise>\n");
}

namespace {

// One note of the exported score as the exporter writes it, with what a
// real export carries beside pitch and duration: ties, a written
// accidental, a notehead, fingering.
struct Exported {
    // Callers fill this by position, and the order differs from Written: voice and staff come
    // before the dot and chord flags. Moving a field would silently change the meaning of those
    // initialisers.
    int diatonic;
    int duration;  // in 32nds of a quarter; 0 for a grace note
    const char* type;
    int voice, staff;
    bool dot = false;
    bool chord = false;
    QString notations = {};
    // Zero or more replaces the key's own alteration, so 0 makes an F natural. As -1 is taken as
    // the default, a flat cannot be asked for.
    int alter = -1;  // -1: as the key has it
    QString accidental = {};
    const char* tie = nullptr;  // "start" or "stop"
    bool rest = false;
    QString technical = {};
};

// A rest ignores the pitch and gets no notehead. The accidental is only what is printed, while
// alter sets the sounding pitch, so a caller that departs from the key has to set both.
QString exportedNote(const Exported& n) {
    const int step = ((n.diatonic % 7) + 7) % 7;
    const int alter = n.alter >= 0 ? n.alter : (step == 0 || step == 3 || step == 4 ? 1 : 0);
    QString s = QStringLiteral("<note>");
    if (n.duration == 0) s += QStringLiteral("<grace slash=\"yes\"/>");
    if (n.chord) s += QStringLiteral("<chord/>");
    if (n.rest) {
        s += QStringLiteral("<rest/>");
    } else {
        QString p = pitch(n.diatonic);
        // An alteration of 0 is written as no alter element, which MusicXML reads as the natural
        // pitch.
        if (alter)
            p.replace(QStringLiteral("</step>"), QStringLiteral("</step><alter>%1</alter>").arg(alter));
        s += p;
    }
    if (n.duration > 0) s += QStringLiteral("<duration>%1</duration>").arg(n.duration);
    // A tie is written twice: here for playback, and below as a tied element among the notations
    // for the drawn curve.
    if (n.tie) s += QStringLiteral("<tie type=\"%1\"/>").arg(QLatin1String(n.tie));
    s += QStringLiteral("<voice>%1</voice><type>%2</type>").arg(n.voice).arg(QLatin1String(n.type));
    if (n.dot) s += QStringLiteral("<dot/>");
    s += n.accidental;
    if (!n.rest) s += QStringLiteral("<notehead>normal</notehead>");
    s += QStringLiteral("<staff>%1</staff>").arg(n.staff);
    // Slurs or articulations from the caller, the tied mark and the fingering are gathered into
    // one notations element, which is left out when there is nothing to put in it.
    QString notations = n.notations;
    if (n.tie) notations += QStringLiteral("<tied type=\"%1\"/>").arg(QLatin1String(n.tie));
    if (!n.technical.isEmpty())
        notations += QStringLiteral("<technical>%1</technical>").arg(n.technical);
    if (!notations.isEmpty()) s += QStringLiteral("<notations>%1</notations>").arg(notations);
    return s + QStringLiteral("</note>\n");
}

// MusicXML wants an offset before the staff and a sound after it, so one string carries both,
// split at a bar. "<offset>0</offset>|<sound .../>" puts the offset ahead of the staff and the
// sound behind it. Text that starts with an offset must contain the bar; other text goes whole
// after the staff.
QString exportedDirection(const QString& type, int staff = 1, const char* placement = "below",
                          const QString& after = {}) {
    return QStringLiteral("<direction placement=\"%1\"><direction-type>%2</direction-type>%3")
               .arg(QLatin1String(placement), type, after.startsWith(QLatin1String("<offset"))
                                                        ? after.left(after.indexOf(u'|'))
                                                        : QString()) +
           QStringLiteral("<staff>%1</staff>%2</direction>\n")
               .arg(staff)
               .arg(after.startsWith(QLatin1String("<offset")) ? after.mid(after.indexOf(u'|') + 1)
                                                                : after);
}

// The number pairs a start with its stop, so slurs open at the same time need different numbers.
QString slur(const char* type, int number = 1) {
    return QStringLiteral("<slur number=\"%1\" placement=\"above\" type=\"%2\"/>")
        .arg(number)
        .arg(QLatin1String(type));
}

// The text as exporters write it: one element a line, two spaces a level.
QString indented(const QString& flat) {
    static const QRegularExpression token(QStringLiteral("<[^>]+>|[^<]+"));
    QStringList lines;
    int depth = 0;
    bool textOpen = false;  // the last line holds a start tag and its text
    for (auto it = token.globalMatch(flat); it.hasNext();) {
        const QString tok = it.next().captured(0);
        // Drops the line breaks the other helpers put between elements, so the layout comes from
        // the depth alone.
        if (tok.trimmed().isEmpty()) continue;
        if (tok.startsWith(QLatin1String("<?")) || tok.startsWith(QLatin1String("<!"))) {
            lines << tok;
            textOpen = false;
        } else if (tok.startsWith(QLatin1String("</"))) {
            // The depth falls before the line is written, so an end tag lines up with its start
            // tag. After text it stays on the same line, as in <step>A</step>.
            --depth;
            if (textOpen)
                lines.last() += tok;
            else
                lines << QString(2 * depth, u' ') + tok;
            textOpen = false;
        } else if (tok.startsWith(u'<')) {
            lines << QString(2 * depth, u' ') + tok;
            // A self-closing element has no end tag to lower the depth again, so it must not raise
            // it.
            if (!tok.endsWith(QLatin1String("/>"))) ++depth;
            textOpen = false;
        } else {
            lines.last() += tok;
            textOpen = true;
        }
    }
    return lines.join(u'\n') + u'\n';
}

}  // namespace

// With 32 divisions to a quarter, a sixteenth is 8, an eighth 16, a dotted eighth 24 and a dotted
// quarter 48. Each voice therefore has to fill 96 before the next backup.
QString exportedSixEightScore() {
    constexpr int kMeasures = 36;
    // Divisions 32: a 6/8 measure is 96.
    QString s = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<score-partwise version=\"4.0\">\n"
        "<identification><encoding><encoding-date>2026-01-01</encoding-date>"
        "<software>an analysis library v9.1.0</software>"
        "<supports attribute=\"new-system\" element=\"print\" type=\"no\" value=\"yes\"/>"
        "<supports attribute=\"new-page\" element=\"print\" type=\"no\" value=\"yes\"/>"
        "<supports element=\"accidental\" type=\"yes\"/><supports element=\"beam\" type=\"no\"/>"
        "<supports element=\"stem\" type=\"no\"/></encoding></identification>\n"
        "<part-list>\n<score-part id=\"P6c1f0a\"><part-name>Pianoforte, "
        "right and left hand</part-name><score-instrument id=\"I6c1f0b\"><instrument-name>"
        "Piano</instrument-name></score-instrument><midi-instrument id=\"I6c1f0b\"><midi-channel>1"
        "</midi-channel><midi-program>1</midi-program></midi-instrument></score-part>\n"
        "</part-list>\n<part id=\"P6c1f0a\">\n");
    const char* marks[] = {"p", "mf", "f", "p", "sf", "pp"};
    // Read with the same index as marks, so the two arrays must keep their length and order in
    // step: measure index 8 takes entry 4, sf with 83.56.
    const double levels[] = {54.44, 69.33, 83.56, 54.44, 83.56, 36.67};
    const char* words[] = {"dolce", "espress.", "cresc.", "dim."};
    const QString staccato = QStringLiteral("<articulations><staccato/></articulations>");
    int second = 0;  // measures with a second voice so far
    // INT_MIN stands for no pending tie, because 0 and negative numbers are real pitches here.
    int tiedBass = INT_MIN;  // the bass tied over the bar line, if any
    for (int m = 0; m < kMeasures; ++m) {
        s += QStringLiteral("<measure number=\"%1\">\n").arg(m + 1);
        if (m == 0)
            s += QStringLiteral(
                "<attributes><divisions>32</divisions><key><fifths>3</fifths><mode>major</mode>"
                "</key><time><beats>6</beats><beat-type>8</beat-type></time><staves>2</staves>"
                "<clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F"
                "</sign><line>4</line></clef></attributes>\n"
                "<direction placement=\"above\"><direction-type><words font-weight=\"bold\">"
                "Andante grazioso</words></direction-type><staff>1</staff><sound tempo=\"60\"/>"
                "</direction>\n");
        // Dynamics with their sound, a crescendo wedge over each odd
        // measure, the pedal held over two, a plain word every fourth.
        if (m % 2 == 0)
            s += exportedDirection(
                QStringLiteral("<dynamics><%1/></dynamics>").arg(QLatin1String(marks[(m / 2) % 6])),
                1, "below",
                QStringLiteral("<offset>0</offset>|<sound dynamics=\"%1\"/>")
                    .arg(levels[(m / 2) % 6], 0, 'f', 2));
        if (m % 2 == 1)
            s += exportedDirection(QStringLiteral(
                "<wedge number=\"1\" spread=\"0\" type=\"crescendo\" placement=\"below\"/>"));
        // The pedal goes down at the start of an even-indexed measure and up at the end of the
        // next, so the number of measures must be even for the last one to be released.
        if (m % 2 == 0)
            s += exportedDirection(QStringLiteral("<pedal line=\"yes\" type=\"start\"/>"), 2);
        if (m % 4 == 1)
            s += exportedDirection(QStringLiteral("<words font-style=\"italic\">%1</words>")
                                       .arg(QLatin1String(words[(m / 4) % 4])),
                                   1, "above");
        // Right hand: dotted eighth, sixteenth, eighth in each half (three
        // sixteenths in the second half of odd measures), a third under the
        // first note; a phrase slur over each two measures with the halves'
        // slurs (number 2) inside it, then staccato.
        const bool slurred = m < 28;
        for (int half = 0; half < 2; ++half) {
            const int d = 5 + ((m * 2 + half * 3) % 6);  // around A4..E5
            // Holds for indices 3, 11, 19 and 27, which gives the 4 grace notes.
            if (half == 0 && m % 8 == 3 && m < 32)
                s += exportedNote({d + 1, 0, "16th", 1, 1});
            QString start;
            if (slurred && m % 2 == 0 && half == 0) start += slur("start");
            if (slurred) start += slur("start", 2);
            Exported first{d, 24, "eighth", 1, 1, true, false, start};
            first.technical = QStringLiteral("<fingering>%1</fingering>").arg(1 + (m + half) % 5);
            // At index 0 the second half has d = 5 + 3 = 8, a D5. D is not sharp in the key, so
            // alter becomes 1 and a sharp is printed.
            if (half == 1 && m % 3 == 0) {
                // A chromatic note, its accidental written.
                const int step = ((d % 7) + 7) % 7;
                const bool sharpInKey = step == 0 || step == 3 || step == 4;
                first.alter = sharpInKey ? 0 : 1;
                first.accidental = QStringLiteral("<accidental>%1</accidental>")
                                       .arg(sharpInKey ? QStringLiteral("natural")
                                                       : QStringLiteral("sharp"));
            }
            s += exportedNote(first);
            s += exportedNote({d - 2, 24, "eighth", 1, 1, true, true});
            QString end;
            // The inner slur closes before the phrase slur, the reverse of how they opened.
            if (slurred) end += slur("stop", 2);
            if (slurred && m % 2 == 1 && half == 1) end += slur("stop");
            // The run lasts 3 × 8 = 24, the same as the sixteenth and eighth it replaces, so the
            // half stays at 48. The closing slurs move to its last note, and the continue skips
            // the usual ending.
            if (half == 1 && m % 2 == 1) {
                s += exportedNote({d + 1, 8, "16th", 1, 1});
                s += exportedNote({d, 8, "16th", 1, 1});
                s += exportedNote({d - 1, 8, "16th", 1, 1, false, false, end});
                continue;
            }
            s += exportedNote({d + 1, 8, "16th", 1, 1});
            // Reached only in even-indexed measures from 28 on, because a second half with a run
            // has already continued: 4 staccatos.
            if (!slurred && half == 1) end = staccato;
            s += exportedNote({d - 1, 16, "eighth", 1, 1, false, false, end});
        }
        if (m % 2 == 1)
            s += exportedDirection(QStringLiteral("<wedge number=\"1\" spread=\"11\" type=\"stop\"/>"));
        s += QStringLiteral("<backup><duration>96</duration></backup>\n");
        // Left hand: a dotted-quarter bass in each half, tied over the bar
        // line every third measure.
        const int b = -12 + (m % 5);  // around E2..B2
        Exported low{b, 48, "quarter", 5, 2, true};
        // The first bass takes over the tied pitch, since a tie must join equal notes. At index 2
        // it would be G2 (-10), but the B2 (-8) tied from index 1 replaces it. The exchange clears
        // the pending tie, so it is stopped once.
        if (tiedBass != INT_MIN) {
            low.diatonic = std::exchange(tiedBass, INT_MIN);
            low.tie = "stop";
        }
        s += exportedNote(low);
        Exported high{b + 3, 48, "quarter", 5, 2, true};
        // The last tie starts at index 34 and ends at 35, so none is left open. A different
        // measure count could leave one without its stop.
        if (m % 3 == 1) {
            high.tie = "start";
            tiedBass = b + 3;
        }
        s += exportedNote(high);
        const QString pedalStop =
            exportedDirection(QStringLiteral("<pedal line=\"yes\" type=\"stop\"/>"), 2);
        // Six measures leave here without a second voice, so 30 of the 36 have a second backup: 66
        // in all. This exit has to write the pedal stop and close the measure itself, because it
        // skips the end of the loop.
        if (m % 6 == 5) {
            if (m % 2 == 1) s += pedalStop;
            s += QStringLiteral("</measure>\n");
            continue;
        }
        // A second voice: an inner one of the right hand after an eighth
        // rest, its second half hidden (a forward), or chords over the bass.
        s += QStringLiteral("<backup><duration>96</duration></backup>\n");
        const bool inner = m % 2 == 0;
        const int voice = inner ? 2 : 6, staff = inner ? 1 : 2;
        const int c = inner ? 1 + (m % 4) : -5 + (m % 4);  // around E4 or A3
        const bool four = second % 5 == 4;
        if (inner) {
            Exported rest{c, 16, "eighth", voice, staff};
            rest.rest = true;
            s += exportedNote(rest);
            s += exportedNote({c, 16, "eighth", voice, staff});
            s += exportedNote({c - 2, 16, "eighth", voice, staff, false, true});
        } else {
            s += exportedNote({c, 32, "quarter", voice, staff});
            s += exportedNote({c - 2, 32, "quarter", voice, staff, false, true});
        }
        s += exportedNote({c + 1, 16, "eighth", voice, staff});
        // The rest and two eighths fill 48, and the forward moves over the other 48 without
        // writing a rest, so the voice still reaches the end of the measure.
        if (inner) {
            s += QStringLiteral(
                     "<forward><duration>48</duration><voice>%1</voice><staff>%2</staff></forward>\n")
                     .arg(voice)
                     .arg(staff);
        } else if (four) {
            s += exportedNote({c - 1, 32, "quarter", voice, staff});
            if (second < 10) s += exportedNote({c - 3, 32, "quarter", voice, staff, false, true});
            s += exportedNote({c, 16, "eighth", voice, staff});
        } else {
            s += exportedNote({c - 1, 48, "quarter", voice, staff, true});
        }
        ++second;
        if (m % 2 == 1) s += pedalStop;
        s += QStringLiteral("</measure>\n");
    }
    // Indenting comes last, over the finished text, because the depth is counted from the root
    // element.
    return indented(s + QStringLiteral("</part>\n</score-partwise>\n"));
}

// With 2 divisions to a quarter, eight eighths and four quarters both fill 8, the amount of the
// backup. Each measure has 18 notes: 10 in the melody, counting two thirds, and 8 in the bass as
// fifths.
QString pianoScore(int measures) {
    QString s = header(QStringLiteral("Bench Piano %1").arg(measures), {QStringLiteral("Piano")});
    s += QStringLiteral("<part id=\"P1\">\n");
    for (int m = 0; m < measures; ++m) {
        s += QStringLiteral("<measure number=\"%1\">\n").arg(m + 1);
        if (m == 0)
            s += QStringLiteral(
                "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</"
                "beats>"
                "<beat-type>4</beat-type></time><staves>2</staves><clef "
                "number=\"1\"><sign>G</sign><line>2</line>"
                "</clef><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>\n");
        for (int i = 0; i < 8; ++i) {
            const int d = 2 + ((m * 3 + i * 2) % 9);
            s += note(d, 1, "eighth", 1, 1);
            if (i % 4 == 0) s += note(d + 2, 1, "eighth", 1, 1, true);
        }
        s += QStringLiteral("<backup><duration>8</duration></backup>\n");
        for (int i = 0; i < 4; ++i) {
            const int d = -10 + ((m + i * 3) % 5);
            s += note(d, 2, "quarter", 5, 2);
            s += note(d + 4, 2, "quarter", 5, 2, true);
        }
        s += QStringLiteral("</measure>\n");
    }
    return s + QStringLiteral("</part>\n</score-partwise>\n");
}

// Needs at least one part, because the size of one measure across the parts is the divisor for the
// measure count.
QString orchestralScore(int parts, qint64 minBytes) {
    // Each part block of one measure is about the same size, so estimate
    // the measure count from one measure of every part.
    QStringList names;
    for (int p = 0; p < parts; ++p) names << QStringLiteral("Instrument %1").arg(p + 1);
    auto measureOf = [](int p, int m) {
        QString s = QStringLiteral("<measure number=\"%1\">\n").arg(m + 1);
        if (m == 0)
            s += QStringLiteral(
                     "<attributes><divisions>2</divisions><key><fifths>0</fifths></"
                     "key><time><beats>4</beats>"
                     "<beat-type>4</beat-type></time><clef><sign>%1</sign><line>%2</line></clef></"
                     "attributes>\n")
                     .arg(p % 3 == 2 ? QStringLiteral("F") : QStringLiteral("G"))
                     .arg(p % 3 == 2 ? 4 : 2);
        const int base = p % 3 == 2 ? -10 : 0;
        for (int i = 0; i < 4; ++i) {
            const int d = base + ((m * 2 + i + p) % 7);
            s += note(d, 2, "quarter", 1, 1);
            if ((i + p) % 3 == 0) s += note(d + 2, 2, "quarter", 1, 1, true);
        }
        return s + QStringLiteral("</measure>\n");
    };
    qint64 perMeasure = 0;
    // Measures the second measure, which has no attributes and a one-digit number, so no other
    // measure of that part is shorter. The text is plain ASCII, so its length in characters is
    // also its size in bytes once saved as UTF-8.
    for (int p = 0; p < parts; ++p) perMeasure += measureOf(p, 1).size();
    // The division rounds down and the 2 makes up for it: 1,000,000 bytes at 3,000 a measure give
    // 333 + 2 = 335 measures.
    const int measures = int(minBytes / perMeasure) + 2;
    QString s = header(QStringLiteral("Bench Orchestra"), names);
    for (int p = 0; p < parts; ++p) {
        s += QStringLiteral("<part id=\"P%1\">\n").arg(p + 1);
        for (int m = 0; m < measures; ++m) s += measureOf(p, m);
        s += QStringLiteral("</part>\n");
    }
    return s + QStringLiteral("</score-partwise>\n");
}

// The backward repeat has no forward one to match, so it covers the whole piece: 20,000 × 4 notes
// × 20 passes = 1.6 million.
QString bigTimelineScore() {
    std::string measures;
    static const char* steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    for (int m = 0; m < 20000; ++m) {
        measures += "<measure number=\"" + std::to_string(m + 1) + "\">";
        if (m == 0) measures += "<attributes><divisions>1</divisions></attributes>";
        for (int n = 0; n < 4; ++n)
            measures += std::string("<note><pitch><step>") + steps[(m + n) % 7] +
                        "</step><octave>" + std::to_string(3 + n % 3) +
                        "</octave></pitch><duration>1</duration><staff>1</staff></note>";
        // The index of the last measure, which has to follow the loop's bound if that changes.
        if (m == 19999)
            measures +=
                "<barline location=\"right\"><repeat direction=\"backward\" "
                "times=\"20\"/></barline>";
        measures += "</measure>";
    }
    return QString::fromStdString(
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">" +
        measures + "</part></score-partwise>");
}

// The mark goes into the attribute exactly as given, with no parsing or escaping, so a caller can
// try unusual number spellings. It must not be null.
QString tempoMarkScore(const char* mark) {
    std::string measures;
    for (int m = 0; m < 4; ++m) {
        measures += "<measure number=\"" + std::to_string(m + 1) + "\">";
        if (m == 0)
            measures +=
                "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                "</time></attributes><direction><sound tempo=\"120\"/></direction>";
        // Index 2 is the third measure, so eight notes are heard at 120 before the mark takes
        // effect.
        if (m == 2)
            measures += std::string("<direction><sound tempo=\"") + mark + "\"/></direction>";
        for (int n = 0; n < 4; ++n)
            measures +=
                std::string("<note><pitch><step>") + kSteps[(m + n) % 7] +
                "</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
                "</note>";
        measures += "</measure>";
    }
    // With its declaration, so that its page engraves it as it would a file.
    return QString::fromStdString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<score-partwise><work><work-title>Tempo mark</work-title></work><part-list>"
        "<score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list><part "
        "id=\"P1\">" +
        measures + "</part></score-partwise>");
}

// Returns bytes and not a QString, which would take two bytes for each character of this ASCII
// text.
QByteArray millionMeasureScore() {
    // Without measure numbers, so that a million measures stay under the
    // 64 MiB the program opens.
    std::string s =
        "<score-partwise><work><work-title>A million measures</work-title></work><part-list>"
        "<score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list><part "
        "id=\"P1\">";
    // A rest measure takes 61 bytes and a note measure 101, so 937,500 and 62,500 of them make
    // about 63.5 MB. Reserving a little more avoids copying the text as it grows. One more byte in
    // every measure adds 1 MB, and 64 MiB is about 67.1 MB.
    s.reserve(66'000'000);
    for (int m = 0; m < 1'000'000; ++m) {
        s += "<measure>";
        if (m == 0)
            s +=
                "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                "</time></attributes><direction><sound tempo=\"120\"/></direction>";
        // The letter moves on with each written note, hence m / 16: index 16 gives D and index 112
        // is back at C.
        if (m % 16 == 0)
            s += std::string("<note><pitch><step>") + kSteps[(m / 16) % 7] +
                 "</step><octave>4</octave></pitch><duration>4</duration></note>";
        else
            s += "<note><rest/><duration>4</duration></note>";
        s += "</measure>";
    }
    s += "</part></score-partwise>";
    return QByteArray::fromStdString(s);
}

}  // namespace md::bench
