#pragma once
// The framework's colour: four floats red, green, blue, alpha, nominally in
// [0, 1] (nothing clamps them on store), with the 32-bit ARGB words of the
// image code and the hexadecimal texts of the skin files.

#include <cstdint>
#include <string>

struct Color {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;

    Color() = default;
    Color(float r, float g, float b, float a) : red(r), green(g), blue(b), alpha(a) {}

    static Color FromARGB(uint32_t value);
    // "0x" optional; 2 digits set alpha, 6 set red/green/blue, 8 set all.
    // Other lengths and null leave the colour unchanged.
    void FromString(const char* text);
    uint32_t ToARGB() const;
    std::string ToString() const;

    friend bool operator==(const Color& a, const Color& b)
    {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    }
    friend bool operator!=(const Color& a, const Color& b) { return !(a == b); }
};
