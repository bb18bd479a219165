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

    // libpng's simplified writer: no setjmp here (whose locals GCC 14 flags
    // as clobbered), and on any failure it removes the partial file itself.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(outW);
    image.height = static_cast<png_uint_32>(outH);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, argv[2], 0, rows.data(), outW * 4, nullptr) == 0) {
        std::fprintf(stderr, "flurvane-icon-png: writing %s failed: %s\n", argv[2], image.message);
        png_image_free(&image);
        return 1;
    }
    return 0;
}
