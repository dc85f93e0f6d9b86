// Small value types for positions and extents.
#pragma once

#include "Base.hpp"

START_NAMESPACE_DGL

template <typename T>
class Point {
public:
    // A default point sits at the origin (0, 0).
    Point() noexcept : fX(0), fY(0) {}
    Point(T x, T y) noexcept : fX(x), fY(y) {}

    T getX() const noexcept { return fX; }
    T getY() const noexcept { return fY; }
    void setX(T x) { fX = x; }
    void setY(T y) { fY = y; }
    void setPos(T x, T y) { fX = x; fY = y; }
    void moveBy(T x, T y) { fX += x; fY += y; }

    bool operator==(const Point& o) const noexcept { return fX == o.fX && fY == o.fY; }
    bool operator!=(const Point& o) const noexcept { return !(*this == o); }

private:
    T fX, fY;
};

template <typename T>
class Size {
public:
    // A default size is 0 x 0, which counts as null and not valid.
    Size() noexcept : fWidth(0), fHeight(0) {}
    Size(T width, T height) noexcept : fWidth(width), fHeight(height) {}

    T getWidth() const noexcept { return fWidth; }
    T getHeight() const noexcept { return fHeight; }
    void setWidth(T width) { fWidth = width; }
    void setHeight(T height) { fHeight = height; }
    void setSize(T width, T height) { fWidth = width; fHeight = height; }

    // Both extents positive.
    bool isValid() const noexcept { return fWidth > 0 && fHeight > 0; }
    // Null needs both extents zero, so a 5 x 0 size is neither null nor valid, and a size with a
    // negative extent is not valid yet can be non-null.
    bool isNull() const noexcept { return fWidth == 0 && fHeight == 0; }

    bool operator==(const Size& o) const noexcept { return fWidth == o.fWidth && fHeight == o.fHeight; }
    bool operator!=(const Size& o) const noexcept { return !(*this == o); }

private:
    T fWidth, fHeight;
};

template <typename T>
class Rectangle {
public:
    // Position and size take their own defaults, so this rectangle is 0 x 0 at the origin and
    // contains no point, since x < x + 0 never holds.
    Rectangle() noexcept {}
    Rectangle(T x, T y, T width, T height) noexcept : fPos(x, y), fSize(width, height) {}
    Rectangle(const Point<T>& pos, const Size<T>& size) noexcept : fPos(pos), fSize(size) {}

    T getX() const noexcept { return fPos.getX(); }
    T getY() const noexcept { return fPos.getY(); }
    T getWidth() const noexcept { return fSize.getWidth(); }
    T getHeight() const noexcept { return fSize.getHeight(); }
    const Point<T>& getPos() const noexcept { return fPos; }
    const Size<T>& getSize() const noexcept { return fSize; }

    void setPos(T x, T y) { fPos.setPos(x, y); }
    void setSize(T width, T height) { fSize.setSize(width, height); }

    // Half-open: the left and top edges are inside, the right and bottom edges are not.
    bool contains(T x, T y) const noexcept
    {
        // For the rectangle (10, 20, 30, 40), (10, 20) is inside while (40, 20) is not, because 40
        // < 10 + 30 fails; a zero or negative extent makes every point fall outside.
        return x >= getX() && y >= getY() && x < getX() + getWidth() && y < getY() + getHeight();
    }
    bool contains(const Point<T>& p) const noexcept { return contains(p.getX(), p.getY()); }

    // Equality compares both corners and extents exactly, so with a floating-point T two
    // rectangles differing by any rounding are unequal.
    bool operator==(const Rectangle& o) const noexcept { return fPos == o.fPos && fSize == o.fSize; }
    bool operator!=(const Rectangle& o) const noexcept { return !(*this == o); }

private:
    Point<T> fPos;
    Size<T> fSize;
};

END_NAMESPACE_DGL
