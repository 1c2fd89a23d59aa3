/* Vector, matrix and quaternion helpers with raylib 5.5's raymath names.
 * Header-only: every function is static inline so each translation unit
 * gets its own copy and no link-time symbol clashes arise. */
#ifndef RAYMATH_H
#define RAYMATH_H

#include <math.h>

#ifndef RMAPI
/* The guard lets an including file define RMAPI itself beforehand, for example to change the
   linkage of these functions. */
#define RMAPI static inline
#endif

#ifndef PI
/* The f suffix keeps expressions with float operands in single precision; mixed with a double, as
   in a projection set-up, the value is widened but keeps its float accuracy. */
#define PI 3.14159265358979323846f
#endif
#ifndef EPSILON
/* Tolerance read by FloatEquals, which widens it for magnitudes above 1. */
#define EPSILON 0.000001f
#endif
#ifndef DEG2RAD
/* Multiply degrees by this to get radians: 90 * DEG2RAD is about 1.5708. The outer brackets keep
   the quotient whole inside a larger expression. */
#define DEG2RAD (PI / 180.0f)
#endif
#ifndef RAD2DEG
#define RAD2DEG (180.0f / PI)
#endif

#ifndef RL_VECTOR_TYPES
/* Whichever header defines these types first sets RL_VECTOR_TYPES and the others skip theirs, so
   each copy must keep the same fields in the same order. */
typedef struct Vector2 { float x; float y; } Vector2;
typedef struct Vector3 { float x; float y; float z; } Vector3;
typedef struct Vector4 { float x; float y; float z; float w; } Vector4;
typedef Vector4 Quaternion;
#define RL_VECTOR_TYPES
#endif
#ifndef RL_MATRIX_TYPE
/* The numbers run down the columns while the fields are declared along the rows. A positional
   initialiser therefore fills m0, m4, m8, m12 first, and the translation sits in m12, m13 and m14. */
typedef struct Matrix {
    float m0, m4, m8, m12;
    float m1, m5, m9, m13;
    float m2, m6, m10, m14;
    float m3, m7, m11, m15;
} Matrix;
#define RL_MATRIX_TYPE
#endif

/* A C function cannot return a bare array, so the array is wrapped in a struct that can be
   returned by value. */
typedef struct float3 { float v[3]; } float3;
typedef struct float16 { float v[16]; } float16;

/* The pointer leads into a temporary that dies at the end of the full expression. Pass it straight
   to a call and do not store it. */
#define MatrixToFloat(mat) (MatrixToFloatV(mat).v)
#define Vector3ToFloat(vec) (Vector3ToFloatV(vec).v)

/* ---- Scalars ---- */
RMAPI float Clamp(float value, float min, float max) {
    /* The lower bound is applied first and the upper one last, so with crossed bounds the maximum
       wins: Clamp(5, 10, 3) goes to 10 and then to 3. */
    float result = (value < min) ? min : value;
    if (result > max) result = max;
    return result;
}
/* The amount is not limited to 0..1: going from 10 to 20 with 1.5 gives 25. */
RMAPI float Lerp(float start, float end, float amount) { return start + amount * (end - start); }
/* The inverse of Lerp: 15 between 10 and 20 gives 0.5. A value outside the range gives a result
   outside 0..1, and start equal to end divides by zero. */
RMAPI float Normalize(float value, float start, float end) { return (value - start) / (end - start); }
RMAPI float Remap(float value, float inputStart, float inputEnd, float outputStart, float outputEnd) {
    /* The value becomes a fraction of the input range and is then stretched over the output range:
       5 from 0..10 onto 100..200 is 0.5 * 100 + 100 = 150. */
    return (value - inputStart) / (inputEnd - inputStart) * (outputEnd - outputStart) + outputStart;
}
RMAPI float Wrap(float value, float min, float max) {
    /* Rounding down rather than towards zero makes values below min wrap too: -30 in 0..360 gives
       -30 - 360 * -1 = 330. The upper end maps to min, so 360 gives 0. The range must not be
       empty, or this divides by zero. */
    return value - (max - min) * floorf((value - min) / (max - min));
}
RMAPI int FloatEquals(float x, float y) {
    /* Up to magnitude 1 the tolerance is a fixed 0.000001; above that it grows with the larger
       operand, so near 1000 a difference of about 0.001 still counts as equal. */
    return fabsf(x - y) <= EPSILON * fmaxf(1.0f, fmaxf(fabsf(x), fabsf(y)));
}

/* ---- Vector2 ---- */
RMAPI Vector2 Vector2Zero(void) { Vector2 r = { 0.0f, 0.0f }; return r; }
RMAPI Vector2 Vector2One(void) { Vector2 r = { 1.0f, 1.0f }; return r; }
RMAPI Vector2 Vector2Add(Vector2 a, Vector2 b) { Vector2 r = { a.x + b.x, a.y + b.y }; return r; }
RMAPI Vector2 Vector2AddValue(Vector2 v, float add) { Vector2 r = { v.x + add, v.y + add }; return r; }
RMAPI Vector2 Vector2Subtract(Vector2 a, Vector2 b) { Vector2 r = { a.x - b.x, a.y - b.y }; return r; }
RMAPI Vector2 Vector2SubtractValue(Vector2 v, float sub) { Vector2 r = { v.x - sub, v.y - sub }; return r; }
RMAPI float Vector2Length(Vector2 v) { return sqrtf(v.x * v.x + v.y * v.y); }
/* Saves the square root; compare it with a squared distance, not with a plain one. */
RMAPI float Vector2LengthSqr(Vector2 v) { return v.x * v.x + v.y * v.y; }
RMAPI float Vector2DotProduct(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
/* The z part of the 3D cross product: (1,0) with (0,1) gives 1, and swapping the operands flips
   the sign. Parallel vectors give 0. */
RMAPI float Vector2CrossProduct(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
RMAPI float Vector2Distance(Vector2 a, Vector2 b) { return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
RMAPI float Vector2DistanceSqr(Vector2 a, Vector2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }
/* Signed angle from a to b, in radians. */
RMAPI float Vector2Angle(Vector2 a, Vector2 b) {
    float dot = a.x * b.x + a.y * b.y;
    float det = a.x * b.y - a.y * b.x;
    /* Both terms carry the same factor, the product of the two lengths, so atan2f needs no
       normalised input. From (1,0) to (0,1) it gets det 1 and dot 0 and returns about +1.5708. */
    return atan2f(det, dot);
}
/* Angle of the line from start to end against the horizontal; y grows downwards on screen. */
RMAPI float Vector2LineAngle(Vector2 start, Vector2 end) { return -atan2f(end.y - start.y, end.x - start.x); }
RMAPI Vector2 Vector2Scale(Vector2 v, float scale) { Vector2 r = { v.x * scale, v.y * scale }; return r; }
RMAPI Vector2 Vector2Multiply(Vector2 a, Vector2 b) { Vector2 r = { a.x * b.x, a.y * b.y }; return r; }
RMAPI Vector2 Vector2Negate(Vector2 v) { Vector2 r = { -v.x, -v.y }; return r; }
/* A zero component in b gives an infinity or NaN by float rules, not an error. */
RMAPI Vector2 Vector2Divide(Vector2 a, Vector2 b) { Vector2 r = { a.x / b.x, a.y / b.y }; return r; }
RMAPI Vector2 Vector2Normalize(Vector2 v) {
    Vector2 r = { 0.0f, 0.0f };
    float length = sqrtf(v.x * v.x + v.y * v.y);
    /* A zero vector has no direction: it skips the division and comes back as zero. */
    if (length > 0.0f) { float il = 1.0f / length; r.x = v.x * il; r.y = v.y * il; }
    return r;
}
RMAPI Vector2 Vector2Transform(Vector2 v, Matrix m) {
    /* The point is taken as (x, y, 0, 1), so the third column drops out and the translation in m12
       and m13 is applied. */
    Vector2 r = { m.m0 * v.x + m.m4 * v.y + m.m12, m.m1 * v.x + m.m5 * v.y + m.m13 };
    return r;
}
RMAPI Vector2 Vector2Lerp(Vector2 a, Vector2 b, float t) { Vector2 r = { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) }; return r; }
/* The normal must have unit length, or the result is scaled wrongly. Example: (1,-1) against (0,1)
   has d = -1 and gives (1,1). */
RMAPI Vector2 Vector2Reflect(Vector2 v, Vector2 normal) {
    float d = v.x * normal.x + v.y * normal.y;
    Vector2 r = { v.x - 2.0f * normal.x * d, v.y - 2.0f * normal.y * d };
    return r;
}
RMAPI Vector2 Vector2Min(Vector2 a, Vector2 b) { Vector2 r = { fminf(a.x, b.x), fminf(a.y, b.y) }; return r; }
RMAPI Vector2 Vector2Max(Vector2 a, Vector2 b) { Vector2 r = { fmaxf(a.x, b.x), fmaxf(a.y, b.y) }; return r; }
RMAPI Vector2 Vector2Rotate(Vector2 v, float angle) {
    float c = cosf(angle), s = sinf(angle);
    /* A positive angle turns the x axis towards the y axis: (1,0) by a quarter turn becomes (0,1).
       With y growing downwards on screen that looks clockwise. */
    Vector2 r = { v.x * c - v.y * s, v.x * s + v.y * c };
    return r;
}
RMAPI Vector2 Vector2MoveTowards(Vector2 v, Vector2 target, float maxDistance) {
    float dx = target.x - v.x, dy = target.y - v.y;
    float d2 = dx * dx + dy * dy;
    /* Within one step the exact target is returned, so repeated calls settle on it without
       overshooting. The zero test also keeps the division below from dividing by zero. A negative
       maxDistance skips the arrival test and moves away from the target. */
    if (d2 == 0.0f || (maxDistance >= 0.0f && d2 <= maxDistance * maxDistance)) return target;
    float d = sqrtf(d2);
    /* From (0,0) towards (3,4) with a step of 1, d is 5 and the result is (0.6, 0.8). */
    Vector2 r = { v.x + dx / d * maxDistance, v.y + dy / d * maxDistance };
    return r;
}
RMAPI Vector2 Vector2Invert(Vector2 v) { Vector2 r = { 1.0f / v.x, 1.0f / v.y }; return r; }
RMAPI Vector2 Vector2Clamp(Vector2 v, Vector2 min, Vector2 max) {
    /* The lower bound is applied before the upper one, so max wins where the two cross. */
    Vector2 r = { fminf(max.x, fmaxf(min.x, v.x)), fminf(max.y, fmaxf(min.y, v.y)) };
    return r;
}
RMAPI Vector2 Vector2ClampValue(Vector2 v, float min, float max) {
    /* Holds the squared length until the root is taken below; the test against zero works on
       either. */
    float length = v.x * v.x + v.y * v.y;
    if (length > 0.0f) {
        length = sqrtf(length);
        float scale = 1.0f;
        /* The vector keeps its direction and only its length is brought into range: (3,4) with a
           maximum of 2.5 is scaled by 0.5 to (1.5, 2). A zero vector has no direction to stretch,
           so it is returned unchanged even when min is above 0. */
        if (length < min) scale = min / length;
        else if (length > max) scale = max / length;
        Vector2 r = { v.x * scale, v.y * scale };
        return r;
    }
    return v;
}
RMAPI int Vector2Equals(Vector2 p, Vector2 q) { return FloatEquals(p.x, q.x) && FloatEquals(p.y, q.y); }

/* ---- Vector3 ---- */
RMAPI Vector3 Vector3Zero(void) { Vector3 r = { 0.0f, 0.0f, 0.0f }; return r; }
RMAPI Vector3 Vector3One(void) { Vector3 r = { 1.0f, 1.0f, 1.0f }; return r; }
RMAPI Vector3 Vector3Add(Vector3 a, Vector3 b) { Vector3 r = { a.x + b.x, a.y + b.y, a.z + b.z }; return r; }
RMAPI Vector3 Vector3AddValue(Vector3 v, float add) { Vector3 r = { v.x + add, v.y + add, v.z + add }; return r; }
RMAPI Vector3 Vector3Subtract(Vector3 a, Vector3 b) { Vector3 r = { a.x - b.x, a.y - b.y, a.z - b.z }; return r; }
RMAPI Vector3 Vector3SubtractValue(Vector3 v, float sub) { Vector3 r = { v.x - sub, v.y - sub, v.z - sub }; return r; }
RMAPI Vector3 Vector3Scale(Vector3 v, float s) { Vector3 r = { v.x * s, v.y * s, v.z * s }; return r; }
RMAPI Vector3 Vector3Multiply(Vector3 a, Vector3 b) { Vector3 r = { a.x * b.x, a.y * b.y, a.z * b.z }; return r; }
RMAPI Vector3 Vector3CrossProduct(Vector3 a, Vector3 b) {
    /* Right-handed: x cross y gives z. Swapping the operands negates the result, which matters
       where MatrixLookAt builds its axes. */
    Vector3 r = { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
    return r;
}
RMAPI float Vector3Length(Vector3 v) { return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z); }
RMAPI float Vector3LengthSqr(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
RMAPI float Vector3DotProduct(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
RMAPI float Vector3Distance(Vector3 a, Vector3 b) {
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}
RMAPI Vector3 Vector3Negate(Vector3 v) { Vector3 r = { -v.x, -v.y, -v.z }; return r; }
RMAPI Vector3 Vector3Divide(Vector3 a, Vector3 b) { Vector3 r = { a.x / b.x, a.y / b.y, a.z / b.z }; return r; }
RMAPI Vector3 Vector3Normalize(Vector3 v) {
    /* Starting from a copy of v means that a zero vector falls through unchanged instead of being
       divided by zero. */
    Vector3 r = v;
    float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length != 0.0f) { float il = 1.0f / length; r.x *= il; r.y *= il; r.z *= il; }
    return r;
}
RMAPI Vector3 Vector3Transform(Vector3 v, Matrix m) {
    /* The input is a point with w = 1, so the translation is added. The resulting w is not
       computed and nothing is divided by it, so this suits rotations, scales and translations but
       not a perspective matrix. */
    Vector3 r = {
        m.m0 * v.x + m.m4 * v.y + m.m8 * v.z + m.m12,
        m.m1 * v.x + m.m5 * v.y + m.m9 * v.z + m.m13,
        m.m2 * v.x + m.m6 * v.y + m.m10 * v.z + m.m14
    };
    return r;
}
RMAPI Vector3 Vector3Lerp(Vector3 a, Vector3 b, float t) {
    Vector3 r = { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z) };
    return r;
}
RMAPI Vector3 Vector3Min(Vector3 a, Vector3 b) { Vector3 r = { fminf(a.x, b.x), fminf(a.y, b.y), fminf(a.z, b.z) }; return r; }
RMAPI Vector3 Vector3Max(Vector3 a, Vector3 b) { Vector3 r = { fmaxf(a.x, b.x), fmaxf(a.y, b.y), fmaxf(a.z, b.z) }; return r; }
RMAPI int Vector3Equals(Vector3 p, Vector3 q) { return FloatEquals(p.x, q.x) && FloatEquals(p.y, q.y) && FloatEquals(p.z, q.z); }
RMAPI float3 Vector3ToFloatV(Vector3 v) { float3 r = { { v.x, v.y, v.z } }; return r; }

/* ---- Vector4 ---- */
RMAPI Vector4 Vector4Add(Vector4 a, Vector4 b) { Vector4 r = { a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w }; return r; }
RMAPI Vector4 Vector4Scale(Vector4 v, float s) { Vector4 r = { v.x * s, v.y * s, v.z * s, v.w * s }; return r; }
RMAPI Vector4 Vector4Lerp(Vector4 a, Vector4 b, float t) {
    /* Each part is blended on its own, with no renormalising: two unit quaternions blended this
       way generally give one shorter than unit length. */
    Vector4 r = { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w) };
    return r;
}

/* ---- Matrix ---- */
RMAPI float MatrixDeterminant(Matrix mat) {
    /* The first digit picks a column of the matrix as the fields are laid out. A determinant is
       the same for a matrix and its transpose, so this naming does not affect the result. */
    float a00 = mat.m0, a01 = mat.m1, a02 = mat.m2, a03 = mat.m3;
    float a10 = mat.m4, a11 = mat.m5, a12 = mat.m6, a13 = mat.m7;
    float a20 = mat.m8, a21 = mat.m9, a22 = mat.m10, a23 = mat.m11;
    float a30 = mat.m12, a31 = mat.m13, a32 = mat.m14, a33 = mat.m15;
    /* The full expansion: 24 signed products, each taking one entry from every row and every
       column. Zero means that MatrixInvert has no finite answer. */
    return a30 * a21 * a12 * a03 - a20 * a31 * a12 * a03 - a30 * a11 * a22 * a03 + a10 * a31 * a22 * a03 +
           a20 * a11 * a32 * a03 - a10 * a21 * a32 * a03 - a30 * a21 * a02 * a13 + a20 * a31 * a02 * a13 +
           a30 * a01 * a22 * a13 - a00 * a31 * a22 * a13 - a20 * a01 * a32 * a13 + a00 * a21 * a32 * a13 +
           a30 * a11 * a02 * a23 - a10 * a31 * a02 * a23 - a30 * a01 * a12 * a23 + a00 * a31 * a12 * a23 +
           a10 * a01 * a32 * a23 - a00 * a11 * a32 * a23 - a20 * a11 * a02 * a33 + a10 * a21 * a02 * a33 +
           a20 * a01 * a12 * a33 - a00 * a21 * a12 * a33 - a10 * a01 * a22 * a33 + a00 * a11 * a22 * a33;
}
RMAPI float MatrixTrace(Matrix m) { return m.m0 + m.m5 + m.m10 + m.m15; }
RMAPI Matrix MatrixTranspose(Matrix m) {
    /* The transposing is done by the order alone. The initialiser fills m0, m4, m8, m12 first, so
       listing m1 second puts it into m4; listing the values in declaration order would only copy
       the matrix. */
    Matrix r = { m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6, m.m7, m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15 };
    return r;
}
RMAPI Matrix MatrixInvert(Matrix mat) {
    float a00 = mat.m0, a01 = mat.m1, a02 = mat.m2, a03 = mat.m3;
    float a10 = mat.m4, a11 = mat.m5, a12 = mat.m6, a13 = mat.m7;
    float a20 = mat.m8, a21 = mat.m9, a22 = mat.m10, a23 = mat.m11;
    float a30 = mat.m12, a31 = mat.m13, a32 = mat.m14, a33 = mat.m15;
    /* b00 to b05 are the 2x2 determinants of the first two columns and b06 to b11 those of the
       last two. Sharing them saves repeating the products in the determinant and in all sixteen
       entries. */
    float b00 = a00 * a11 - a01 * a10, b01 = a00 * a12 - a02 * a10, b02 = a00 * a13 - a03 * a10;
    float b03 = a01 * a12 - a02 * a11, b04 = a01 * a13 - a03 * a11, b05 = a02 * a13 - a03 * a12;
    float b06 = a20 * a31 - a21 * a30, b07 = a20 * a32 - a22 * a30, b08 = a20 * a33 - a23 * a30;
    float b09 = a21 * a32 - a22 * a31, b10 = a21 * a33 - a23 * a31, b11 = a22 * a33 - a23 * a32;
    /* The determinant is built from complementary pairs of those 2x2 values. A singular matrix,
       such as a scale with a zero factor, makes this a division by zero and fills the result with
       infinities or NaN. */
    float invDet = 1.0f / (b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06);
    Matrix r;
    r.m0 = (a11 * b11 - a12 * b10 + a13 * b09) * invDet;
    r.m1 = (-a01 * b11 + a02 * b10 - a03 * b09) * invDet;
    r.m2 = (a31 * b05 - a32 * b04 + a33 * b03) * invDet;
    r.m3 = (-a21 * b05 + a22 * b04 - a23 * b03) * invDet;
    r.m4 = (-a10 * b11 + a12 * b08 - a13 * b07) * invDet;
    r.m5 = (a00 * b11 - a02 * b08 + a03 * b07) * invDet;
    r.m6 = (-a30 * b05 + a32 * b02 - a33 * b01) * invDet;
    r.m7 = (a20 * b05 - a22 * b02 + a23 * b01) * invDet;
    r.m8 = (a10 * b10 - a11 * b08 + a13 * b06) * invDet;
    r.m9 = (-a00 * b10 + a01 * b08 - a03 * b06) * invDet;
    r.m10 = (a30 * b04 - a31 * b02 + a33 * b00) * invDet;
    r.m11 = (-a20 * b04 + a21 * b02 - a23 * b00) * invDet;
    r.m12 = (-a10 * b09 + a11 * b07 - a12 * b06) * invDet;
    r.m13 = (a00 * b09 - a01 * b07 + a02 * b06) * invDet;
    r.m14 = (-a30 * b03 + a31 * b01 - a32 * b00) * invDet;
    r.m15 = (a20 * b03 - a21 * b01 + a22 * b00) * invDet;
    return r;
}
RMAPI Matrix MatrixIdentity(void) {
    Matrix r = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    return r;
}
RMAPI Matrix MatrixAdd(Matrix a, Matrix b) {
    /* The values follow the declaration order of the fields (m0, m4, m8, m12, then m1 and so on),
       not their numbers. */
    Matrix r = { a.m0 + b.m0, a.m4 + b.m4, a.m8 + b.m8, a.m12 + b.m12, a.m1 + b.m1, a.m5 + b.m5, a.m9 + b.m9, a.m13 + b.m13,
                 a.m2 + b.m2, a.m6 + b.m6, a.m10 + b.m10, a.m14 + b.m14, a.m3 + b.m3, a.m7 + b.m7, a.m11 + b.m11, a.m15 + b.m15 };
    return r;
}
RMAPI Matrix MatrixSubtract(Matrix a, Matrix b) {
    Matrix r = { a.m0 - b.m0, a.m4 - b.m4, a.m8 - b.m8, a.m12 - b.m12, a.m1 - b.m1, a.m5 - b.m5, a.m9 - b.m9, a.m13 - b.m13,
                 a.m2 - b.m2, a.m6 - b.m6, a.m10 - b.m10, a.m14 - b.m14, a.m3 - b.m3, a.m7 - b.m7, a.m11 - b.m11, a.m15 - b.m15 };
    return r;
}
/* Product that applies left first, then right (row-vector convention of raylib). */
RMAPI Matrix MatrixMultiply(Matrix left, Matrix right) {
    Matrix r;
    /* Order matters: moving by 5 along x and then scaling by 2 gives m12 = 5 * 2 = 10, while
       scaling first and then moving leaves m12 at 5. */
    r.m0 = left.m0 * right.m0 + left.m1 * right.m4 + left.m2 * right.m8 + left.m3 * right.m12;
    r.m1 = left.m0 * right.m1 + left.m1 * right.m5 + left.m2 * right.m9 + left.m3 * right.m13;
    r.m2 = left.m0 * right.m2 + left.m1 * right.m6 + left.m2 * right.m10 + left.m3 * right.m14;
    r.m3 = left.m0 * right.m3 + left.m1 * right.m7 + left.m2 * right.m11 + left.m3 * right.m15;
    r.m4 = left.m4 * right.m0 + left.m5 * right.m4 + left.m6 * right.m8 + left.m7 * right.m12;
    r.m5 = left.m4 * right.m1 + left.m5 * right.m5 + left.m6 * right.m9 + left.m7 * right.m13;
    r.m6 = left.m4 * right.m2 + left.m5 * right.m6 + left.m6 * right.m10 + left.m7 * right.m14;
    r.m7 = left.m4 * right.m3 + left.m5 * right.m7 + left.m6 * right.m11 + left.m7 * right.m15;
    r.m8 = left.m8 * right.m0 + left.m9 * right.m4 + left.m10 * right.m8 + left.m11 * right.m12;
    r.m9 = left.m8 * right.m1 + left.m9 * right.m5 + left.m10 * right.m9 + left.m11 * right.m13;
    r.m10 = left.m8 * right.m2 + left.m9 * right.m6 + left.m10 * right.m10 + left.m11 * right.m14;
    r.m11 = left.m8 * right.m3 + left.m9 * right.m7 + left.m10 * right.m11 + left.m11 * right.m15;
    r.m12 = left.m12 * right.m0 + left.m13 * right.m4 + left.m14 * right.m8 + left.m15 * right.m12;
    r.m13 = left.m12 * right.m1 + left.m13 * right.m5 + left.m14 * right.m9 + left.m15 * right.m13;
    r.m14 = left.m12 * right.m2 + left.m13 * right.m6 + left.m14 * right.m10 + left.m15 * right.m14;
    r.m15 = left.m12 * right.m3 + left.m13 * right.m7 + left.m14 * right.m11 + left.m15 * right.m15;
    return r;
}
RMAPI Matrix MatrixTranslate(float x, float y, float z) {
    /* x, y and z stand fourth in their rows of the initialiser, which places them in m12, m13 and
       m14. */
    Matrix r = { 1.0f, 0.0f, 0.0f, x, 0.0f, 1.0f, 0.0f, y, 0.0f, 0.0f, 1.0f, z, 0.0f, 0.0f, 0.0f, 1.0f };
    return r;
}
/* Rotation by angle radians about axis (normalised here). */
RMAPI Matrix MatrixRotate(Vector3 axis, float angle) {
    float x = axis.x, y = axis.y, z = axis.z;
    float lengthSquared = x * x + y * y + z * z;
    /* An axis already of unit length skips the root. A zero axis skips the division, and the upper
       3x3 part is then cos(angle) on its diagonal, so a rotation needs a non-zero axis. */
    if (lengthSquared != 1.0f && lengthSquared != 0.0f) {
        float il = 1.0f / sqrtf(lengthSquared);
        x *= il; y *= il; z *= il;
    }
    float s = sinf(angle), c = cosf(angle), t = 1.0f - c;
    Matrix r;
    /* The axis-angle formula, with t = 1 - cos. About (0,0,1) by a quarter turn it gives m0 = 0,
       m1 = 1, m4 = -1, the same as MatrixRotateZ. */
    r.m0 = x * x * t + c;     r.m1 = y * x * t + z * s; r.m2 = z * x * t - y * s; r.m3 = 0.0f;
    r.m4 = x * y * t - z * s; r.m5 = y * y * t + c;     r.m6 = z * y * t + x * s; r.m7 = 0.0f;
    r.m8 = x * z * t + y * s; r.m9 = y * z * t - x * s; r.m10 = z * z * t + c;    r.m11 = 0.0f;
    r.m12 = 0.0f; r.m13 = 0.0f; r.m14 = 0.0f; r.m15 = 1.0f;
    return r;
}
RMAPI Matrix MatrixRotateX(float angle) {
    Matrix r = MatrixIdentity();
    float c = cosf(angle), s = sinf(angle);
    /* A positive angle turns the y axis towards the z axis. */
    r.m5 = c; r.m6 = s; r.m9 = -s; r.m10 = c;
    return r;
}
RMAPI Matrix MatrixRotateY(float angle) {
    Matrix r = MatrixIdentity();
    float c = cosf(angle), s = sinf(angle);
    /* A positive angle turns the z axis towards the x axis, which is why the minus sign sits on m2
       here and not on m8. */
    r.m0 = c; r.m2 = -s; r.m8 = s; r.m10 = c;
    return r;
}
RMAPI Matrix MatrixRotateZ(float angle) {
    Matrix r = MatrixIdentity();
    float c = cosf(angle), s = sinf(angle);
    r.m0 = c; r.m1 = s; r.m4 = -s; r.m5 = c;
    return r;
}
RMAPI Matrix MatrixRotateXYZ(Vector3 angle) {
    /* The angles are in radians and are negated below. Applied to a vector, the result turns about
       z first, then y, then x: it equals MatrixMultiply(MatrixMultiply(Z, Y), X) built from the
       three functions above. */
    Matrix r = MatrixIdentity();
    float cz = cosf(-angle.z), sz = sinf(-angle.z);
    float cy = cosf(-angle.y), sy = sinf(-angle.y);
    float cx = cosf(-angle.x), sx = sinf(-angle.x);
    r.m0 = cz * cy; r.m1 = (cz * sy * sx) - (sz * cx); r.m2 = (cz * sy * cx) + (sz * sx);
    r.m4 = sz * cy; r.m5 = (sz * sy * sx) + (cz * cx); r.m6 = (sz * sy * cx) - (cz * sx);
    r.m8 = -sy;     r.m9 = cy * sx;                    r.m10 = cy * cx;
    return r;
}
RMAPI Matrix MatrixScale(float x, float y, float z) {
    /* A negative factor mirrors along its axis. A zero factor flattens it, and the matrix can no
       longer be inverted. */
    Matrix r = { x, 0.0f, 0.0f, 0.0f, 0.0f, y, 0.0f, 0.0f, 0.0f, 0.0f, z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    return r;
}
RMAPI Matrix MatrixFrustum(double left, double right, double bottom, double top, double nearPlane, double farPlane) {
    Matrix r = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    /* These are divisors, so each pair of planes must differ. */
    float rl = (float)(right - left), tb = (float)(top - bottom), fn = (float)(farPlane - nearPlane);
    r.m0 = ((float)nearPlane * 2.0f) / rl;
    r.m5 = ((float)nearPlane * 2.0f) / tb;
    r.m8 = ((float)right + (float)left) / rl;
    r.m9 = ((float)top + (float)bottom) / tb;
    /* With m14 this maps depth so that, after the division by w, a point on the near plane lands
       at -1 and one on the far plane at 1. */
    r.m10 = -((float)farPlane + (float)nearPlane) / fn;
    /* Puts -z into w. The camera looks along negative z, so w is the distance in front of it and
       dividing by w makes far things smaller. */
    r.m11 = -1.0f;
    r.m14 = -((float)farPlane * (float)nearPlane * 2.0f) / fn;
    return r;
}
RMAPI Matrix MatrixPerspective(double fovY, double aspect, double nearPlane, double farPlane) {
    /* fovY is the full vertical angle in radians: at a quarter turn tan(0.5 * fovY) is 1, so a
       near plane at 0.1 gives top = 0.1, and an aspect of 2 gives right = 0.2. */
    double top = nearPlane * tan(fovY * 0.5);
    double right = top * aspect;
    return MatrixFrustum(-right, right, -top, top, nearPlane, farPlane);
}
RMAPI Matrix MatrixOrtho(double left, double right, double bottom, double top, double nearPlane, double farPlane) {
    Matrix r = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float rl = (float)(right - left), tb = (float)(top - bottom), fn = (float)(farPlane - nearPlane);
    /* With m12 this maps left..right onto -1..1: for 0..800, m0 is 0.0025 and m12 is -1, so x = 0
       gives -1 and x = 800 gives 1. Passing bottom greater than top flips y, which is how a
       top-left origin is made. */
    r.m0 = 2.0f / rl;
    r.m5 = 2.0f / tb;
    r.m10 = -2.0f / fn;
    r.m12 = -((float)left + (float)right) / rl;
    r.m13 = -((float)top + (float)bottom) / tb;
    r.m14 = -((float)farPlane + (float)nearPlane) / fn;
    r.m15 = 1.0f;
    return r;
}
RMAPI Matrix MatrixLookAt(Vector3 eye, Vector3 target, Vector3 up) {
    /* Points from the target back to the eye, since the view looks along negative z. If eye equals
       target, this and the axes built from it are zero. */
    Vector3 vz = Vector3Normalize(Vector3Subtract(eye, target));
    /* An up vector parallel to the line of sight makes the cross product zero, which leaves no
       usable x axis. */
    Vector3 vx = Vector3Normalize(Vector3CrossProduct(up, vz));
    /* No normalising is needed: vz and vx are perpendicular and of unit length, so their cross
       product is too. */
    Vector3 vy = Vector3CrossProduct(vz, vx);
    Matrix r;
    /* The camera's axes are written as rows, the transpose of its orientation; for a rotation the
       transpose is the inverse, which is what a view matrix needs. */
    r.m0 = vx.x; r.m1 = vy.x; r.m2 = vz.x; r.m3 = 0.0f;
    r.m4 = vx.y; r.m5 = vy.y; r.m6 = vz.y; r.m7 = 0.0f;
    r.m8 = vx.z; r.m9 = vy.z; r.m10 = vz.z; r.m11 = 0.0f;
    /* Minus the eye's position measured along the new axes, so the eye itself maps to the origin. */
    r.m12 = -Vector3DotProduct(vx, eye); r.m13 = -Vector3DotProduct(vy, eye); r.m14 = -Vector3DotProduct(vz, eye); r.m15 = 1.0f;
    return r;
}
RMAPI float16 MatrixToFloatV(Matrix m) {
    /* Lists the entries by their numbers, that is column by column as OpenGL reads them, with the
       translation at indices 12 to 14. */
    float16 r = { { m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6, m.m7, m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15 } };
    return r;
}

/* ---- Quaternion ---- */
RMAPI Quaternion QuaternionIdentity(void) { Quaternion q = { 0.0f, 0.0f, 0.0f, 1.0f }; return q; }
RMAPI Quaternion QuaternionFromAxisAngle(Vector3 axis, float angle) {
    /* Starts as the identity, which is what a zero axis returns. */
    Quaternion q = { 0.0f, 0.0f, 0.0f, 1.0f };
    float len = sqrtf(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (len != 0.0f) {
        /* A quaternion holds half the angle, so this must come before both sinf and cosf. A
           quarter turn about z gives roughly (0, 0, 0.7071, 0.7071). */
        angle *= 0.5f;
        float il = 1.0f / len, s = sinf(angle);
        q.x = axis.x * il * s; q.y = axis.y * il * s; q.z = axis.z * il * s; q.w = cosf(angle);
    }
    return q;
}
RMAPI Matrix QuaternionToMatrix(Quaternion q) {
    Matrix r = MatrixIdentity();
    float a2 = q.x * q.x, b2 = q.y * q.y, c2 = q.z * q.z;
    float ac = q.x * q.z, ab = q.x * q.y, bc = q.y * q.z;
    float ad = q.w * q.x, bd = q.w * q.y, cd = q.w * q.z;
    /* Expects a unit quaternion, as nothing divides by its length. For (0, 0, 0.7071, 0.7071), c2
       and cd are 0.5, so m0 = 0, m1 = 1 and m4 = -1: the matrix of a quarter turn about z. */
    r.m0 = 1 - 2 * (b2 + c2); r.m1 = 2 * (ab + cd);     r.m2 = 2 * (ac - bd);
    r.m4 = 2 * (ab - cd);     r.m5 = 1 - 2 * (a2 + c2); r.m6 = 2 * (bc + ad);
    r.m8 = 2 * (ac + bd);     r.m9 = 2 * (bc - ad);     r.m10 = 1 - 2 * (a2 + b2);
    return r;
}

#endif
