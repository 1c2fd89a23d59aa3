/*
 * Makes the audio that the sound tests play: it computes tones, lays out 16-bit WAV files byte by
 * byte, and encodes Ogg Vorbis through libvorbisenc. Samples are interleaved floats throughout, so
 * a Tone goes straight into either writer as one channel. The WAV is built whole in memory and
 * then written, while the Ogg goes to disk page by page as the encoder yields them.
 */
#include "sound_files.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>

namespace test_audio {
namespace {

void Put(std::vector<unsigned char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<unsigned char> Wav16(const std::vector<float>& samples, int sampleRate, int channels) {
    std::vector<unsigned char> out;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    PutTag(out, "RIFF");
    // 36 is what follows this field before the samples: 4 for WAVE, 24 for the fmt chunk, 8 for
    // the data header. 480 mono samples are 960 bytes, so 996 goes here.
    Put(out, 36 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(channels), 2);
    Put(out, static_cast<uint32_t>(sampleRate), 4);
    Put(out, static_cast<uint32_t>(sampleRate * channels * 2), 4);
    Put(out, static_cast<uint32_t>(channels * 2), 2);
    Put(out, 16, 2);
    PutTag(out, "data");
    Put(out, dataBytes, 4);
    for (float s : samples) {
        // Clamping keeps the scaled value within 16 bits: 1.5 is written as 32767, and 0.25 gives
        // 8191.75, rounded to 8192.
        const float c = std::fmax(-1.0f, std::fmin(1.0f, s));
        Put(out, static_cast<uint32_t>(static_cast<int16_t>(std::lrint(c * 32767.0f))) & 0xFFFF, 2);
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool WriteWav16(const std::string& path, const std::vector<float>& samples, int sampleRate, int channels) {
    return WriteFile(path, Wav16(samples, sampleRate, channels));
}

bool WriteOgg(const std::string& path, const std::vector<float>& samples, int sampleRate, int channels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, sampleRate, 0.6f) != 0) {
        vorbis_info_clear(&vi);
        std::fclose(f);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    // A decoder needs the three headers in this order. The flush after them ends their page, as
    // audio must begin on a fresh one.
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    bool ok = true;
    const auto writePage = [&] {
        ok = ok && std::fwrite(og.header, 1, static_cast<size_t>(og.header_len), f) == static_cast<size_t>(og.header_len);
        ok = ok && std::fwrite(og.body, 1, static_cast<size_t>(og.body_len), f) == static_cast<size_t>(og.body_len);
    };
    while (ogg_stream_flush(&os, &og) != 0) writePage();

    // Takes each finished block through analysis and bitrate control to packets and pages. Only
    // pages that are ready come out here; the flush at the end writes the rest.
    const auto drain = [&] {
        ogg_packet op;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) writePage();
            }
        }
    };
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    for (size_t at = 0; at < frames;) {
        const size_t n = std::min<size_t>(1024, frames - at);
        float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
        at += n;
    }
    // Zero frames tells the encoder the input is over, so it releases the blocks it still holds
    // and marks the last packet.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og) != 0) writePage();

    // Cleared in reverse order of setup, since the block refers to the encoder state and that
    // refers to vi.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(f) == 0 && ok;
}

std::vector<float> Tone(int sampleRate, int frames, float hz, float amplitude) {
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        s[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / sampleRate));
    }
    return s;
}

}  // namespace test_audio
