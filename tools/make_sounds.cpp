// Synthesises every sound the client ships: the legacy pack under
// "assets/sfx/", the recreated pack, the gameplay WAV set for the mixer, the
// menu music and the home film's sound track. Each sound has its own seed and
// the Ogg stream serial is fixed, so every run writes the same bytes.
//
//   make_sounds [root]    (root: the repository root, "." by default)

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every time, filter and phase calculation divides or multiplies by this rate, and both writers
// put it in their headers, so changing it here keeps pitch and length the same in the files.
constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr int kOggSerial = 0x5A4D5346;

using Samples = std::vector<float>;  // mono, or interleaved stereo

// xorshift32: small, seeded, the same on every machine.
struct Noise {
    // The state must not be zero: shifts and xors of zero give zero again, so the generator would
    // stay stuck at one value. A seed of 0 is therefore swapped for a fixed constant.
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed != 0 ? seed : 0x9E3779B9u) {}
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state runs from 1 to 2^32 - 1, so dividing by 2^31 and taking away 1 gives values
        // strictly between -1 and 1.
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// One-pole low-pass filter. y is the running output, and each call moves it by the fraction a
// towards the input. At 2400 Hz a is about 0.27, at 500 Hz about 0.063, so a lower cutoff follows
// the input more slowly.
struct OnePole {
    double a = 0.0;
    double y = 0.0;
    OnePole(double cutoffHz) : a(1.0 - std::exp(-2.0 * kPi * cutoffHz / kRate)) {}
    double Low(double x) { return y += a * (x - y); }
    // What the low-pass leaves over is the high part. This steps y just as Low does, so calling
    // both for one input would advance the filter twice.
    double High(double x) { return x - Low(x); }
};

int Frames(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Rises in a straight line from 0 to 1 over the attack, then falls by a factor of e for each decay
// time. With attack 0.002 and decay 0.05 it is 0.5 at t = 0.001 and about 0.37 at t = 0.052.
double Env(double t, double attack, double decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// A sine whose frequency glides exponentially from f0 to f1 over `glide` seconds.
struct Sweep {
    double f0, f1, glide, phase = 0.0;
    // The phase is summed up step by step, so the wave stays continuous while the frequency moves.
    // That needs one call per frame, in time order. A glide from 880 to 160 Hz passes about 375 Hz
    // at its halfway time, the geometric mean, and holds 160 Hz once k reaches 1.
    double Next(double t) {
        const double k = std::min(t / glide, 1.0);
        phase += 2.0 * kPi * f0 * std::pow(f1 / f0, k) / kRate;
        return std::sin(phase);
    }
};

// Scales the samples so that the loudest one lands on peak. Interleaved stereo gets one gain for
// both channels, which keeps the balance between them.
void Normalise(Samples& s, double peak) {
    double top = 0.0;
    for (float v : s) top = std::max(top, static_cast<double>(std::fabs(v)));
    // Silence has no peak to scale from, so it is left as it is instead of dividing by zero.
    if (top <= 0.0) return;
    for (float& v : s) v = static_cast<float>(v * peak / top);
}

// Fades the last few milliseconds so no sound ends on a click.
void Tail(Samples& s, double seconds = 0.01) {
    // The fade counts back from the last sample, which is multiplied by 0. At the default 0.01 s
    // it covers 480 samples, or the whole sound if that is shorter. It counts samples, not stereo
    // frames, so it suits mono data.
    const int n = std::min<int>(Frames(seconds), static_cast<int>(s.size()));
    for (int i = 0; i < n; ++i) s[s.size() - 1 - static_cast<size_t>(i)] *= static_cast<float>(i) / n;
}

// Calls sample once per frame with t rising from 0, which the noise, filter and sweep objects
// captured by the callers depend on, as they carry state from one frame to the next. The fade
// comes after the scaling, so it cannot be undone by it.
Samples Render(double seconds, const std::function<double(double)>& sample, double peak = 0.8) {
    Samples s(static_cast<size_t>(Frames(seconds)));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(sample(static_cast<double>(i) / kRate));
    Normalise(s, peak);
    Tail(s);
    return s;
}

// ---- One-shots ----

Samples Shot(uint32_t seed, double pitch) {
    Noise noise(seed);
    OnePole body(2400.0 * pitch);
    // Three layers make the shot: this falling chirp, a noise body that dies within tens of
    // milliseconds, and a raw noise crack with a decay of only 6 ms. pitch scales the chirp and
    // the filter cutoff but not the timing.
    Sweep chirp{880.0 * pitch, 160.0 * pitch, 0.12};
    return Render(0.32, [&](double t) {
        return 0.7 * chirp.Next(t) * Env(t, 0.002, 0.05) + 0.6 * body.Low(noise.Next()) * Env(t, 0.001, 0.03) +
               0.25 * noise.Next() * Env(t, 0.0005, 0.006);
    });
}

Samples Explosion(uint32_t seed, double pitch, double length, double decay) {
    Noise noise(seed);
    OnePole rumble(500.0 * pitch);
    OnePole crack(3000.0 * pitch);
    Sweep boom{70.0 * pitch, 32.0 * pitch, 0.6};
    return Render(length, [&](double t) {
        // One noise value feeds both filters, so the rumble and the crack are two bands of the
        // same burst. The low cutoff of the rumble removes most of the noise's level, and the
        // factor 4.0 brings it back up.
        const double n = noise.Next();
        return 0.9 * rumble.Low(n) * 4.0 * Env(t, 0.004, decay) + 0.8 * boom.Next(t) * Env(t, 0.003, 0.35) +
               0.35 * crack.Low(n) * Env(t, 0.001, 0.05);
    });
}

Samples Thud(uint32_t seed, double pitch) {
    Noise noise(seed);
    OnePole dull(700.0 * pitch);
    Sweep body{130.0 * pitch, 55.0 * pitch, 0.08};
    return Render(0.18, [&](double t) {
        return 0.9 * body.Next(t) * Env(t, 0.002, 0.04) + 0.7 * dull.Low(noise.Next()) * 3.0 * Env(t, 0.001, 0.02);
    });
}

Samples Clank(uint32_t seed, double pitch, double length = 0.28) {
    Noise noise(seed);
    // The ratios are not whole numbers, which makes the tone sound like struck metal and not like
    // a musical note. At pitch 1.2 the highest partial is about 13.4 kHz, well under the 24 kHz
    // limit of the sample rate.
    const double partials[] = {1.0, 2.76, 5.40, 8.93};
    const double base = 1250.0 * pitch;
    return Render(length, [&](double t) {
        double v = 0.0;
        for (int k = 0; k < 4; ++k) {
            // Higher partials are quieter and die sooner: the decay times are 90, 45, 30 and 22.5
            // ms for k from 0 to 3.
            v += std::sin(2.0 * kPi * base * partials[k] * t) * Env(t, 0.0008, 0.09 / (1.0 + k)) / (1.0 + k);
        }
        return v + 0.3 * noise.Next() * Env(t, 0.0005, 0.004);
    });
}

// The hook biting into rock: the clank over a short knock.
Samples StoneHit(uint32_t seed) {
    Samples clank = Clank(seed, 1.05, 0.3);
    const Samples knock = Thud(seed + 1, 1.4);
    // The knock is 0.18 s and the clank 0.3 s, so the clank sets the length and its own faded end
    // is kept. Both arrive scaled to 0.8 and may add up to 1.6, hence the second scaling below.
    for (size_t i = 0; i < knock.size() && i < clank.size(); ++i) clank[i] += knock[i];
    Normalise(clank, 0.85);
    return clank;
}

Samples Reject(uint32_t seed, double pitch) {
    Noise noise(seed);
    OnePole soft(1800.0);
    return Render(0.24, [&](double t) {
        // Taking only the sign of the sine makes a square wave, whose strong odd harmonics give
        // the buzz.
        const double buzz = std::sin(2.0 * kPi * 170.0 * pitch * t) > 0.0 ? 1.0 : -1.0;
        return 0.5 * soft.Low(buzz) * Env(t, 0.003, 0.06) + 0.25 * soft.Low(noise.Next()) * Env(t, 0.001, 0.03);
    });
}

Samples Jump(uint32_t seed, double pitch) {
    Noise noise(seed);
    OnePole air(4000.0);
    Sweep rise{240.0 * pitch, 620.0 * pitch, 0.1};
    return Render(0.16, [&](double t) {
        return 0.6 * rise.Next(t) * Env(t, 0.006, 0.04) + 0.2 * air.High(noise.Next()) * Env(t, 0.002, 0.03);
    }, 0.6);
}

// Each note starts spacing seconds after the one before and rings on over the later ones. With
// {880.0, 1318.5} and a spacing of 0.09 the second note enters at 0.09 s. length has to leave room
// for the last note to die away. An empty list gives silence.
Samples Chime(const std::vector<double>& notes, double spacing, double decay, double length) {
    return Render(length, [&](double t) {
        double v = 0.0;
        for (size_t k = 0; k < notes.size(); ++k) {
            const double start = spacing * static_cast<double>(k);
            if (t < start) continue;
            // Time is measured from the note's own start, so its sine begins at zero and its
            // envelope at the attack.
            const double u = t - start;
            v += (std::sin(2.0 * kPi * notes[k] * u) + 0.3 * std::sin(4.0 * kPi * notes[k] * u)) * Env(u, 0.003, decay);
        }
        return v;
    }, 0.7);
}

Samples Click(uint32_t seed, double hz) {
    Noise noise(seed);
    return Render(0.05, [&](double t) {
        return 0.8 * std::sin(2.0 * kPi * hz * t) * Env(t, 0.0005, 0.008) + 0.3 * noise.Next() * Env(t, 0.0002, 0.0015);
    }, 0.6);
}

// A draw above 0.985 comes about once in 133, so roughly 360 ticks fall in a second, each sized by
// a second draw. Their envelope peaks at 30 ms, when the main hit is already fading.
Samples Impact(uint32_t seed) {
    Noise noise(seed);
    OnePole grit(1500.0);
    Sweep body{180.0, 70.0, 0.1};
    return Render(0.42, [&](double t) {
        // Debris: sparse ticks after the hit.
        const double tick = noise.Next() > 0.985 ? noise.Next() : 0.0;
        return 0.8 * body.Next(t) * Env(t, 0.002, 0.06) + 0.6 * grit.Low(noise.Next()) * 3.0 * Env(t, 0.001, 0.05) +
               0.5 * tick * Env(t, 0.03, 0.12);
    });
}

Samples Whoosh(uint32_t seed, double from, double to, double length) {
    Noise noise(seed);
    double low = 0.0, band = 0.0;
    return Render(length, [&](double t) {
        // A state-variable band-pass swept across the length.
        const double f = from * std::pow(to / from, t / length);
        // The filter coefficient for the current centre frequency, about 0.31 at 2400 Hz. The
        // sweep is exponential, so going from 600 to 2400 Hz it passes 1200 Hz halfway through.
        const double k = 2.0 * std::sin(kPi * f / kRate);
        // high is taken from the previous low and band, then band is updated, then low uses the
        // new band. This order is part of the filter, and 0.7 is its damping: a smaller value
        // would make it ring more.
        const double high = noise.Next() - low - 0.7 * band;
        band += k * high;
        low += k * band;
        // Squaring the half sine gives a swell that starts and ends at zero and peaks in the
        // middle of the sound.
        const double shape = std::sin(kPi * std::min(t / length, 1.0));
        return band * shape * shape;
    }, 0.6);
}

Samples Rustle(uint32_t seed) {
    Noise noise(seed);
    OnePole hiss(2500.0);
    // A second generator with its own seed picks the loud grains, so their pattern does not follow
    // the hiss. About one sample in twenty passes at full level and the others at a quarter.
    Noise grains(seed * 7u + 1u);
    return Render(0.32, [&](double t) {
        const double grain = grains.Next() > 0.9 ? 1.0 : 0.25;
        return hiss.High(noise.Next()) * grain * Env(t, 0.01, 0.08) + 0.3 * std::sin(2.0 * kPi * 900.0 * t) * Env(t, 0.001, 0.02);
    }, 0.6);
}

// The thrust loop: rumbling, hissing noise with a slow flutter, long enough for
// the mixer's 1.0 to 4.5 s loop region.
Samples Thrust(uint32_t seed) {
    Noise noise(seed);
    OnePole rumble(260.0);
    OnePole hiss(5200.0);
    OnePole hissLow(1200.0);
    // There is no envelope, because the sound must hold its level through the loop. The fade that
    // Render adds covers the last 10 ms, after 4.74 s, and so stays clear of the loop region.
    return Render(4.75, [&](double t) {
        const double n = noise.Next();
        const double flutter = 1.0 + 0.15 * std::sin(2.0 * kPi * 7.0 * t) + 0.08 * std::sin(2.0 * kPi * 13.0 * t);
        // Subtracting the 1200 Hz low-pass from the 5200 Hz one leaves the band between them. Both
        // get the same noise value, or the difference would not be a band.
        return flutter * (2.5 * rumble.Low(n) + 0.4 * (hiss.Low(n) - hissLow.Low(n))) +
               0.15 * std::sin(2.0 * kPi * 55.0 * t);
    }, 0.7);
}

// ---- Music ----

// A looping pad: every partial completes whole cycles over the length and the
// chords cross-fade cyclically, so the end runs on into the start.
Samples MenuMusic() {
    const double length = 24.0;
    const std::vector<std::vector<double>> chords = {
        {110.0, 164.81, 220.0, 261.63}, {87.31, 130.81, 174.61, 220.0},
        {98.0, 146.83, 196.0, 246.94},  {82.41, 123.47, 164.81, 207.65},
    };
    const int frames = Frames(length);
    Samples out(static_cast<size_t>(frames) * 2);
    Noise noise(31);
    OnePole air(900.0);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double left = 0.0, right = 0.0;
        for (size_t c = 0; c < chords.size(); ++c) {
            // Raised cosine centred on this chord's slot, wrapping around the loop.
            const double centre = (static_cast<double>(c) + 0.5) * length / chords.size();
            double d = std::fabs(t - centre);
            // Takes the shorter way round the loop. At t = 1 the last chord, centred on 21 s, is
            // 20 s away directly but 4 s away across the seam.
            d = std::min(d, length - d);
            // Each chord fades over 6 s on either side of its centre, and the weights of the two
            // chords sounding add up to 1. At t = 1 the first chord has 0.75 and the last 0.25.
            const double w = d < length / chords.size() ? 0.5 + 0.5 * std::cos(kPi * d / (length / chords.size())) : 0.0;
            if (w <= 0.0) continue;
            for (size_t k = 0; k < chords[c].size(); ++k) {
                // Rounds to a multiple of 1/24 Hz so that the partial fits whole cycles into 24 s:
                // 164.81 Hz becomes 3955 / 24, about 164.79 Hz. An unrounded partial would click
                // at the seam.
                const double f = std::round(chords[c][k] * length) / length;
                // A second voice 0.3 % higher, rounded in the same way, beats slowly against the
                // first. For 110 Hz it becomes 110.33 Hz, or 8 beats in one loop.
                const double detune = std::round((chords[c][k] * 1.003) * length) / length;
                // Spreads the notes from 0.3 for the lowest to 0.7 for the highest. The divisor 3
                // relies on four notes in a chord.
                const double pan = 0.3 + 0.4 * static_cast<double>(k) / 3.0;
                const double v = w * (std::sin(2.0 * kPi * f * t) + 0.5 * std::sin(2.0 * kPi * detune * t)) / (1.0 + k * 0.3);
                left += v * (1.0 - pan);
                right += v * pan;
            }
        }
        // Added to the left and taken from the right, the noise sounds wide and cancels out when
        // the channels are mixed to mono.
        const double shimmer = 0.05 * air.Low(noise.Next());
        out[2 * static_cast<size_t>(i)] = static_cast<float>(left + shimmer);
        out[2 * static_cast<size_t>(i) + 1] = static_cast<float>(right - shimmer);
    }
    // Only the level is set here. Fading the end with Tail would leave a dip each time the track
    // loops.
    Normalise(out, 0.7);
    return out;
}

// The home film's track: a rising drone with three hits and a shimmer at the end.
Samples FilmSound() {
    const double length = 20.0;
    const int frames = Frames(length);
    Samples out(static_cast<size_t>(frames) * 2);
    Noise noise(47);
    OnePole hitBody(400.0);
    const double hits[] = {4.0, 10.0, 16.0};
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The drone fades in over the first 3 s and out over the last 2 s, so swell is 0.5 at both
        // 1.5 s and 19 s.
        const double swell = std::min(1.0, t / 3.0) * std::min(1.0, (length - t) / 2.0);
        // As f is multiplied by t in the phase, the pitch heard climbs faster than f: from 55 Hz
        // to 110 Hz over the film, while f itself ends at 82.5.
        const double f = 55.0 * (1.0 + 0.5 * t / length);
        double v = swell * (std::sin(2.0 * kPi * f * t) + 0.4 * std::sin(2.0 * kPi * f * 1.5 * t) +
                            0.2 * std::sin(2.0 * kPi * f * 2.01 * t));
        // Filtered once per frame, outside the loop over the hits. Hits overlap from 10 s on, and
        // filtering inside the loop would then step the filter several times in a frame.
        const double n = hitBody.Low(noise.Next());
        for (double h : hits) {
            if (t >= h) v += 3.0 * n * Env(t - h, 0.005, 0.6) + 0.8 * std::sin(2.0 * kPi * 48.0 * (t - h)) * Env(t - h, 0.004, 0.5);
        }
        const double sparkle = t > 16.5 ? 0.15 * std::sin(2.0 * kPi * 1760.0 * t) * std::sin(2.0 * kPi * 0.5 * t) * swell : 0.0;
        out[2 * static_cast<size_t>(i)] = static_cast<float>(v + sparkle);
        out[2 * static_cast<size_t>(i) + 1] = static_cast<float>(v - sparkle);
    }
    Normalise(out, 0.75);
    return out;
}

// ---- Files ----

bool WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression, so the file is closed even after a short write. Its
    // result counts too, since buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

// Appends the lowest bytes of v, least significant first, whatever the machine's own byte order.
// 48000 in 4 bytes becomes 80 BB 00 00 in hex.
void Put(std::vector<unsigned char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// 16-bit PCM, mono, 48 kHz.
bool WriteWav(const std::filesystem::path& path, const Samples& s) {
    std::vector<unsigned char> out;
    const uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
    const auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus the samples.
    Put(out, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    // The format chunk is 16 bytes: PCM, one channel, frame rate, bytes per second, bytes per
    // frame and bits per sample. The order and widths are fixed by the format.
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, 1, 2);
    Put(out, kRate, 4);
    Put(out, kRate * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    tag("data");
    Put(out, dataBytes, 4);
    for (float v : s) {
        // Clamping keeps the product inside 16 bits. A sample of -0.5 becomes -16384, which is
        // stored as the bytes 00 C0.
        const double c = std::clamp(static_cast<double>(v), -1.0, 1.0);
        Put(out, static_cast<uint32_t>(static_cast<int16_t>(std::lround(c * 32767.0))) & 0xFFFFu, 2);
    }
    return WriteBytes(path, out);
}

// Encodes mono or interleaved stereo in memory and writes the file only once the stream is
// complete. channels must match the layout of s, as it decides how the samples are split into
// frames.
bool WriteOgg(const std::filesystem::path& path, const Samples& s, int channels, float quality) {
    std::vector<unsigned char> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, kRate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, kOggSerial);
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    // The three header packets go in first and in this order, then the flush closes their last
    // page, because Vorbis audio has to begin on a fresh page.
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    // The page only points into the stream's own buffers, so its bytes are copied out before the
    // next libogg call can reuse them.
    const auto page = [&] {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    while (ogg_stream_flush(&os, &og) != 0) page();
    // Moves all that is ready through the encoder: blocks are analysed, the bitrate stage turns
    // them into packets, and full pages go to out. It runs after each chunk and once more after
    // the end mark.
    const auto drain = [&] {
        ogg_packet op;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) page();
            }
        }
    };
    const size_t frames = s.size() / static_cast<size_t>(channels);
    for (size_t at = 0; at < frames;) {
        // Chunks of 1024 frames, with a shorter one to finish: 24000 frames make 23 full chunks
        // and one of 448. The encoder wants a separate buffer per channel, so the samples are
        // pulled apart here.
        const size_t n = std::min<size_t>(1024, frames - at);
        float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) buffer[c][i] = s[(at + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
        at += n;
    }
    // A count of 0 tells the encoder that the input has ended. The drain after it collects the
    // last blocks, and the flush writes out the page that is still part full.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og) != 0) page();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return WriteBytes(path, out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? argv[1] : ".";
    const std::filesystem::path legacy = root / "assets/sfx";
    const std::filesystem::path recreated = root / "assets/audio/sfx/recreated-20261102";
    const std::filesystem::path gameplay = root / "assets/audio/sfx/gameplay-20261103";
    constexpr float kSfxQuality = 0.3f;
    bool ok = true;
    const auto sfx = [&](const std::filesystem::path& path, const Samples& s) {
        // The writer stands to the left of && so that it still runs after an earlier failure. With
        // ok first, one bad file would skip the files after it.
        ok = WriteOgg(path, s, 1, kSfxQuality) && ok;
    };

    sfx(legacy / "shoot.ogg", Shot(101, 1.0));
    // Variants of a sound differ in seed as well as pitch, so their noise differs too and repeats
    // do not sound like one recording played faster or slower.
    sfx(legacy / "explosion_0.ogg", Explosion(102, 1.0, 1.3, 0.36));
    sfx(legacy / "explosion_1.ogg", Explosion(103, 0.85, 1.5, 0.42));
    sfx(legacy / "land.ogg", Thud(104, 1.0));
    sfx(legacy / "land_1.ogg", Thud(105, 0.9));
    sfx(legacy / "land_2.ogg", Thud(106, 1.12));
    sfx(legacy / "hook_grab.ogg", Clank(107, 1.0));
    sfx(legacy / "hook_grab_1.ogg", Clank(108, 0.93));
    sfx(legacy / "hook_grab_2.ogg", Clank(109, 1.08));
    sfx(legacy / "hook_reject.ogg", Reject(110, 1.0));
    sfx(legacy / "hook_reject_1.ogg", Reject(111, 0.9));
    sfx(legacy / "hook_reject_2.ogg", Reject(112, 1.1));
    sfx(legacy / "jump.ogg", Jump(113, 1.0));
    sfx(legacy / "jump_1.ogg", Jump(114, 0.92));
    sfx(legacy / "jump_2.ogg", Jump(115, 1.1));
    sfx(legacy / "kill_notification.ogg", Chime({880.0, 1318.5}, 0.09, 0.18, 0.5));
    sfx(legacy / "ui_click.ogg", Click(116, 2200.0));

    const std::string pack = "{\"name\": \"recreated-20261102\"}\n";
    ok = WriteBytes(recreated / "pack.json", std::vector<unsigned char>(pack.begin(), pack.end())) && ok;
    sfx(recreated / "shoot.ogg", Shot(201, 1.15));
    sfx(recreated / "explosion.ogg", Explosion(202, 0.95, 1.4, 0.3));
    sfx(recreated / "impact.ogg", Impact(203));
    sfx(recreated / "land.ogg", Thud(204, 0.95));
    sfx(recreated / "hook_grab.ogg", Clank(205, 1.2, 0.22));
    sfx(recreated / "ui_confirm.ogg", Chime({1318.5, 1760.0}, 0.05, 0.05, 0.2));

    ok = WriteWav(gameplay / "shoot.wav", Shot(301, 0.95)) && ok;
    ok = WriteWav(gameplay / "explode.wav", Explosion(302, 0.9, 1.2, 0.2)) && ok;
    ok = WriteWav(gameplay / "rocket_thrust.wav", Thrust(303)) && ok;
    ok = WriteWav(gameplay / "hook_deploy.wav", Whoosh(304, 600.0, 2400.0, 0.22)) && ok;
    ok = WriteWav(gameplay / "hook_hit_hookable_stone.wav", StoneHit(305)) && ok;
    ok = WriteWav(gameplay / "hook_hit_hookable_grass.wav", Rustle(306)) && ok;
    ok = WriteWav(gameplay / "hook_miss_surface.wav", Whoosh(307, 1800.0, 500.0, 0.3)) && ok;

    // The two music tracks are interleaved stereo, hence 2 channels, and use a lower quality
    // setting than the effects to keep these long files small.
    ok = WriteOgg(root / "assets/audio/music/echoes-of-a-lost-civilization.ogg", MenuMusic(), 2, 0.0f) && ok;
    ok = WriteOgg(root / "assets/ui/main_menu/cinematic-sound.ogg", FilmSound(), 2, 0.0f) && ok;
    if (!ok) {
        std::fprintf(stderr, "make_sounds: could not write every file under %s\n", root.string().c_str());
        return 1;
    }
    return 0;
}
