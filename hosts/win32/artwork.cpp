/*
 * Turns XPM text compiled into the program into a Windows icon and a cursor. ParseXpm reads the
 * header, the colour table and the pixel rows in that order and fills its result only once the
 * last pixel is resolved, so a failure at any stage leaves the image empty. Both Create functions
 * parse their picture anew when called, test for that empty result, and pack the pixels into what
 * GDI takes: 32-bit colour with a mask, or two one-bit masks. The handle returned is the caller's
 * to destroy.
 */
#include "artwork.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace flurvane::win32 {
namespace {

#include "flurvane_icon.xpm"
#include "hand_cursor.xpm"

template <std::size_t N>
XpmImage Parse(const char* const (&lines)[N]) {
    return ParseXpm(lines, N);
}

}  // namespace

XpmImage ParseXpm(const char* const* lines, std::size_t lineCount) {
    XpmImage image;
    if (lineCount < 1) return image;
    int w = 0, h = 0, colours = 0, perPixel = 0, hx = 0, hy = 0;
    const int fields = std::sscanf(lines[0], "%d %d %d %d %d %d", &w, &h, &colours, &perPixel, &hx, &hy);
    if (fields < 4 || w <= 0 || h <= 0 || w > 256 || h > 256 || colours <= 0 || perPixel < 1 || perPixel > 4)
        return image;
    // The header, one line per colour and one per row: a 32 by 32 picture in 3 colours needs 36
    // lines. This keeps the indexes into `lines` below in range; further lines are ignored.
    if (lineCount < 1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(h)) return image;
    std::map<std::string, std::uint32_t> palette;
    for (int c = 0; c < colours; ++c) {
        const std::string line = lines[1 + c];
        if (line.size() < static_cast<std::size_t>(perPixel)) return image;
        const std::string key = line.substr(0, static_cast<std::size_t>(perPixel));
        // The search starts at the key's last character, so that a key such as " c" is not taken
        // for the marker: in " c c #112233" it finds position 2, and the value starts at 5.
        const auto at = line.find(" c ", static_cast<std::size_t>(perPixel) - 1);
        if (at == std::string::npos) return image;
        std::string value = line.substr(at + 3);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        std::uint32_t argb = 0;
        if (value == "None" || value == "none") {
            argb = 0;
        } else if (value.size() == 7 && value[0] == '#') {
            unsigned rgb = 0;
            if (std::sscanf(value.c_str() + 1, "%6x", &rgb) != 1) return image;
            // Full alpha keeps black (0xFF000000) apart from "None" (0).
            argb = 0xFF000000u | rgb;
        } else {
            return image;
        }
        palette[key] = argb;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const char* row = lines[1 + colours + y];
        if (std::strlen(row) < static_cast<std::size_t>(w) * static_cast<std::size_t>(perPixel)) return image;
        for (int x = 0; x < w; ++x) {
            const auto found = palette.find(std::string(row + x * perPixel, static_cast<std::size_t>(perPixel)));
            if (found == palette.end()) return image;
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                found->second;
        }
    }
    image.Width = w;
    image.Height = h;
    // A hot spot counts only when both numbers are there; with five fields it stays at 0, 0.
    image.HotX = fields >= 6 ? hx : 0;
    image.HotY = fields >= 6 ? hy : 0;
    image.Pixels = std::move(pixels);
    return image;
}

HICON CreateProgramIcon() {
    const XpmImage image = Parse(flurvane_icon_xpm);
    if (image.Pixels.empty()) return nullptr;
    // A 32-bit colour bitmap with its alpha, and the AND mask for systems
    // that ignore the alpha.
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.Width;
    // A negative height makes the bitmap top-down, the order of Pixels, so one memcpy fills it
    // without turning the rows round.
    header.bV5Height = -image.Height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr || bits == nullptr) return nullptr;
    std::memcpy(bits, image.Pixels.data(), image.Pixels.size() * sizeof(std::uint32_t));

    // CreateBitmap wants rows padded to 16 bits: a width of 17 gives 4 bytes, 33 gives 6.
    const int maskStride = ((image.Width + 15) / 16) * 2;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskStride) * static_cast<std::size_t>(image.Height), 0);
    // Transparent pixels set their mask bit, the leftmost pixel in the high bit: x = 10 sets 0x20
    // in byte 1 of its row.
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            if ((image.Pixels[static_cast<std::size_t>(y * image.Width + x)] >> 24) == 0)
                mask[static_cast<std::size_t>(y * maskStride + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    HBITMAP maskBitmap = CreateBitmap(image.Width, image.Height, 1, 1, mask.data());

    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = maskBitmap;
    HICON icon = maskBitmap != nullptr ? CreateIconIndirect(&info) : nullptr;
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    DeleteObject(colour);
    if (maskBitmap != nullptr) DeleteObject(maskBitmap);
    return icon;
}

HCURSOR CreateHandCursor(HINSTANCE instance) {
    const XpmImage image = Parse(hand_cursor_xpm);
    // The masks below have room for exactly 32 rows of 4 bytes.
    if (image.Pixels.empty() || image.Width != 32 || image.Height != 32) return nullptr;
    // Two colours: AND 1 / XOR 0 is transparent, AND 0 / XOR 0 black,
    // AND 0 / XOR 1 white.
    std::uint8_t andMask[32 * 4];
    std::uint8_t xorMask[32 * 4];
    std::memset(andMask, 0xFF, sizeof andMask);
    std::memset(xorMask, 0, sizeof xorMask);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t p = image.Pixels[static_cast<std::size_t>(y * 32 + x)];
            if ((p >> 24) == 0) continue;
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
            andMask[y * 4 + x / 8] = static_cast<std::uint8_t>(andMask[y * 4 + x / 8] & ~bit);
            const std::uint32_t rgb = p & 0xFFFFFFu;
            const unsigned level = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
            // Opaque pixels turn white from a mean channel value of 128: #808080 adds up to 384
            // and is white, #7F7F7F to 381 and stays black.
            if (level >= 3 * 128) xorMask[y * 4 + x / 8] |= bit;
        }
    }
    return CreateCursor(instance, image.HotX, image.HotY, 32, 32, andMask, xorMask);
}

}  // namespace flurvane::win32
