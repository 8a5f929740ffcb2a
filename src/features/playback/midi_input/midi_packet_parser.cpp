/*
 * Walks one packet and turns its channel messages into events, in order of arrival.
 */
#include "features/playback/midi_input/midi_packet_parser.h"

namespace md {

std::vector<MidiInputEvent> parseMidiPacket(const QByteArray& packet) {
    std::vector<MidiInputEvent> out;
    const auto byteAt = [&](qsizetype i) { return int(quint8(packet[i])); };
    qsizetype i = 0;
    const qsizetype n = packet.size();
    while (i < n) {
        const int b = byteAt(i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xF0) {
            ++i;
            while (i < n && byteAt(i) < 0x80) ++i;
            continue;
        }
        const int high = b & 0xF0;
        // Messages with high nibble C or D carry one data byte: C0 05 takes 2 bytes and its third
        // value becomes 0.
        const int length = (high == 0xC0 || high == 0xD0) ? 2 : 3;
        // A message cut off by the packet's end is dropped.
        if (i + length > n) break;
        out.push_back({b, byteAt(i + 1), length == 3 ? byteAt(i + 2) : 0});
        i += length;
    }
    return out;
}

}  // namespace md
