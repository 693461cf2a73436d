/*
 * Builds a transform from position, rotation and scale, splits one back into them, and compares
 * two within a tolerance. Scale lives in the lengths of the basis columns, which is where the
 * split finds it again.
 */
#include "engine/scene3d/transform3d.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace engine {

Transform3D Transform3D::from_parts(glm::dvec3 position, glm::dquat rotation, glm::dvec3 scale)
{
    // Normalized first, so that a quaternion of another length adds no scale of its own.
    glm::dmat3 basis = glm::mat3_cast(glm::normalize(rotation));
    for (int axis = 0; axis < 3; ++axis)
        basis[axis] *= scale[axis];
    return { basis, position };
}

Transform3D::Parts Transform3D::parts() const
{
    Parts parts;
    parts.position = origin;
    glm::dmat3 rotation = basis;
    // No rotation can mirror, so a mirrored basis gets all three scales negative: a diagonal of
    // (-2, 3, 4) splits into the scale (-2, -3, -4) and a half turn about x.
    double const sign = glm::determinant(basis) < 0.0 ? -1.0 : 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        double const length = glm::length(basis[axis]);
        parts.scale[axis] = sign * length;
        if (length > 0.0)
            rotation[axis] /= parts.scale[axis];
        else
            rotation[axis] = glm::dvec3(0.0);
    }
    // Without a zero axis the columns are a rotation now; a zero axis leaves no rotation to find.
    if (parts.scale.x != 0.0 && parts.scale.y != 0.0 && parts.scale.z != 0.0)
        parts.rotation = glm::normalize(glm::quat_cast(rotation));
    return parts;
}

bool is_equal_approx(Transform3D const& a, Transform3D const& b, double epsilon)
{
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            if (std::abs(a.basis[column][row] - b.basis[column][row]) > epsilon)
                return false;
        }
        if (std::abs(a.origin[column] - b.origin[column]) > epsilon)
            return false;
    }
    return true;
}

}
