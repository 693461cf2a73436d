#pragma once

// A 3D transform: a 3×3 basis and an origin, in doubles. The product a * b applies b first, then a: a child's
// transform in its grandparent's space is parent * child.
//
// Splitting a transform into position, rotation and scale, and making one from them, follow one convention:
// the scale runs along the transform's own axes (the basis is rotation × diagonal scale), so from_parts() of
// what parts() gives is the transform again.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace engine {

struct Transform3D {
    // Columns are the transformed x, y and z axes.
    glm::dmat3 basis { 1.0 };
    glm::dvec3 origin { 0.0 };

    static Transform3D identity() { return {}; }
    static Transform3D translation(glm::dvec3 offset) { return { glm::dmat3(1.0), offset }; }
    // Scale along the own axes, then rotation, then the move to position.
    static Transform3D from_parts(glm::dvec3 position, glm::dquat rotation, glm::dvec3 scale);

    struct Parts {
        glm::dvec3 position { 0.0 };
        glm::dquat rotation { 1.0, 0.0, 0.0, 0.0 };
        glm::dvec3 scale { 1.0 };
    };
    // The inverse of from_parts for a basis without shear. A mirrored basis (negative determinant) takes the
    // mirror into its scale. A zero axis gives a zero scale there and no rotation from it.
    Parts parts() const;

    glm::dvec3 xform(glm::dvec3 point) const { return basis * point + origin; }

    friend Transform3D operator*(Transform3D const& a, Transform3D const& b)
    {
        return { a.basis * b.basis, a.basis * b.origin + a.origin };
    }
    friend bool operator==(Transform3D const&, Transform3D const&) = default;
};

// Every component within epsilon.
bool is_equal_approx(Transform3D const& a, Transform3D const& b, double epsilon = 1e-9);

}
