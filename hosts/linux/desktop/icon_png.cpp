// flurvane-icon-png SCALE OUTPUT: writes the program's icon (the XPM picture
// in assets/) as a PNG file, each pixel repeated SCALE times in both
// directions, for the hicolor icon theme. Run by the build.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
#include "flurvane_icon.xpm"
}

int main(int argc, char** argv) {
    const int scale = argc == 3 ? std::atoi(argv[1]) : 0;
    if (scale < 1 || scale > 16) {
        std::fprintf(stderr, "usage: flurvane-icon-png SCALE OUTPUT\n");
        return 2;
    }
    int w = 0, h = 0, colours = 0, perPixel = 0;
    if (std::sscanf(flurvane_icon_xpm[0], "%d %d %d %d", &w, &h, &colours, &perPixel) != 4 || w <= 0 || h <= 0 ||
        perPixel < 1) {
        std::fprintf(stderr, "flurvane-icon-png: the icon is not an XPM this tool reads\n");
        return 1;
    }
    // Palette lines are "<key> c #RRGGBB" or "<key> c None" (transparent).
    std::map<std::string, std::uint32_t> palette;  // RGBA, red in the top byte
    for (int c = 0; c < colours; ++c) {
        const std::string line = flurvane_icon_xpm[1 + c];
        const std::string value = line.substr(static_cast<std::size_t>(perPixel) + 3);
        std::uint32_t rgba = 0;
        if (value.size() == 7 && value[0] == '#') rgba = (static_cast<std::uint32_t>(std::stoul(value.substr(1), nullptr, 16)) << 8) | 0xFFu;
        else if (value != "None") {
            std::fprintf(stderr, "flurvane-icon-png: colour '%s' is not #RRGGBB or None\n", value.c_str());
            return 1;
        }
        palette[line.substr(0, static_cast<std::size_t>(perPixel))] = rgba;
    }
    const int outW = w * scale, outH = h * scale;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) * 4);
    for (int y = 0; y < outH; ++y) {
        const char* row = flurvane_icon_xpm[1 + colours + y / scale];
        for (int x = 0; x < outW; ++x) {
            const auto found = palette.find(std::string(row + (x / scale) * perPixel, static_cast<std::size_t>(perPixel)));
            if (found == palette.end()) return 1;
            std::uint8_t* p = &rows[(static_cast<std::size_t>(y) * static_cast<std::size_t>(outW) + static_cast<std::size_t>(x)) * 4];
            for (int b = 0; b < 4; ++b) p[b] = static_cast<std::uint8_t>(found->second >> (24 - 8 * b));
        }
    }

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "flurvane-icon-png: cannot write %s\n", argv[2]);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        std::remove(argv[2]);
        std::fprintf(stderr, "flurvane-icon-png: writing %s failed\n", argv[2]);
        return 1;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(outW), static_cast<png_uint_32>(outH), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < outH; ++y) png_write_row(png, &rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(outW) * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 ? 0 : 1;
}
