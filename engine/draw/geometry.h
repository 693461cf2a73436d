#pragma once

// Plain values of 2D drawing: points, rectangles, affine transforms and colours. Canvas units are pixels of the
// canvas drawn on, x to the right and y down.

#include <cstdint>
#include <vector>

namespace engine {

struct Vec2 {
    double x { 0.0 };
    double y { 0.0 };

    friend Vec2 operator+(Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return { a.x - b.x, a.y - b.y }; }
    friend Vec2 operator*(Vec2 a, double k) { return { a.x * k, a.y * k }; }
    friend Vec2 operator*(double k, Vec2 a) { return { a.x * k, a.y * k }; }
    friend Vec2 operator/(Vec2 a, double k) { return { a.x / k, a.y / k }; }
    friend bool operator==(Vec2 a, Vec2 b) = default;

    double length() const;
    // The unit vector in this direction; (0, 0) stays (0, 0).
    Vec2 normalized() const;
};

// Four numbers travelling together (a shader's quadruple, such as x, y, rx, ry).
struct Vec4 {
    double x { 0.0 };
    double y { 0.0 };
    double z { 0.0 };
    double w { 0.0 };

    friend bool operator==(Vec4 const&, Vec4 const&) = default;
};

struct Rect {
    Vec2 position;
    Vec2 size;

    double left() const { return position.x; }
    double top() const { return position.y; }
    double right() const { return position.x + size.x; }
    double bottom() const { return position.y + size.y; }
    Vec2 center() const { return position + size * 0.5; }
    // Edges included on the top and left, excluded on the bottom and right.
    bool contains(Vec2 point) const;
    bool is_empty() const { return size.x <= 0.0 || size.y <= 0.0; }

    friend bool operator==(Rect const&, Rect const&) = default;
};

// An affine map: x' = xx·x + yx·y + ox, y' = xy·x + yy·y + oy (the columns are the images of the axes).
struct Transform2D {
    double xx { 1.0 };
    double xy { 0.0 };
    double yx { 0.0 };
    double yy { 1.0 };
    double ox { 0.0 };
    double oy { 0.0 };

    static Transform2D translation(Vec2 offset) { return { 1.0, 0.0, 0.0, 1.0, offset.x, offset.y }; }
    static Transform2D scaling(Vec2 factors) { return { factors.x, 0.0, 0.0, factors.y, 0.0, 0.0 }; }
    // Radians, turning x towards y (clockwise on screen).
    static Transform2D rotation(double radians);

    Vec2 apply(Vec2 point) const { return { xx * point.x + yx * point.y + ox, xy * point.x + yy * point.y + oy }; }
    // Directions are moved by the linear part only.
    Vec2 apply_vector(Vec2 v) const { return { xx * v.x + yx * v.y, xy * v.x + yy * v.y }; }
    Vec2 origin() const { return { ox, oy }; }
    double determinant() const { return xx * yy - xy * yx; }
    // The map back; a map that flattens the plane has none, and gives the identity.
    Transform2D inverse() const;

    // (a * b).apply(p) == a.apply(b.apply(p)): b first.
    friend Transform2D operator*(Transform2D const& a, Transform2D const& b);
    friend bool operator==(Transform2D const&, Transform2D const&) = default;
};

// Straight (not premultiplied) red, green, blue and alpha, each 0 to 1.
struct Color {
    double r { 0.0 };
    double g { 0.0 };
    double b { 0.0 };
    double a { 1.0 };

    // From 8-bit channels.
    static Color rgb8(int r, int g, int b, int a = 255);
    // The way from a to b at t (0 gives a, 1 gives b), channel by channel.
    static Color lerp(Color const& a, Color const& b, double t);

    Color with_alpha(double alpha) const { return { r, g, b, alpha }; }
    // Channel-wise product, as a tint or a modulation applies.
    friend Color operator*(Color const& a, Color const& b) { return { a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a }; }
    friend bool operator==(Color const&, Color const&) = default;
};

namespace colors {
inline constexpr Color WHITE { 1.0, 1.0, 1.0, 1.0 };
inline constexpr Color BLACK { 0.0, 0.0, 0.0, 1.0 };
inline constexpr Color TRANSPARENT { 0.0, 0.0, 0.0, 0.0 };
}

// Where a picture goes to cover an area while keeping its aspect ratio: scaled by the larger of the two ratios
// and centred, so the overflow is split evenly (negative positions). An empty rect for an empty picture.
Rect cover_rect(Vec2 picture_size, Vec2 area);

// `segments` + 1 points round a circle, the last equal to the first, starting at angle 0.
std::vector<Vec2> circle_points(Vec2 center, double radius, int segments);

}
