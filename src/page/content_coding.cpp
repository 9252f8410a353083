/*
 * Decodes HTTP content codings (gzip, zlib or raw deflate, brotli) into a Decoded record, and
 * measures what gzip and brotli would make of a body sent without a coding. Both decoders fill a
 * 64 KiB buffer per library call and pass each chunk to take, which counts every decoded byte but
 * keeps text only up to keep_limit, so a limit of 0 yields the size alone. Decoding stops once
 * decoded_bytes reaches the bound; a stream that is cut, corrupt or over the bound comes back with
 * complete false rather than as an error, and only an unknown coding gives nullopt. gzip_size and
 * brotli_size compress in memory and return 0 when the library fails.
 */
#include "page/content_coding.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <vector>

namespace quorvane {

namespace {

constexpr std::size_t CHUNK = 64 * 1024;

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values; "GZip"
// becomes "gzip".
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Only spaces and tabs at the ends are removed; a stacked list such as "gzip, br" keeps its inner
// text, matches no known name and ends in nullopt.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Example: keep_limit 100, text already 90 bytes, a 65536-byte chunk: 10 bytes are appended while
// decoded_bytes grows by 65536.
void take(Decoded& out, const unsigned char* data, std::size_t length, std::size_t keep_limit) {
    out.decoded_bytes += length;
    if (out.text.size() < keep_limit) {
        out.text.append(reinterpret_cast<const char*>(data), std::min(length, keep_limit - out.text.size()));
    }
}

// window_bits: 15 + 32 reads a gzip or zlib header, -15 a raw deflate stream.
bool inflate_into(std::string_view body, int window_bits, Decoded& out, std::size_t keep_limit,
                  std::uint64_t decode_bound) {
    // Zeroed so the null zalloc, zfree and opaque fields make zlib use its default allocator.
    z_stream stream{};
    if (inflateInit2(&stream, window_bits) != Z_OK) return false;
    // From here inflateEnd runs on every return path.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
    // zlib's next_in is not const, but inflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    std::array<unsigned char, CHUNK> buffer;
    for (;;) {
        stream.next_out = buffer.data();
        stream.avail_out = buffer.size();
        const int code = inflate(&stream, Z_NO_FLUSH);
        // Taken before the code is checked, so output from the call that reports the end or an
        // error is still counted.
        take(out, buffer.data(), buffer.size() - stream.avail_out, keep_limit);
        if (code == Z_STREAM_END) {
            // Several gzip members follow one another in one body.
            if (stream.avail_in == 0 || window_bits < 0) return true;
            // Another gzip member follows; the reset stream adds its output to the same totals.
            if (inflateReset(&stream) != Z_OK) return false;
            continue;
        }
        // Z_BUF_ERROR only means this call made no progress; the checks below decide whether that
        // is the end of the input.
        if (code != Z_OK && code != Z_BUF_ERROR) return false;
        // Checked once per chunk, so decoded_bytes can pass the bound by up to one chunk: with a
        // bound of 100000, two full chunks reach 131072 before stopping.
        if (out.decoded_bytes >= decode_bound) {
            out.complete = false;
            return true;
        }
        // A full buffer may leave output pending, so the loop only ends when input is used up and
        // the buffer was not filled.
        if (stream.avail_in == 0 && stream.avail_out != 0) {
            out.complete = false;  // the body ended inside the stream
            return true;
        }
    }
}

bool brotli_into(std::string_view body, Decoded& out, std::size_t keep_limit, std::uint64_t decode_bound) {
    // Default allocators; the unique_ptr destroys the decoder on every return.
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state) return false;
    std::size_t available_in = body.size();
    const auto* next_in = reinterpret_cast<const uint8_t*>(body.data());
    std::array<unsigned char, CHUNK> buffer;
    for (;;) {
        std::size_t available_out = buffer.size();
        uint8_t* next_out = buffer.data();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                                         &available_out, &next_out, nullptr);
        take(out, buffer.data(), buffer.size() - available_out, keep_limit);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return true;
        if (result == BROTLI_DECODER_RESULT_ERROR) return false;
        // NEEDS_MORE_OUTPUT falls through here and loops with a fresh buffer unless the bound is
        // reached.
        if (out.decoded_bytes >= decode_bound) {
            out.complete = false;
            return true;
        }
        // All input was consumed inside the stream: the body was cut short.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            out.complete = false;
            return true;
        }
    }
}

}  // namespace

std::optional<Decoded> decode_content(std::string_view body, std::string_view coding_text, std::size_t keep_limit,
                                      std::uint64_t decode_bound) {
    const std::string coding = lower(trimmed(coding_text));
    Decoded out;
    // Identity keeps text up to keep_limit, ignores decode_bound and is always complete.
    if (coding.empty() || coding == "identity") {
        take(out, reinterpret_cast<const unsigned char*>(body.data()), body.size(), keep_limit);
        return out;
    }
    if (coding == "gzip" || coding == "x-gzip") {
        // Window bits 15 + 32 detect the header, so a "gzip" body with a zlib header also decodes.
        if (!inflate_into(body, 15 + 32, out, keep_limit, decode_bound)) out.complete = false;
        return out;
    }
    if (coding == "deflate") {
        // "deflate" should be a zlib stream; some servers send raw deflate.
        if (inflate_into(body, 15 + 32, out, keep_limit, decode_bound)) return out;
        // A fresh record, so nothing counted by the failed zlib attempt is added to the raw
        // result.
        Decoded raw;
        if (!inflate_into(body, -15, raw, keep_limit, decode_bound)) raw.complete = false;
        return raw;
    }
    if (coding == "br") {
        if (!brotli_into(body, out, keep_limit, decode_bound)) out.complete = false;
        return out;
    }
    // For example "zstd", "compress" or a stacked list of codings.
    return std::nullopt;
}

std::optional<std::uint64_t> decoded_size(std::string_view body, std::string_view coding) {
    // keep_limit 0: only the size is counted, no text is kept.
    const auto decoded = decode_content(body, coding, 0, DECODE_BOUND);
    if (!decoded || !decoded->complete) return std::nullopt;
    return decoded->decoded_bytes;
}

// Each deflate call with Z_FINISH writes at most one buffer; the loop repeats until the trailer is
// out, summing the bytes written. A real gzip stream has a header and trailer, so 0 only ever
// means failure.
std::uint64_t gzip_size(std::string_view body) {
    z_stream stream{};
    // 15 + 16: a gzip header and trailer, as Content-Encoding: gzip sends.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, deflateEnd);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    std::array<unsigned char, CHUNK> buffer;
    std::uint64_t size = 0;
    int code = Z_OK;
    while (code != Z_STREAM_END) {
        stream.next_out = buffer.data();
        stream.avail_out = buffer.size();
        code = deflate(&stream, Z_FINISH);
        if (code == Z_STREAM_ERROR) return 0;
        size += buffer.size() - stream.avail_out;
    }
    return size;
}

std::uint64_t brotli_size(std::string_view body) {
    // Quality 11 costs seconds per MiB; a larger body is measured at 6, which
    // a server compressing on the fly would use, and which keeps a test of a
    // page with megabytes of script from taking a minute more.
    const int quality = body.size() <= BROTLI_FULL_QUALITY_BYTES ? 11 : 6;
    // The smallest window that holds the body keeps quality 11's memory in check.
    int window = BROTLI_MIN_WINDOW_BITS;
    while (window < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << window) - 16 < body.size()) ++window;
    std::size_t size = BrotliEncoderMaxCompressedSize(body.size());
    // A zero bound from the library falls back to the body size plus 1024.
    if (size == 0) size = body.size() + 1024;
    std::vector<uint8_t> out(size);
    // size goes in as the buffer capacity and comes back as the compressed length.
    if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_TEXT, body.size(),
                               reinterpret_cast<const uint8_t*>(body.data()), &size, out.data())) {
        return 0;
    }
    return size;
}

bool worth_sizing(std::string_view content_type, std::string_view coding, std::size_t size) {
    // The coding must be exactly empty, so a blank " " counts as a coding; the size must exceed
    // the minimum, so 1400 bytes is not worth sizing and 1401 is.
    return coding.empty() && size > COMPRESSIBLE_MIN_BYTES && is_text_content_type(content_type);
}

}  // namespace quorvane
