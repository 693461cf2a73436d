#include "engine/draw/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {

std::atomic<std::size_t> g_texture_bytes { 0 };

std::uint32_t channel_8bit(double c)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

struct Premultiplied {
    double r, g, b, a;
};

Premultiplied unpack(std::uint32_t word)
{
    return { ((word >> 16) & 0xff) / 255.0, ((word >> 8) & 0xff) / 255.0, (word & 0xff) / 255.0, (word >> 24) / 255.0 };
}

}

Texture::Data::Data(int w, int h, std::string n)
    : width(std::max(w, 0))
    , height(std::max(h, 0))
    , name(std::move(n))
    , pixels(static_cast<std::size_t>(width) * height, 0)
{
    g_texture_bytes += pixels.size() * 4;
}

Texture::Data::~Data()
{
    g_texture_bytes -= pixels.size() * 4;
}

Texture Texture::make(int width, int height, std::string name)
{
    Texture texture;
    texture.m_data = std::make_shared<Data>(width, height, std::move(name));
    return texture;
}

Texture Texture::from_image(Image const& image, std::string name)
{
    Texture texture = make(image.width(), image.height(), std::move(name));
    auto out = texture.pixels();
    auto in = image.bytes();
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint32_t r = in[i * 4];
        std::uint32_t g = in[i * 4 + 1];
        std::uint32_t b = in[i * 4 + 2];
        std::uint32_t a = in[i * 4 + 3];
        // Rounded division by 255, as the canvas does it.
        auto pm = [a](std::uint32_t c) {
            std::uint32_t t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        out[i] = (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
    }
    return texture;
}

std::string const& Texture::name() const
{
    static std::string const none;
    return m_data ? m_data->name : none;
}

void Texture::resize(int width, int height)
{
    if (!m_data)
        return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    g_texture_bytes -= m_data->pixels.size() * 4;
    m_data->width = width;
    m_data->height = height;
    m_data->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    g_texture_bytes += m_data->pixels.size() * 4;
}

Image Texture::image() const
{
    Image image(width(), height());
    auto in = pixels();
    auto out = image.bytes();
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint32_t w = in[i];
        std::uint32_t a = w >> 24;
        auto unpm = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
        out[i * 4] = static_cast<std::uint8_t>(unpm((w >> 16) & 0xff));
        out[i * 4 + 1] = static_cast<std::uint8_t>(unpm((w >> 8) & 0xff));
        out[i * 4 + 2] = static_cast<std::uint8_t>(unpm(w & 0xff));
        out[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    return image;
}

Color Texture::sample(Vec2 uv, Filter filter) const
{
    int w = width();
    int h = height();
    if (w == 0 || h == 0)
        return colors::TRANSPARENT;
    auto px = pixels();
    auto word_at = [&](int x, int y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return px[static_cast<std::size_t>(y) * w + x];
    };
    double fx = uv.x * w - 0.5;
    double fy = uv.y * h - 0.5;
    if (filter == Filter::Nearest || !std::isfinite(fx) || !std::isfinite(fy))
        return straight_color(word_at(static_cast<int>(std::floor(fx + 0.5)), static_cast<int>(std::floor(fy + 0.5))));
    int x0 = static_cast<int>(std::floor(fx));
    int y0 = static_cast<int>(std::floor(fy));
    double tx = fx - x0;
    double ty = fy - y0;
    // Blended premultiplied, as a GPU does, so transparent texels do not bleed their colour.
    Premultiplied c00 = unpack(word_at(x0, y0));
    Premultiplied c10 = unpack(word_at(x0 + 1, y0));
    Premultiplied c01 = unpack(word_at(x0, y0 + 1));
    Premultiplied c11 = unpack(word_at(x0 + 1, y0 + 1));
    auto mix = [&](double Premultiplied::*c) {
        double top = c00.*c + (c10.*c - c00.*c) * tx;
        double bottom = c01.*c + (c11.*c - c01.*c) * tx;
        return top + (bottom - top) * ty;
    };
    double a = mix(&Premultiplied::a);
    if (a <= 0.0)
        return colors::TRANSPARENT;
    return { mix(&Premultiplied::r) / a, mix(&Premultiplied::g) / a, mix(&Premultiplied::b) / a, a };
}

std::size_t Texture::bytes_in_use()
{
    return g_texture_bytes.load();
}

std::uint32_t premultiplied_word(Color const& c)
{
    double a = std::clamp(c.a, 0.0, 1.0);
    return (channel_8bit(a) << 24) | (channel_8bit(c.r * a) << 16) | (channel_8bit(c.g * a) << 8)
        | channel_8bit(c.b * a);
}

Color straight_color(std::uint32_t word)
{
    Premultiplied p = unpack(word);
    if (p.a <= 0.0)
        return colors::TRANSPARENT;
    return { std::min(1.0, p.r / p.a), std::min(1.0, p.g / p.a), std::min(1.0, p.b / p.a), p.a };
}

Color Gradient::at(double offset) const
{
    if (stops.empty())
        return colors::TRANSPARENT;
    if (offset <= stops.front().offset)
        return stops.front().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        Stop const& next = stops[i];
        if (offset <= next.offset) {
            Stop const& prev = stops[i - 1];
            double span = next.offset - prev.offset;
            return span > 0.0 ? Color::lerp(prev.color, next.color, (offset - prev.offset) / span) : next.color;
        }
    }
    return stops.back().color;
}

Texture gradient_texture(
    Gradient const& gradient, int width, int height, GradientShape shape, Vec2 from, Vec2 to, std::string name)
{
    Texture texture = Texture::make(width, height, std::move(name));
    auto px = texture.pixels();
    Vec2 axis = to - from;
    double reach = axis.length();
    double axis_sq = axis.x * axis.x + axis.y * axis.y;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Vec2 uv { (x + 0.5) / width, (y + 0.5) / height };
            Vec2 d = uv - from;
            double t = 0.0;
            if (shape == GradientShape::Linear)
                t = axis_sq > 0.0 ? (d.x * axis.x + d.y * axis.y) / axis_sq : 0.0;
            else
                t = reach > 0.0 ? d.length() / reach : 0.0;
            px[static_cast<std::size_t>(y) * width + x] = premultiplied_word(gradient.at(t));
        }
    }
    return texture;
}

}
