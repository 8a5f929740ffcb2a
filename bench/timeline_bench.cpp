// timeline_bench FILE...: for each file the number of events and the median
// time of the reader, beside the median time of pugixml's bare parse of the
// same bytes measured in the same run; then the same for a generated
// 2,000-measure two-staff piano score. Target: parse within 3x of the bare parse.
// Last, parts nested inside measures against the same parts side by side.
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/log.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/midi_read_error.h"

namespace {

// Times readers on scores held in memory, so neither file access nor the building of generated
// scores counts. Each bench function hands a closure to one timing helper, which repeats it and
// returns the median, and then prints a line comparing that with a baseline where there is one.
// Files from the command line come first, then the generated piano score, then the nested parts at
// growing depths.
template <class F>
double medianSeconds(F&& f) {
    std::vector<double> runs;
    const auto budget = std::chrono::milliseconds(400);
    const auto begin = std::chrono::steady_clock::now();
    // At least five runs are made however slow the work is; after that the budget or the cap of
    // 201 ends it. Work of 1 ms stops at 201 runs after about 0.2 s, work of 10 ms at about 40
    // runs, and work of 1 s still takes five.
    while (runs.size() < 5 || (runs.size() < 201 && std::chrono::steady_clock::now() - begin < budget)) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    // Only the middle element needs its sorted place, so a full sort is not needed. Five runs give
    // index 2, the true median; an even count such as six gives index 3, the upper of the two
    // middle values.
    std::nth_element(runs.begin(), runs.begin() + long(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

// Each measure lasts 16 divisions, four to a quarter, and is filled twice: quarters on staff 1,
// then half-note chords on staff 2. That makes nine notes a measure, so 2,000 measures hold
// 18,000.
std::string pianoScore(int measures) {
    static const char* steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"4.0\"><part-list>"
                    "<score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list><part id=\"P1\">";
    for (int m = 0; m < measures; ++m) {
        s += "<measure number=\"" + std::to_string(m + 1) + "\">";
        if (m == 0)
            s += "<attributes><divisions>4</divisions><key><fifths>0</fifths><mode>major</mode></key>"
                 "<time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves></attributes>"
                 "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
                 "<per-minute>96</per-minute></metronome></direction-type><sound tempo=\"96\"/></direction>";
        if (m % 16 == 0)
            s += "<direction><direction-type><dynamics><mf/></dynamics></direction-type><staff>1</staff></direction>";
        for (int q = 0; q < 4; ++q) {
            // The melody climbs the scale and starts one step higher in each measure: C D E F,
            // then D E F G, wrapping after B.
            const char* step = steps[(m + q) % 7];
            s += "<note><pitch><step>" + std::string(step) + "</step><octave>5</octave></pitch><duration>4</duration>"
                 "<voice>1</voice><type>quarter</type><stem>down</stem><staff>1</staff>";
            if (q == 0) s += "<notations><technical><fingering>1</fingering></technical></notations>";
            if (q == 2) s += "<notations><articulations><staccato/></articulations></notations>";
            s += "</note>";
            // A chord note shares the onset of the note just before it, so it must follow that
            // note directly. In the first measure this puts E with C.
            if (q == 0)
                s += "<note><chord/><pitch><step>" + std::string(steps[(m + q + 2) % 7]) +
                     "</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>quarter</type>"
                     "<staff>1</staff></note>";
        }
        // Four quarters of 4 divisions have moved the position on by 16; going back by 16 makes
        // the second staff start with the first instead of after it.
        s += "<backup><duration>16</duration></backup>";
        // Two halves of 8 divisions fill the same 16. In the first measure the pairs are C with G,
        // then G with D, as index 8 wraps to 1.
        for (int h = 0; h < 2; ++h) {
            s += "<note><pitch><step>" + std::string(steps[(m + h * 4) % 7]) +
                 "</step><octave>3</octave></pitch><duration>8</duration><voice>5</voice><type>half</type>"
                 "<staff>2</staff></note><note><chord/><pitch><step>" + std::string(steps[(m + h * 4 + 4) % 7]) +
                 "</step><octave>3</octave></pitch><duration>8</duration><voice>5</voice><type>half</type>"
                 "<staff>2</staff></note>";
        }
        s += "</measure>";
    }
    return s + "</part></score-partwise>";
}

// The event count is kept outside the closure, so the last timed run also supplies the figure to
// print. With 18,000 events read in 9 ms, the line shows 2.00 M events/s.
void benchXml(const std::string& label, const std::string& xml) {
    size_t events = 0;
    const double parse = medianSeconds([&] {
        events = md::MidiGenerator::parse(std::string_view(xml), 120).size();
    });
    const double bare = medianSeconds([&] {
        pugi::xml_document doc;
        doc.load_buffer(xml.data(), xml.size());
    });
    std::printf("%-48s %8zu events  parse %9.3f ms  bare xml %9.3f ms  ratio %5.2f  %6.2f M events/s\n",
                label.c_str(), events, parse * 1e3, bare * 1e3, parse / bare, events / parse / 1e6);
}

// Parts each holding one measure with one note, side by side or each inside
// the previous part's measure: the nested form must cost about as much.
std::string partsScore(int count, bool nested) {
    const std::string noteXml =
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>";
    std::string s = "<score-partwise>";
    for (int i = 0; i < count; ++i) {
        s += "<part id=\"P" + std::to_string(i) + "\"><measure number=\"1\">" + noteXml;
        // The flat form closes each part at once; the nested form leaves them all open, and the
        // loop below closes them. Both hold the same tags and the same number of bytes, so a
        // difference in time comes from the nesting alone.
        if (!nested) s += "</measure></part>";
    }
    if (nested)
        for (int i = 0; i < count; ++i) s += "</measure></part>";
    return s + "</score-partwise>";
}

void benchNesting(int count) {
    const std::string flat = partsScore(count, false), nested = partsScore(count, true);
    const double flatTime =
        medianSeconds([&] { md::MidiGenerator::parse(std::string_view(flat), 120); });
    const double nestedTime =
        medianSeconds([&] { md::MidiGenerator::parse(std::string_view(nested), 120); });
    std::printf("%-48s nested %9.3f ms  flat %9.3f ms  ratio %5.2f\n",
                ("parts nested " + std::to_string(count) + " deep").c_str(), nestedTime * 1e3,
                flatTime * 1e3, nestedTime / flatTime);
}

// The exception is caught inside the timed closure, so a failing file still gets its runs and a
// printed line, with 0 events and a note. Exceptions of other types are not caught here.
void benchMidi(const std::string& label, const std::string& bytes) {
    size_t events = 0;
    bool failed = false;
    const double read = medianSeconds([&] {
        try {
            events = md::MidiGenerator::parseMidiBytes(std::string_view(bytes), 120, 0).size();
        } catch (const md::MidiReadError&) {
            failed = true;
        }
    });
    std::printf("%-48s %8zu events  parseMidiBytes %9.3f ms%s\n", label.c_str(), events, read * 1e3,
                failed ? "  (failed read)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    md::log::setQuiet(true);
    for (int i = 1; i < argc; ++i) {
        QFile f(QString::fromLocal8Bit(argv[i]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            continue;
        }
        const QByteArray bytes = f.readAll();
        // The length is given because MIDI data contains zero bytes, which would end a plain C
        // string early.
        const std::string data(bytes.constData(), size_t(bytes.size()));
        std::string name = argv[i];
        // Without a slash the search returns npos, and adding 1 wraps to 0, which keeps the whole
        // name.
        name = name.substr(name.find_last_of('/') + 1);
        if (name.size() > 4 && (name.ends_with(".mid") || name.ends_with(".midi")))
            benchMidi(name, data);
        else
            benchXml(name, data);
    }
    benchXml("generated piano score, 2000 measures", pianoScore(2000));
    // The ratio stays flat as the depth doubles when reading is linear.
    for (int count : {12500, 25000, 50000}) benchNesting(count);
    return 0;
}
