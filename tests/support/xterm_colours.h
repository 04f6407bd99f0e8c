// Colours as a stock xterm shows them, for tests that judge what a screen
// looks like: SGR colour parameters decoded to palette entries or red, green
// and blue; xterm's default palette, colour cube and grey ramp; the contrast
// of two colours by the WCAG formula.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velt::test {

// A colour as SGR names it: -1 the terminal's default, 0..255 an entry of the
// 256-colour palette, kDirect | 0xRRGGBB a direct colour.
inline constexpr int kDirect = 1 << 24;

// The colours and attributes that SGR sequences set.
struct SgrPen {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool reverse = false;
    bool underline = false;

    // The parameters of one "CSI ... m", -1 for an empty one.
    void Apply(const std::vector<int>& params) {
        if (params.empty()) *this = SgrPen{};
        const auto at = [&](std::size_t i) { return params[i] < 0 ? 0 : params[i]; };
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int p = at(i);
            if (p == 38 || p == 48) {
                int& target = p == 38 ? fg : bg;
                if (i + 2 < params.size() && at(i + 1) == 5) {
                    target = at(i + 2);
                    i += 2;
                } else if (i + 4 < params.size() && at(i + 1) == 2) {
                    target = kDirect | (at(i + 2) << 16) | (at(i + 3) << 8) | at(i + 4);
                    i += 4;
                } else {
                    return;  // malformed: the rest is lost, as on a terminal
                }
                continue;
            }
            if (p == 0) *this = SgrPen{};
            if (p == 1) bold = true;
            if (p == 4) underline = true;
            if (p == 7) reverse = true;
            if (p == 22) bold = false;
            if (p == 24) underline = false;
            if (p == 27) reverse = false;
            if (p >= 30 && p <= 37) fg = p - 30;
            if (p == 39) fg = -1;
            if (p >= 40 && p <= 47) bg = p - 40;
            if (p == 49) bg = -1;
            if (p >= 90 && p <= 97) fg = p - 90 + 8;
            if (p >= 100 && p <= 107) bg = p - 100 + 8;
        }
    }
};

// What stock xterm shows for a palette entry or a direct colour, 0xRRGGBB;
// its default colours for 0..15 (XTerm-col.ad), then the cube and the ramp.
inline std::uint32_t XtermRgb(int colour) {
    static constexpr std::uint32_t kSixteen[16] = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (colour & kDirect) return static_cast<std::uint32_t>(colour) & 0xFFFFFF;
    if (colour < 16) return kSixteen[colour];
    if (colour >= 232) {
        const std::uint32_t grey = static_cast<std::uint32_t>(8 + 10 * (colour - 232));
        return grey << 16 | grey << 8 | grey;
    }
    const auto level = [](int n) { return static_cast<std::uint32_t>(n == 0 ? 0 : 55 + 40 * n); };
    const int n = colour - 16;
    return level(n / 36) << 16 | level(n / 6 % 6) << 8 | level(n % 6);
}

inline int Channel(std::uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> shift) & 0xFF);
}

// WCAG 2: the relative luminance of an sRGB colour, and the contrast ratio of
// two colours (1 to 21).
inline double RelativeLuminance(std::uint32_t rgb) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(Channel(rgb, 16)) + 0.7152 * linear(Channel(rgb, 8)) +
           0.0722 * linear(Channel(rgb, 0));
}

inline double Contrast(std::uint32_t a, std::uint32_t b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

}  // namespace velt::test
