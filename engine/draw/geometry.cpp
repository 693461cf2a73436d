/*
 * Computes lengths, affine maps, colour mixes and covering rectangles as pure functions of their
 * arguments, with no state between calls. A zero vector, a flat map or an empty picture gets a
 * default value instead of a division by zero.
 */
#include "engine/draw/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

double Vec2::length() const
{
    return std::hypot(x, y);
}

Vec2 Vec2::normalized() const
{
    double n = length();
    return n > 0.0 ? Vec2 { x / n, y / n } : Vec2 {};
}

bool Rect::contains(Vec2 point) const
{
    return point.x >= left() && point.x < right() && point.y >= top() && point.y < bottom();
}

Transform2D Transform2D::rotation(double radians)
{
    double c = std::cos(radians);
    double s = std::sin(radians);
    return { c, s, -s, c, 0.0, 0.0 };
}

Transform2D Transform2D::inverse() const
{
    double det = determinant();
    // An infinite or NaN determinant is turned away with the zero one; a tiny non-zero one passes
    // and gives very large entries.
    if (det == 0.0 || !std::isfinite(det))
        return {};
    double ixx = yy / det;
    double ixy = -xy / det;
    double iyx = -yx / det;
    double iyy = xx / det;
    // The offset is the old one sent through the inverted linear part and negated: scale 2 with
    // offset (10, 0) gives ixx 0.5 and offset (-5, 0).
    return { ixx, ixy, iyx, iyy, -(ixx * ox + iyx * oy), -(ixy * ox + iyy * oy) };
}

Transform2D operator*(Transform2D const& a, Transform2D const& b)
{
    return {
        a.xx * b.xx + a.yx * b.xy,
        a.xy * b.xx + a.yy * b.xy,
        a.xx * b.yx + a.yx * b.yy,
        a.xy * b.yx + a.yy * b.yy,
        a.xx * b.ox + a.yx * b.oy + a.ox,
        a.xy * b.ox + a.yy * b.oy + a.oy,
    };
}

Color Color::rgb8(int r, int g, int b, int a)
{
    return { r / 255.0, g / 255.0, b / 255.0, a / 255.0 };
}

Color Color::lerp(Color const& a, Color const& b, double t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}

Rect cover_rect(Vec2 picture_size, Vec2 area)
{
    if (picture_size.x <= 0.0 || picture_size.y <= 0.0)
        return {};
    // A 100 x 50 picture over 200 x 200: k = max(2, 4) = 4, size 400 x 200, position (-100, 0).
    double k = std::max(area.x / picture_size.x, area.y / picture_size.y);
    Vec2 size = picture_size * k;
    return { (area - size) * 0.5, size };
}

std::vector<Vec2> circle_points(Vec2 center, double radius, int segments)
{
    segments = std::max(segments, 3);
    std::vector<Vec2> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    for (int i = 0; i < segments; ++i) {
        double angle = 2.0 * std::numbers::pi * i / segments;
        points.push_back(center + Vec2 { std::cos(angle), std::sin(angle) } * radius);
    }
    // Copied, since the sine of 2 pi rounds to slightly off zero and would leave the ring open.
    points.push_back(points.front());
    return points;
}

}
