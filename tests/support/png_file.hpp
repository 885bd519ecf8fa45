#pragma once

// PNG files written row by row, for tests of images far larger than their
// files: a 16384 x 16384 picture is 33 kB on disk and takes almost no memory
// to write, while decoding it whole would take a gigabyte.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test {

namespace png_detail {

inline void put_u32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

inline void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put_u32(out, static_cast<uint32_t>(
                     crc32(0L, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace png_detail

// Writes a complete, valid PNG of width x height black pixels, one bit each.
// Returns false when the file cannot be written.
inline bool write_black_png(const std::string& path, uint32_t width, uint32_t height) {
    using namespace png_detail;
    std::string header;
    put_u32(header, width);
    put_u32(header, height);
    header += std::string{1, 0, 0, 0, 0};  // depth 1, grey, deflate, filter 0, no interlace

    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return false;
    // Each row: filter type 0, then the bits of its pixels, all 0.
    std::vector<Bytef> row(1 + (width + 7) / 8, 0);
    std::string compressed;
    std::vector<Bytef> buffer(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(buffer.data()),
                              buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    std::string file = "\x89PNG\r\n\x1a\n";
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", compressed);
    put_chunk(file, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << file;
    return static_cast<bool>(out.flush());
}

}  // namespace test
