/* The client's drawing, window and input API. Names, signatures, records and
 * enum values follow raylib 5.5 so the game code reads as raylib code. */
#ifndef RAYLIB_H
#define RAYLIB_H

#include <stdarg.h>
#include <stdbool.h>

/* The numeric parts allow preprocessor comparisons. The string form carries only major and minor,
   so a change of version has to be made in both places. */
#define RAYLIB_VERSION_MAJOR 5
#define RAYLIB_VERSION_MINOR 5
#define RAYLIB_VERSION_PATCH 0
#define RAYLIB_VERSION "5.5"

#ifndef RLAPI
#define RLAPI
#endif

#ifndef PI
/* The f suffix makes this a float, so the two conversion factors below are computed in single
   precision. The guard keeps a definition made before this header is included. */
#define PI 3.14159265358979323846f
#endif
#ifndef DEG2RAD
/* Multiply degrees by this to get radians: 90 * DEG2RAD is about 1.5708. */
#define DEG2RAD (PI / 180.0f)
#endif
#ifndef RAD2DEG
#define RAD2DEG (180.0f / PI)
#endif

#ifndef RL_MALLOC
/* These four macros can be replaced before inclusion, but only as a matching set: blocks from
   RL_MALLOC are later given to RL_FREE. The defaults name the C library functions without
   including stdlib.h, so a source file using them includes it itself. */
#define RL_MALLOC(sz) malloc(sz)
#endif
#ifndef RL_CALLOC
#define RL_CALLOC(n, sz) calloc(n, sz)
#endif
#ifndef RL_REALLOC
/* As with realloc, a null result leaves the old block allocated, so keep the old pointer until the
   call has succeeded. */
#define RL_REALLOC(ptr, sz) realloc(ptr, sz)
#endif
#ifndef RL_FREE
#define RL_FREE(ptr) free(ptr)
#endif

#if defined(__cplusplus)
/* C++ builds the value as Color{...}, while C needs the compound literal (Color){...}. The macro
   lets the colour constants below work in both languages. */
#define CLITERAL(type) type
#else
#define CLITERAL(type) (type)
#endif

/* The palette entries are macros, so each use makes a fresh Color value in r, g, b, a order. They
   are expanded only where used, which is why they can stand before the Color type is declared. */
#define LIGHTGRAY  CLITERAL(Color){ 200, 200, 200, 255 }
#define GRAY       CLITERAL(Color){ 130, 130, 130, 255 }
#define DARKGRAY   CLITERAL(Color){ 80, 80, 80, 255 }
#define YELLOW     CLITERAL(Color){ 253, 249, 0, 255 }
#define GOLD       CLITERAL(Color){ 255, 203, 0, 255 }
#define ORANGE     CLITERAL(Color){ 255, 161, 0, 255 }
#define PINK       CLITERAL(Color){ 255, 109, 194, 255 }
#define RED        CLITERAL(Color){ 230, 41, 55, 255 }
#define MAROON     CLITERAL(Color){ 190, 33, 55, 255 }
#define GREEN      CLITERAL(Color){ 0, 228, 48, 255 }
#define LIME       CLITERAL(Color){ 0, 158, 47, 255 }
#define DARKGREEN  CLITERAL(Color){ 0, 117, 44, 255 }
#define SKYBLUE    CLITERAL(Color){ 102, 191, 255, 255 }
#define BLUE       CLITERAL(Color){ 0, 121, 241, 255 }
#define DARKBLUE   CLITERAL(Color){ 0, 82, 172, 255 }
#define PURPLE     CLITERAL(Color){ 200, 122, 255, 255 }
#define VIOLET     CLITERAL(Color){ 135, 60, 190, 255 }
#define DARKPURPLE CLITERAL(Color){ 112, 31, 126, 255 }
#define BEIGE      CLITERAL(Color){ 211, 176, 131, 255 }
#define BROWN      CLITERAL(Color){ 127, 106, 79, 255 }
#define DARKBROWN  CLITERAL(Color){ 76, 63, 47, 255 }
#define WHITE      CLITERAL(Color){ 255, 255, 255, 255 }
#define BLACK      CLITERAL(Color){ 0, 0, 0, 255 }
/* Differs from BLACK only in its alpha of 0, which makes it fully transparent under ordinary alpha
   blending. */
#define BLANK      CLITERAL(Color){ 0, 0, 0, 0 }
#define MAGENTA    CLITERAL(Color){ 255, 0, 255, 255 }
#define RAYWHITE   CLITERAL(Color){ 245, 245, 245, 255 }

/* ---- Records ---- */
typedef struct Vector2 { float x; float y; } Vector2;
typedef struct Vector3 { float x; float y; float z; } Vector3;
/* Serves as a plain four-component value too: ColorNormalize returns a colour in it, with x, y, z
   and w holding r, g, b and a. */
typedef struct Vector4 { float x; float y; float z; float w; } Vector4;
/* The same type as Vector4, so the compiler does not tell rotations from other vectors. x, y and z
   are the vector part and w the scalar part; no rotation is 0, 0, 0, 1. */
typedef Vector4 Quaternion;
#define RL_VECTOR_TYPES

/* Column-major storage, named by row/column as m0, m4, m8, m12 across the first row. */
typedef struct Matrix {
    /* The fields lie in memory in declaration order, so the second float of the struct is m4 and
       not m1. Code that needs a flat array in m0, m1, m2 order has to copy the fields by name. A
       translation sits in m12, m13 and m14. */
    float m0, m4, m8, m12;
    float m1, m5, m9, m13;
    float m2, m6, m10, m14;
    float m3, m7, m11, m15;
} Matrix;
#define RL_MATRIX_TYPE

/* Four bytes in the order of PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, so an array of Color can serve as
   pixel data of that format. */
typedef struct Color { unsigned char r; unsigned char g; unsigned char b; unsigned char a; } Color;
/* x and y are the top-left corner in screen space, where y grows downwards; the opposite corner is
   x + width, y + height. */
typedef struct Rectangle { float x; float y; float width; float height; } Rectangle;

/* Pixels in main memory, as opposed to Texture, which names pixels on the GPU. Copying the struct
   copies only the pointer, so all copies share one pixel block and just one of them may be
   unloaded. */
typedef struct Image {
    void *data;
    int width;
    int height;
    /* Counts the levels including the full-size one, so a plain image has 1 here. */
    int mipmaps;
    /* A PixelFormat value. Together with the size it fixes how many bytes data holds: 2 by 2
       pixels in R8G8B8A8 take 2 * 2 * 4 = 16. */
    int format;
} Image;

/* A handle to pixels held by the GPU. Copies refer to the same id, so unloading one of them makes
   the others stale. */
typedef struct Texture {
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    int format;
} Texture;
typedef Texture Texture2D;
/* The alias only documents intent: the compiler accepts a cubemap wherever a Texture is expected. */
typedef Texture TextureCubemap;

typedef struct RenderTexture {
    /* The framebuffer object's id, distinct from the ids of the two attachments below. */
    unsigned int id;
    /* The colour attachment, which can be drawn like an ordinary texture once rendering into it
       has ended. OpenGL stores it bottom row first, so it is usually drawn with a negative source
       height. */
    Texture texture;
    Texture depth;
} RenderTexture;
typedef RenderTexture RenderTexture2D;

typedef struct NPatchInfo {
    /* The part of the texture to use. The four borders below are measured inward from its edges in
       pixels and keep their size while the middle stretches. */
    Rectangle source;
    int left;
    int top;
    int right;
    int bottom;
    /* An NPatchLayout value, saying whether the source is cut into nine parts or into three along
       one axis. */
    int layout;
} NPatchInfo;

typedef struct GlyphInfo {
    /* The Unicode codepoint, for example 65 for the letter A. */
    int value;
    int offsetX;
    int offsetY;
    /* How far the pen moves after this glyph, which may differ from the width of its image. */
    int advanceX;
    Image image;
} GlyphInfo;

typedef struct Font {
    /* The pixel height the glyphs were generated at. Drawing at another size scales them: base
       size 32 drawn at 16 uses a factor of 0.5. */
    int baseSize;
    int glyphCount;
    int glyphPadding;
    Texture2D texture;
    /* Parallel to glyphs: entry i in both arrays describes the same character, and both hold
       glyphCount entries. Reordering one without the other would draw the wrong letters. */
    Rectangle *recs;
    GlyphInfo *glyphs;
} Font;

typedef struct Camera3D {
    Vector3 position;
    Vector3 target;
    Vector3 up;
    /* In a perspective projection this is the vertical field of view in degrees; in an
       orthographic one it is the visible height in world units. */
    float fovy;
    int projection;
} Camera3D;
/* The short name means the 3D camera, so GetCameraMatrix takes a Camera3D while the 2D camera has
   a function of its own. */
typedef Camera3D Camera;

typedef struct Camera2D {
    /* Where on the screen the target appears. With offset 400, 300, target 100, 50, zoom 2 and no
       rotation, the world point 110, 50 lands at 400 + 10 * 2 = 420, 300. */
    Vector2 offset;
    Vector2 target;
    float rotation;
    /* 1 is natural size. A zero-initialised camera has zoom 0, which collapses everything to one
       point, so this has to be set. */
    float zoom;
} Camera2D;

typedef struct Mesh {
    int vertexCount;
    int triangleCount;
    /* Three floats a vertex, so 100 vertices need 300 floats. The other attribute arrays run in
       the same vertex order, with two floats for texture coordinates, three for normals, four for
       tangents and four bytes for colours. */
    float *vertices;
    float *texcoords;
    float *texcoords2;
    float *normals;
    float *tangents;
    unsigned char *colors;
    /* 16-bit indices reach vertices 0 to 65535, so a larger indexed mesh has to be split. */
    unsigned short *indices;
    float *animVertices;
    float *animNormals;
    /* Goes with boneWeights: each vertex has four slots, and slot k here names the bone that
       weight k applies to. */
    unsigned char *boneIds;
    float *boneWeights;
    Matrix *boneMatrices;
    int boneCount;
    unsigned int vaoId;
    /* Points to an array of buffer ids. Like the vertex arrays it is shared by every copy of the
       struct, so a mesh passed by value still refers to the same resources. */
    unsigned int *vboId;
} Mesh;

typedef struct Shader {
    unsigned int id;
    /* An array indexed by ShaderLocationIndex. The highest index there is SHADER_LOC_BONE_MATRICES
       at 28, so it needs at least 29 entries; -1 marks a name the shader does not have. */
    int *locs;
} Shader;

typedef struct MaterialMap {
    Texture2D texture;
    Color color;
    float value;
} MaterialMap;

typedef struct Material {
    Shader shader;
    /* An array indexed by MaterialMapIndex, whose last entry is 10, so a full set has 11 maps.
       Material copies share it. */
    MaterialMap *maps;
    float params[4];
} Material;

typedef struct Transform {
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
} Transform;

/* The first count entries of paths are in use. Lists come from two loaders, and each has its own
   unload function, for directories and for dropped files. */
typedef struct FilePathList {
    unsigned int capacity;
    unsigned int count;
    char **paths;
} FilePathList;

/* One recorded input event: the frame it came in, its type
 * (AutomationEventType) and up to four parameters. */
typedef struct AutomationEvent {
    unsigned int frame;
    unsigned int type;
    int params[4];
} AutomationEvent;

typedef struct AutomationEventList {
    unsigned int capacity;
    /* Entries in use, from the start of events; capacity is how many the array can hold, so count
       must not pass it. */
    unsigned int count;
    AutomationEvent *events;
} AutomationEventList;

/* ---- Enumerations ---- */

/* Automation event types and their parameters. */
typedef enum {
    /* The values follow from position, up to ACTION_SETTARGETFPS at 23. Inserting an entry in the
       middle would change the meaning of type in events recorded earlier, so additions belong at
       the end. */
    EVENT_NONE = 0,
    INPUT_KEY_UP,              /* key */
    INPUT_KEY_DOWN,            /* key */
    INPUT_KEY_PRESSED,         /* key */
    INPUT_KEY_RELEASED,        /* key */
    INPUT_MOUSE_BUTTON_UP,     /* button */
    INPUT_MOUSE_BUTTON_DOWN,   /* button */
    INPUT_MOUSE_POSITION,      /* x, y */
    INPUT_MOUSE_WHEEL_MOTION,  /* x, y */
    INPUT_GAMEPAD_CONNECT,     /* gamepad */
    INPUT_GAMEPAD_DISCONNECT,  /* gamepad */
    INPUT_GAMEPAD_BUTTON_UP,   /* gamepad, button */
    INPUT_GAMEPAD_BUTTON_DOWN, /* gamepad, button */
    /* The parameters are ints, hence the scaling: an axis at 0.5 is stored as 16384 and divided
       again on the way back. */
    INPUT_GAMEPAD_AXIS_MOTION, /* gamepad, axis, value x 32768 */
    INPUT_TOUCH_UP,            /* id */
    INPUT_TOUCH_DOWN,          /* id */
    INPUT_TOUCH_POSITION,      /* x, y */
    INPUT_GESTURE,             /* gesture */
    WINDOW_CLOSE,
    WINDOW_MAXIMIZE,
    WINDOW_MINIMIZE,
    WINDOW_RESIZE,             /* width, height */
    ACTION_TAKE_SCREENSHOT,
    ACTION_SETTARGETFPS        /* fps */
} AutomationEventType;
/* Each flag is a single bit, so they combine with the | operator: FLAG_VSYNC_HINT |
   FLAG_WINDOW_RESIZABLE is 0x44. The entries are not in numeric order; together they fill bits 1
   to 16, so a new flag needs a higher bit. */
typedef enum {
    FLAG_VSYNC_HINT = 0x00000040,
    FLAG_FULLSCREEN_MODE = 0x00000002,
    FLAG_WINDOW_RESIZABLE = 0x00000004,
    FLAG_WINDOW_UNDECORATED = 0x00000008,
    FLAG_WINDOW_HIDDEN = 0x00000080,
    FLAG_WINDOW_MINIMIZED = 0x00000200,
    FLAG_WINDOW_MAXIMIZED = 0x00000400,
    FLAG_WINDOW_UNFOCUSED = 0x00000800,
    FLAG_WINDOW_TOPMOST = 0x00001000,
    FLAG_WINDOW_ALWAYS_RUN = 0x00000100,
    FLAG_WINDOW_TRANSPARENT = 0x00000010,
    FLAG_WINDOW_HIGHDPI = 0x00002000,
    FLAG_WINDOW_MOUSE_PASSTHROUGH = 0x00004000,
    FLAG_BORDERLESS_WINDOWED_MODE = 0x00008000,
    FLAG_MSAA_4X_HINT = 0x00000020,
    FLAG_INTERLACED_HINT = 0x00010000
} ConfigFlags;

/* Ordered by severity, so a threshold can be a simple comparison: at LOG_WARNING (4) a LOG_INFO
   (3) message is left out. LOG_ALL and LOG_NONE are the two ends of the scale, meant as thresholds
   rather than as message levels. */
typedef enum {
    LOG_ALL = 0,
    LOG_TRACE,
    LOG_DEBUG,
    LOG_INFO,
    LOG_WARNING,
    LOG_ERROR,
    LOG_FATAL,
    LOG_NONE
} TraceLogLevel;

/* Printable keys carry the ASCII code of their unshifted character, with letters in upper case:
   KEY_A is 65 with or without Shift. The values name keys and not text, so typed characters come
   from GetCharPressed instead. */
typedef enum {
    KEY_NULL = 0,
    KEY_APOSTROPHE = 39, KEY_COMMA = 44, KEY_MINUS = 45, KEY_PERIOD = 46, KEY_SLASH = 47,
    /* The digits are consecutive, so KEY_ZERO + 7 is KEY_SEVEN. */
    KEY_ZERO = 48, KEY_ONE = 49, KEY_TWO = 50, KEY_THREE = 51, KEY_FOUR = 52,
    KEY_FIVE = 53, KEY_SIX = 54, KEY_SEVEN = 55, KEY_EIGHT = 56, KEY_NINE = 57,
    KEY_SEMICOLON = 59, KEY_EQUAL = 61,
    KEY_A = 65, KEY_B = 66, KEY_C = 67, KEY_D = 68, KEY_E = 69, KEY_F = 70, KEY_G = 71,
    KEY_H = 72, KEY_I = 73, KEY_J = 74, KEY_K = 75, KEY_L = 76, KEY_M = 77, KEY_N = 78,
    KEY_O = 79, KEY_P = 80, KEY_Q = 81, KEY_R = 82, KEY_S = 83, KEY_T = 84, KEY_U = 85,
    KEY_V = 86, KEY_W = 87, KEY_X = 88, KEY_Y = 89, KEY_Z = 90,
    KEY_LEFT_BRACKET = 91, KEY_BACKSLASH = 92, KEY_RIGHT_BRACKET = 93, KEY_GRAVE = 96,
    /* From 256 on the codes lie outside ASCII and match those of GLFW; renumbering them would
       break that match. */
    KEY_SPACE = 32, KEY_ESCAPE = 256, KEY_ENTER = 257, KEY_TAB = 258, KEY_BACKSPACE = 259,
    KEY_INSERT = 260, KEY_DELETE = 261, KEY_RIGHT = 262, KEY_LEFT = 263, KEY_DOWN = 264,
    KEY_UP = 265, KEY_PAGE_UP = 266, KEY_PAGE_DOWN = 267, KEY_HOME = 268, KEY_END = 269,
    KEY_CAPS_LOCK = 280, KEY_SCROLL_LOCK = 281, KEY_NUM_LOCK = 282, KEY_PRINT_SCREEN = 283,
    KEY_PAUSE = 284,
    /* Also consecutive, so KEY_F1 + 4 is KEY_F5. */
    KEY_F1 = 290, KEY_F2 = 291, KEY_F3 = 292, KEY_F4 = 293, KEY_F5 = 294, KEY_F6 = 295,
    KEY_F7 = 296, KEY_F8 = 297, KEY_F9 = 298, KEY_F10 = 299, KEY_F11 = 300, KEY_F12 = 301,
    KEY_LEFT_SHIFT = 340, KEY_LEFT_CONTROL = 341, KEY_LEFT_ALT = 342, KEY_LEFT_SUPER = 343,
    KEY_RIGHT_SHIFT = 344, KEY_RIGHT_CONTROL = 345, KEY_RIGHT_ALT = 346, KEY_RIGHT_SUPER = 347,
    KEY_KB_MENU = 348,
    /* The keypad has codes of its own: KEY_KP_0 is 320 while KEY_ZERO is 48. Code that accepts a
       digit from either place has to test both. */
    KEY_KP_0 = 320, KEY_KP_1 = 321, KEY_KP_2 = 322, KEY_KP_3 = 323, KEY_KP_4 = 324,
    KEY_KP_5 = 325, KEY_KP_6 = 326, KEY_KP_7 = 327, KEY_KP_8 = 328, KEY_KP_9 = 329,
    KEY_KP_DECIMAL = 330, KEY_KP_DIVIDE = 331, KEY_KP_MULTIPLY = 332, KEY_KP_SUBTRACT = 333,
    KEY_KP_ADD = 334, KEY_KP_ENTER = 335, KEY_KP_EQUAL = 336,
    /* Android device buttons, with codes below the printable range. KEY_MENU here is a different
       key from the keyboard's KEY_KB_MENU. */
    KEY_BACK = 4, KEY_MENU = 5, KEY_VOLUME_UP = 24, KEY_VOLUME_DOWN = 25
} KeyboardKey;

/* Older spellings of the button names. The macros expand at the point of use, so they can come
   before the enum. */
#define MOUSE_LEFT_BUTTON   MOUSE_BUTTON_LEFT
#define MOUSE_RIGHT_BUTTON  MOUSE_BUTTON_RIGHT
#define MOUSE_MIDDLE_BUTTON MOUSE_BUTTON_MIDDLE

typedef enum {
    MOUSE_BUTTON_LEFT = 0,
    MOUSE_BUTTON_RIGHT = 1,
    MOUSE_BUTTON_MIDDLE = 2,
    MOUSE_BUTTON_SIDE = 3,
    MOUSE_BUTTON_EXTRA = 4,
    MOUSE_BUTTON_FORWARD = 5,
    MOUSE_BUTTON_BACK = 6
} MouseButton;

typedef enum {
    MOUSE_CURSOR_DEFAULT = 0,
    MOUSE_CURSOR_ARROW = 1,
    MOUSE_CURSOR_IBEAM = 2,
    MOUSE_CURSOR_CROSSHAIR = 3,
    MOUSE_CURSOR_POINTING_HAND = 4,
    MOUSE_CURSOR_RESIZE_EW = 5,
    MOUSE_CURSOR_RESIZE_NS = 6,
    MOUSE_CURSOR_RESIZE_NWSE = 7,
    MOUSE_CURSOR_RESIZE_NESW = 8,
    MOUSE_CURSOR_RESIZE_ALL = 9,
    MOUSE_CURSOR_NOT_ALLOWED = 10
} MouseCursor;

/* Named by position and not by label, since the right-hand face buttons are marked differently
   from pad to pad. The values run from 0 to 17, which is why ZelmoranGamepadReading has 18
   buttons; a new entry needs that array to grow. */
typedef enum {
    GAMEPAD_BUTTON_UNKNOWN = 0,
    GAMEPAD_BUTTON_LEFT_FACE_UP,
    GAMEPAD_BUTTON_LEFT_FACE_RIGHT,
    GAMEPAD_BUTTON_LEFT_FACE_DOWN,
    GAMEPAD_BUTTON_LEFT_FACE_LEFT,
    GAMEPAD_BUTTON_RIGHT_FACE_UP,
    GAMEPAD_BUTTON_RIGHT_FACE_RIGHT,
    GAMEPAD_BUTTON_RIGHT_FACE_DOWN,
    GAMEPAD_BUTTON_RIGHT_FACE_LEFT,
    GAMEPAD_BUTTON_LEFT_TRIGGER_1,
    GAMEPAD_BUTTON_LEFT_TRIGGER_2,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_1,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_2,
    GAMEPAD_BUTTON_MIDDLE_LEFT,
    GAMEPAD_BUTTON_MIDDLE,
    GAMEPAD_BUTTON_MIDDLE_RIGHT,
    GAMEPAD_BUTTON_LEFT_THUMB,
    GAMEPAD_BUTTON_RIGHT_THUMB
} GamepadButton;

/* Six axes, 0 to 5, matching the size of axes in ZelmoranGamepadReading. */
typedef enum {
    GAMEPAD_AXIS_LEFT_X = 0,
    GAMEPAD_AXIS_LEFT_Y = 1,
    GAMEPAD_AXIS_RIGHT_X = 2,
    GAMEPAD_AXIS_RIGHT_Y = 3,
    /* In raylib the triggers rest at -1 and reach 1 when fully pressed, unlike the sticks, which
       rest near 0. */
    GAMEPAD_AXIS_LEFT_TRIGGER = 4,
    GAMEPAD_AXIS_RIGHT_TRIGGER = 5
} GamepadAxis;

/* Index into Material.maps. The order has to stay in step with the SHADER_LOC_MAP entries of
   ShaderLocationIndex, so that one offset leads from a map to its sampler. */
typedef enum {
    MATERIAL_MAP_ALBEDO = 0,
    MATERIAL_MAP_METALNESS,
    MATERIAL_MAP_NORMAL,
    MATERIAL_MAP_ROUGHNESS,
    MATERIAL_MAP_OCCLUSION,
    MATERIAL_MAP_EMISSION,
    MATERIAL_MAP_HEIGHT,
    MATERIAL_MAP_CUBEMAP,
    MATERIAL_MAP_IRRADIANCE,
    MATERIAL_MAP_PREFILTER,
    MATERIAL_MAP_BRDF
} MaterialMapIndex;
/* The names of the older diffuse and specular shading model share slots 0 and 1 with albedo and
   metalness, so setting one replaces the other. */
#define MATERIAL_MAP_DIFFUSE  MATERIAL_MAP_ALBEDO
#define MATERIAL_MAP_SPECULAR MATERIAL_MAP_METALNESS

/* Index into Shader.locs. It mixes vertex attributes, matrices, vectors and samplers in one
   numbering, so the prefix tells what a slot refers to. */
typedef enum {
    SHADER_LOC_VERTEX_POSITION = 0,
    SHADER_LOC_VERTEX_TEXCOORD01,
    SHADER_LOC_VERTEX_TEXCOORD02,
    SHADER_LOC_VERTEX_NORMAL,
    SHADER_LOC_VERTEX_TANGENT,
    SHADER_LOC_VERTEX_COLOR,
    SHADER_LOC_MATRIX_MVP,
    SHADER_LOC_MATRIX_VIEW,
    SHADER_LOC_MATRIX_PROJECTION,
    SHADER_LOC_MATRIX_MODEL,
    SHADER_LOC_MATRIX_NORMAL,
    SHADER_LOC_VECTOR_VIEW,
    SHADER_LOC_COLOR_DIFFUSE,
    SHADER_LOC_COLOR_SPECULAR,
    SHADER_LOC_COLOR_AMBIENT,
    /* Slot 15, the first of eleven sampler slots in MaterialMapIndex order. The slot of a map is
       15 plus its index: occlusion is 4, giving 19. */
    SHADER_LOC_MAP_ALBEDO,
    SHADER_LOC_MAP_METALNESS,
    SHADER_LOC_MAP_NORMAL,
    SHADER_LOC_MAP_ROUGHNESS,
    SHADER_LOC_MAP_OCCLUSION,
    SHADER_LOC_MAP_EMISSION,
    SHADER_LOC_MAP_HEIGHT,
    SHADER_LOC_MAP_CUBEMAP,
    SHADER_LOC_MAP_IRRADIANCE,
    SHADER_LOC_MAP_PREFILTER,
    SHADER_LOC_MAP_BRDF,
    SHADER_LOC_VERTEX_BONEIDS,
    SHADER_LOC_VERTEX_BONEWEIGHTS,
    SHADER_LOC_BONE_MATRICES
} ShaderLocationIndex;
#define SHADER_LOC_MAP_DIFFUSE  SHADER_LOC_MAP_ALBEDO
#define SHADER_LOC_MAP_SPECULAR SHADER_LOC_MAP_METALNESS

/* Tells SetShaderValue how to read its untyped pointer: SHADER_UNIFORM_VEC3 means three floats and
   SHADER_UNIFORM_IVEC2 two ints. A wrong type makes it read the wrong amount or kind of data. */
typedef enum {
    SHADER_UNIFORM_FLOAT = 0,
    SHADER_UNIFORM_VEC2,
    SHADER_UNIFORM_VEC3,
    SHADER_UNIFORM_VEC4,
    SHADER_UNIFORM_INT,
    SHADER_UNIFORM_IVEC2,
    SHADER_UNIFORM_IVEC3,
    SHADER_UNIFORM_IVEC4,
    SHADER_UNIFORM_SAMPLER2D
} ShaderUniformDataType;

typedef enum {
    SHADER_ATTRIB_FLOAT = 0,
    SHADER_ATTRIB_VEC2,
    SHADER_ATTRIB_VEC3,
    SHADER_ATTRIB_VEC4
} ShaderAttributeDataType;

/* Starts at 1, so the 0 of a zero-initialised Image or Texture is not a valid format. Uncompressed
   formats take 1 to 13 and compressed ones 14 to 24, so one comparison separates the groups. */
typedef enum {
    PIXELFORMAT_UNCOMPRESSED_GRAYSCALE = 1,
    PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA,
    /* The digits give the bits of each channel: 5 + 6 + 5 makes 16 bits, or two bytes a pixel. */
    PIXELFORMAT_UNCOMPRESSED_R5G6B5,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8,
    PIXELFORMAT_UNCOMPRESSED_R5G5B5A1,
    PIXELFORMAT_UNCOMPRESSED_R4G4B4A4,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8A8,
    PIXELFORMAT_UNCOMPRESSED_R32,
    PIXELFORMAT_UNCOMPRESSED_R32G32B32,
    PIXELFORMAT_UNCOMPRESSED_R32G32B32A32,
    PIXELFORMAT_UNCOMPRESSED_R16,
    PIXELFORMAT_UNCOMPRESSED_R16G16B16,
    PIXELFORMAT_UNCOMPRESSED_R16G16B16A16,
    /* From here on pixels are stored in blocks, so single pixels cannot be addressed by
       multiplying x and y by a pixel size. */
    PIXELFORMAT_COMPRESSED_DXT1_RGB,
    PIXELFORMAT_COMPRESSED_DXT1_RGBA,
    PIXELFORMAT_COMPRESSED_DXT3_RGBA,
    PIXELFORMAT_COMPRESSED_DXT5_RGBA,
    PIXELFORMAT_COMPRESSED_ETC1_RGB,
    PIXELFORMAT_COMPRESSED_ETC2_RGB,
    PIXELFORMAT_COMPRESSED_ETC2_EAC_RGBA,
    PIXELFORMAT_COMPRESSED_PVRT_RGB,
    PIXELFORMAT_COMPRESSED_PVRT_RGBA,
    PIXELFORMAT_COMPRESSED_ASTC_4x4_RGBA,
    PIXELFORMAT_COMPRESSED_ASTC_8x8_RGBA
} PixelFormat;

typedef enum {
    TEXTURE_FILTER_POINT = 0,
    TEXTURE_FILTER_BILINEAR,
    /* Blends between mipmap levels, so it has an effect only on a texture that has them;
       GenTextureMipmaps makes them. */
    TEXTURE_FILTER_TRILINEAR,
    TEXTURE_FILTER_ANISOTROPIC_4X,
    TEXTURE_FILTER_ANISOTROPIC_8X,
    TEXTURE_FILTER_ANISOTROPIC_16X
} TextureFilter;

typedef enum {
    TEXTURE_WRAP_REPEAT = 0,
    TEXTURE_WRAP_CLAMP,
    TEXTURE_WRAP_MIRROR_REPEAT,
    TEXTURE_WRAP_MIRROR_CLAMP
} TextureWrap;

typedef enum {
    FONT_DEFAULT = 0,
    FONT_BITMAP,
    /* Glyph images hold distances to the outline instead of coverage, so they need a matching
       shader to look right. */
    FONT_SDF
} FontType;

typedef enum {
    BLEND_ALPHA = 0,
    BLEND_ADDITIVE,
    BLEND_MULTIPLIED,
    BLEND_ADD_COLORS,
    BLEND_SUBTRACT_COLORS,
    /* Expects colours already multiplied by their alpha, as ImageAlphaPremultiply prepares them;
       with ordinary images, translucent edges come out too bright. */
    BLEND_ALPHA_PREMULTIPLY,
    BLEND_CUSTOM,
    BLEND_CUSTOM_SEPARATE
} BlendMode;

typedef enum {
    CAMERA_PERSPECTIVE = 0,
    CAMERA_ORTHOGRAPHIC
} CameraProjection;

typedef enum {
    NPATCH_NINE_PATCH = 0,
    NPATCH_THREE_PATCH_VERTICAL,
    NPATCH_THREE_PATCH_HORIZONTAL
} NPatchLayout;

/* Receives the format string and its arguments still apart, so a callback formats them itself with
   a function of the vprintf family. args can be walked only once unless it is copied with va_copy. */
typedef void (*TraceLogCallback)(int logLevel, const char *text, va_list args);

/* ---- Audio records ---- */
typedef struct Wave {
    /* Frames and not samples: one second of stereo at 44100 Hz has 44100 frames and 88200 samples. */
    unsigned int frameCount;
    unsigned int sampleRate;
    /* In bits. The loaders deliver 16; WaveFormat can also store 8 (unsigned) or 32 (float). */
    unsigned int sampleSize;
    unsigned int channels;
    /* Interleaved samples, frame by frame. The size in bytes is frameCount * channels * sampleSize
       / 8, so the stereo second above takes 176400 at 16 bits. */
    void *data;
} Wave;

/* Declared but not defined here, so users of this header can hold pointers to these two types but
   cannot look inside or create them. */
typedef struct rAudioBuffer rAudioBuffer;
typedef struct rAudioProcessor rAudioProcessor;

/* Copies of a stream share one buffer through the pointer. That is why the functions below can
   take it by value and still change what is playing. */
typedef struct AudioStream {
    rAudioBuffer *buffer;
    rAudioProcessor *processor;
    unsigned int sampleRate;
    unsigned int sampleSize;
    unsigned int channels;
} AudioStream;

typedef struct Sound {
    AudioStream stream;
    /* Length in frames, so dividing it by the stream's sample rate gives seconds: 24000 frames at
       48000 Hz last half a second. */
    unsigned int frameCount;
} Sound;

typedef struct Music {
    AudioStream stream;
    unsigned int frameCount;
    /* A plain field for the caller to set. The stream functions take Music by value, so it has to
       be changed in the copy that is passed to them. */
    bool looping;
    /* Says which decoder ctxData belongs to; the two must be kept together. */
    int ctxType;
    void *ctxData;
} Music;

/* frames counts frames, so the callback handles frames times the stream's channel count in
   samples. It runs on the audio thread, so data shared with the main program needs protection and
   long work causes gaps in the sound. */
typedef void (*AudioCallback)(void *bufferData, unsigned int frames);

#if defined(__cplusplus)
extern "C" {
#endif

/* ---- Window ---- */
RLAPI void InitWindow(int width, int height, const char *title);
RLAPI void CloseWindow(void);
RLAPI bool WindowShouldClose(void);
RLAPI bool IsWindowReady(void);
RLAPI bool IsWindowFullscreen(void);
RLAPI bool IsWindowHidden(void);
RLAPI bool IsWindowMinimized(void);
RLAPI bool IsWindowMaximized(void);
RLAPI bool IsWindowFocused(void);
RLAPI bool IsWindowResized(void);
/* Takes ConfigFlags bits, as do the next two functions; setting and clearing are separate calls,
   so flags that are not named stay as they are. */
RLAPI bool IsWindowState(unsigned int flag);
RLAPI void SetWindowState(unsigned int flags);
RLAPI void ClearWindowState(unsigned int flags);
RLAPI void ToggleFullscreen(void);
RLAPI void ToggleBorderlessWindowed(void);
RLAPI void MaximizeWindow(void);
RLAPI void MinimizeWindow(void);
RLAPI void RestoreWindow(void);
RLAPI void SetWindowIcon(Image image);
RLAPI void SetWindowIcons(Image *images, int count);
RLAPI void SetWindowTitle(const char *title);
RLAPI void SetWindowPosition(int x, int y);
RLAPI void SetWindowMonitor(int monitor);
RLAPI void SetWindowMinSize(int width, int height);
RLAPI void SetWindowMaxSize(int width, int height);
RLAPI void SetWindowSize(int width, int height);
RLAPI void SetWindowOpacity(float opacity);
RLAPI void SetWindowFocused(void);
/* The platform's own window handle as an untyped pointer, to be cast to the type the platform
   uses. */
RLAPI void *GetWindowHandle(void);
RLAPI int GetScreenWidth(void);
RLAPI int GetScreenHeight(void);
/* The render size is in real pixels and can exceed the screen size on a high-DPI display, so the
   two are not interchangeable. */
RLAPI int GetRenderWidth(void);
RLAPI int GetRenderHeight(void);
RLAPI int GetMonitorCount(void);
RLAPI int GetCurrentMonitor(void);
RLAPI Vector2 GetMonitorPosition(int monitor);
RLAPI int GetMonitorWidth(int monitor);
RLAPI int GetMonitorHeight(int monitor);
RLAPI int GetMonitorPhysicalWidth(int monitor);
RLAPI int GetMonitorPhysicalHeight(int monitor);
RLAPI int GetMonitorRefreshRate(int monitor);
RLAPI Vector2 GetWindowPosition(void);
RLAPI Vector2 GetWindowScaleDPI(void);
RLAPI const char *GetMonitorName(int monitor);
RLAPI void SetClipboardText(const char *text);
/* The text belongs to the library: do not free it, and copy it if it is needed for long. */
RLAPI const char *GetClipboardText(void);
RLAPI void EnableEventWaiting(void);
RLAPI void DisableEventWaiting(void);

/* ---- Cursor ---- */
RLAPI void ShowCursor(void);
RLAPI void HideCursor(void);
RLAPI bool IsCursorHidden(void);
RLAPI void EnableCursor(void);
RLAPI void DisableCursor(void);
RLAPI bool IsCursorOnScreen(void);

/* ---- Drawing ---- */
RLAPI void ClearBackground(Color color);
/* Each Begin function from here on is closed by its End counterpart, and nested modes are closed
   in reverse order. */
RLAPI void BeginDrawing(void);
RLAPI void EndDrawing(void);
RLAPI void BeginMode2D(Camera2D camera);
RLAPI void EndMode2D(void);
RLAPI void BeginMode3D(Camera3D camera);
RLAPI void EndMode3D(void);
RLAPI void BeginTextureMode(RenderTexture2D target);
RLAPI void EndTextureMode(void);
RLAPI void BeginShaderMode(Shader shader);
RLAPI void EndShaderMode(void);
RLAPI void BeginBlendMode(int mode);
RLAPI void EndBlendMode(void);
/* The rectangle is in screen coordinates, so an active 2D camera does not move it. */
RLAPI void BeginScissorMode(int x, int y, int width, int height);
RLAPI void EndScissorMode(void);

/* ---- Shaders ---- */
RLAPI Shader LoadShader(const char *vsFileName, const char *fsFileName);
/* Takes the source code itself, where LoadShader takes file names; a null stage falls back to the
   default one. */
RLAPI Shader LoadShaderFromMemory(const char *vsCode, const char *fsCode);
RLAPI bool IsShaderValid(Shader shader);
/* Gives -1 when the shader has no active uniform of that name, which includes one the GLSL
   compiler removed as unused. */
RLAPI int GetShaderLocation(Shader shader, const char *uniformName);
RLAPI int GetShaderLocationAttrib(Shader shader, const char *attribName);
RLAPI void SetShaderValue(Shader shader, int locIndex, const void *value, int uniformType);
/* count is in elements of the given type: four SHADER_UNIFORM_VEC2 values are read as eight
   floats. */
RLAPI void SetShaderValueV(Shader shader, int locIndex, const void *value, int uniformType, int count);
RLAPI void SetShaderValueMatrix(Shader shader, int locIndex, Matrix mat);
RLAPI void SetShaderValueTexture(Shader shader, int locIndex, Texture2D texture);
RLAPI void UnloadShader(Shader shader);

/* ---- Screen-space ---- */
RLAPI Vector2 GetWorldToScreen2D(Vector2 position, Camera2D camera);
RLAPI Vector2 GetScreenToWorld2D(Vector2 position, Camera2D camera);
RLAPI Matrix GetCameraMatrix(Camera camera);
RLAPI Matrix GetCameraMatrix2D(Camera2D camera);

/* ---- Timing ---- */
RLAPI void SetTargetFPS(int fps);
/* Seconds and not milliseconds, so a speed in units per second is multiplied by it directly. */
RLAPI float GetFrameTime(void);
RLAPI double GetTime(void);
RLAPI int GetFPS(void);
/* EndDrawing already presents and polls; calling this and PollInputEvents directly is for programs
   that run their own frame control. */
RLAPI void SwapScreenBuffer(void);
RLAPI void PollInputEvents(void);

/* A function that presents the frame itself in EndDrawing; non-zero when it
 * did, so the ordinary present is skipped. Null removes it. */
typedef int (*ZelmoranPresentHook)(void);
RLAPI void ZelmoranSetPresentHook(ZelmoranPresentHook hook);

/* Timing of the event pump for diagnostics: six values, [0] peeking, [1] raw
 * input, [2] dispatching other messages, [3] the pump's tail (seconds), [4]
 * raw input and [5] other messages dispatched. Enabling zeroes them. */
RLAPI void ZelmoranEnableEventTiming(int enable);
/* Writes six doubles, so the array passed in must hold at least that many. */
RLAPI void ZelmoranReadEventTiming(double *six);

/* Timing of EndDrawing for diagnostics: three values in seconds, [0] the
 * present step, [1] the frame limiter's wait, [2] event polling, of the last
 * frame. Enabling zeroes them. */
RLAPI void ZelmoranEnableFrameTiming(int enable);

/* While held (non-zero), EndDrawing leaves the window's events for the next
 * frame that does not hold them: a frame drawn outside the program's own
 * loop (a loading step) then takes no key presses its loop never reads. */
RLAPI void ZelmoranHoldInputEvents(int hold);

/* Scripted gamepads in place of the joystick devices: while a source is set,
 * each event poll fills gamepad n from source(n, reading) instead of GLFW
 * (a reading starts absent, nameless, with no axes and every button up).
 * A test drives pads this way without plugging a device into the machine
 * that every other program would see. Null gives the devices back. */
typedef struct ZelmoranGamepadReading {
    bool present;
    /* 64 bytes including the terminating zero, so a name has at most 63. */
    char name[64];
    int axisCount;     /* 0 to 6 */
    float axes[6];     /* by GamepadAxis */
    bool buttons[18];  /* by GamepadButton */
} ZelmoranGamepadReading;
/* The source writes into the reading it is given and returns nothing, so a gamepad it leaves alone
   stays absent. */
typedef void (*ZelmoranGamepadSource)(int gamepad, ZelmoranGamepadReading *reading);
RLAPI void ZelmoranSetGamepadSource(ZelmoranGamepadSource source);

/* Where the pointer was when the button last went down or up, scaled and
 * offset as GetMousePosition: within one event poll the pointer may move on
 * after a click, and the click belongs where it was made. */
RLAPI Vector2 ZelmoranGetMousePressPosition(int button);
RLAPI Vector2 ZelmoranGetMouseReleasePosition(int button);
/* Needs room for three doubles, in the order described at ZelmoranEnableFrameTiming. */
RLAPI void ZelmoranReadFrameTiming(double *three);

/* GPU time of frames from timer queries, never waiting for the GPU: armed per
 * frame before BeginDrawing, read 1 to 8 frames later. ZelmoranReadGpuTiming
 * takes exactly 6 values: supported, sample available, sample nanoseconds,
 * sample frame, queries in flight, dropped frames. */
typedef struct ZelmoranGpuTimingEntry {
    /* The caller's own number from ZelmoranPrepareGpuTimingFrame, which ties a late result back to
       its frame. */
    unsigned long long frame;
    /* Divide by 1000000 for milliseconds: 4000000 is 4 ms. */
    unsigned long long nanoseconds;
} ZelmoranGpuTimingEntry;
RLAPI void ZelmoranPrepareGpuTimingFrame(unsigned long long frame, int enable);
RLAPI void ZelmoranConfigureGpuTimingDiagnostics(int disableQueries, int flushSubmission);
RLAPI void ZelmoranGpuTimingBegin(void);
RLAPI void ZelmoranGpuTimingEnd(void);
RLAPI int ZelmoranPollGpuTiming(void);
/* count is the number of values the array holds and has to be 6. */
RLAPI int ZelmoranReadGpuTiming(unsigned long long *values, int count);
RLAPI void ZelmoranEnableGpuTimingHistory(int enable);
/* capacity is the number of entries and not bytes, so an array of 16 entries passes 16. */
RLAPI int ZelmoranReadGpuTimingHistory(ZelmoranGpuTimingEntry *entries, int capacity);
RLAPI unsigned long long ZelmoranReadGpuTimingHistoryOverflow(void);
RLAPI void ZelmoranGpuTimingShutdown(void);
RLAPI void WaitTime(double seconds);

/* ---- Random ---- */
RLAPI void SetRandomSeed(unsigned int seed);
/* Both ends are included: 1 and 6 give the faces of a die. */
RLAPI int GetRandomValue(int min, int max);
RLAPI int *LoadRandomSequence(unsigned int count, int min, int max);
/* Takes the pointer returned by LoadRandomSequence, once the numbers are no longer needed. */
RLAPI void UnloadRandomSequence(int *sequence);

/* ---- Misc ---- */
/* F12 saves "screenshotNNN.png" of the next frame drawn and left Control
 * with F12 starts or ends "screenrecNNN.gif" in the folder the program
 * started in, numbered after the files of both kinds already there. While disabled
 * (0) the keys do nothing: a program whose own controls may use F12 turns
 * them off. */
RLAPI void ZelmoranEnableCaptureKeys(int enable);
/* The most bytes a screen recording's file may hold before the recording
 * stops by itself; 0 (or more than the file writer can save) restores the
 * writer's own limit, just under 2 GiB. */
RLAPI void ZelmoranSetRecordingByteLimit(unsigned long long bytes);
RLAPI void TakeScreenshot(const char *fileName);
/* The flags take effect when the window is created, so this comes before InitWindow; later changes
   go through SetWindowState. */
RLAPI void SetConfigFlags(unsigned int flags);
RLAPI void OpenURL(const char *url);
/* Formats like printf, so the arguments must match the placeholders and outside text should go
   through a %s. */
RLAPI void TraceLog(int logLevel, const char *text, ...);
RLAPI void SetTraceLogLevel(int logLevel);
RLAPI void SetTraceLogCallback(TraceLogCallback callback);
/* The prefix the default log output puts before a line of that level ("INFO: "), for a callback that writes lines alike. */
RLAPI const char *ZelmoranLogLevelPrefix(int logLevel);
RLAPI void *MemAlloc(unsigned int size);
RLAPI void *MemRealloc(void *ptr, unsigned int size);
RLAPI void MemFree(void *ptr);

/* ---- Automation events ---- */
/* A list of 16384 events; event list files are not read (a name only logs a warning). */
RLAPI AutomationEventList LoadAutomationEventList(const char *fileName);
/* Takes the list by value, while SetAutomationEventList takes a pointer, since recording has to
   update the caller's count. That list must therefore outlive the recording. */
RLAPI void UnloadAutomationEventList(AutomationEventList list);
RLAPI void SetAutomationEventList(AutomationEventList *list);
RLAPI void SetAutomationEventBaseFrame(int frame);
RLAPI void StartAutomationEventRecording(void);
RLAPI void StopAutomationEventRecording(void);

/* ---- Files ---- */
RLAPI unsigned char *LoadFileData(const char *fileName, int *dataSize);
/* The counterpart of LoadFileData: LoadWave calls it as soon as decoding is done. */
RLAPI void UnloadFileData(unsigned char *data);
RLAPI bool SaveFileData(const char *fileName, void *data, int dataSize);
RLAPI char *LoadFileText(const char *fileName);
RLAPI void UnloadFileText(char *text);
RLAPI bool SaveFileText(const char *fileName, char *text);
RLAPI bool FileExists(const char *fileName);
RLAPI bool DirectoryExists(const char *dirPath);
RLAPI bool IsFileExtension(const char *fileName, const char *ext);
RLAPI int GetFileLength(const char *fileName);
/* The result includes the dot, as in ".wav", which is the form the FromMemory loaders compare
   with. */
RLAPI const char *GetFileExtension(const char *fileName);
RLAPI const char *GetFileName(const char *filePath);
RLAPI const char *GetFileNameWithoutExt(const char *filePath);
RLAPI const char *GetDirectoryPath(const char *filePath);
RLAPI const char *GetPrevDirectoryPath(const char *dirPath);
RLAPI const char *GetWorkingDirectory(void);
RLAPI const char *GetApplicationDirectory(void);
RLAPI int MakeDirectory(const char *dirPath);
RLAPI bool ChangeDirectory(const char *dir);
RLAPI bool IsPathFile(const char *path);
RLAPI bool IsFileNameValid(const char *fileName);
RLAPI FilePathList LoadDirectoryFiles(const char *dirPath);
RLAPI void UnloadDirectoryFiles(FilePathList files);
RLAPI long GetFileModTime(const char *fileName);
RLAPI bool IsFileDropped(void);
RLAPI FilePathList LoadDroppedFiles(void);
RLAPI void UnloadDroppedFiles(FilePathList files);

/* ---- Keyboard ---- */
RLAPI bool IsKeyPressed(int key);
RLAPI bool IsKeyPressedRepeat(int key);
RLAPI bool IsKeyDown(int key);
RLAPI bool IsKeyReleased(int key);
RLAPI bool IsKeyUp(int key);
/* Takes one key from a queue and gives 0 when it is empty, so call it in a loop to see all the
   keys of a frame. */
RLAPI int GetKeyPressed(void);
/* Also drains a queue, but of Unicode codepoints with layout and Shift applied, which makes it the
   one for text entry. */
RLAPI int GetCharPressed(void);
RLAPI void SetExitKey(int key);

/* ---- Gamepad ---- */
RLAPI bool IsGamepadAvailable(int gamepad);
RLAPI const char *GetGamepadName(int gamepad);
RLAPI bool IsGamepadButtonPressed(int gamepad, int button);
RLAPI bool IsGamepadButtonDown(int gamepad, int button);
RLAPI bool IsGamepadButtonReleased(int gamepad, int button);
RLAPI bool IsGamepadButtonUp(int gamepad, int button);
RLAPI int GetGamepadButtonPressed(void);
RLAPI int GetGamepadAxisCount(int gamepad);
RLAPI float GetGamepadAxisMovement(int gamepad, int axis);
RLAPI int SetGamepadMappings(const char *mappings);

/* ---- Mouse ---- */
RLAPI bool IsMouseButtonPressed(int button);
RLAPI bool IsMouseButtonDown(int button);
RLAPI bool IsMouseButtonReleased(int button);
RLAPI bool IsMouseButtonUp(int button);
RLAPI int GetMouseX(void);
RLAPI int GetMouseY(void);
RLAPI Vector2 GetMousePosition(void);
RLAPI Vector2 GetMouseDelta(void);
RLAPI void SetMousePosition(int x, int y);
RLAPI void SetMouseOffset(int offsetX, int offsetY);
RLAPI void SetMouseScale(float scaleX, float scaleY);
RLAPI float GetMouseWheelMove(void);
/* Both wheel axes, for devices that also scroll sideways; GetMouseWheelMove gives a single number. */
RLAPI Vector2 GetMouseWheelMoveV(void);
RLAPI void SetMouseCursor(int cursor);

/* ---- Shapes ---- */
RLAPI void SetShapesTexture(Texture2D texture, Rectangle source);
RLAPI Texture2D GetShapesTexture(void);
RLAPI Rectangle GetShapesTextureRectangle(void);
RLAPI void DrawPixel(int posX, int posY, Color color);
RLAPI void DrawPixelV(Vector2 position, Color color);
RLAPI void DrawLine(int startPosX, int startPosY, int endPosX, int endPosY, Color color);
RLAPI void DrawLineV(Vector2 startPos, Vector2 endPos, Color color);
RLAPI void DrawLineEx(Vector2 startPos, Vector2 endPos, float thick, Color color);
RLAPI void DrawLineStrip(const Vector2 *points, int pointCount, Color color);
RLAPI void DrawCircle(int centerX, int centerY, float radius, Color color);
/* Angles are in degrees. More segments make the arc smoother at the cost of more triangles. */
RLAPI void DrawCircleSector(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color);
RLAPI void DrawCircleSectorLines(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color);
RLAPI void DrawCircleGradient(int centerX, int centerY, float radius, Color inner, Color outer);
RLAPI void DrawCircleV(Vector2 center, float radius, Color color);
RLAPI void DrawCircleLines(int centerX, int centerY, float radius, Color color);
RLAPI void DrawCircleLinesV(Vector2 center, float radius, Color color);
RLAPI void DrawEllipse(int centerX, int centerY, float radiusH, float radiusV, Color color);
RLAPI void DrawEllipseLines(int centerX, int centerY, float radiusH, float radiusV, Color color);
RLAPI void DrawRing(Vector2 center, float innerRadius, float outerRadius, float startAngle, float endAngle, int segments, Color color);
RLAPI void DrawRectangle(int posX, int posY, int width, int height, Color color);
RLAPI void DrawRectangleV(Vector2 position, Vector2 size, Color color);
RLAPI void DrawRectangleRec(Rectangle rec, Color color);
RLAPI void DrawRectanglePro(Rectangle rec, Vector2 origin, float rotation, Color color);
RLAPI void DrawRectangleGradientV(int posX, int posY, int width, int height, Color top, Color bottom);
RLAPI void DrawRectangleGradientH(int posX, int posY, int width, int height, Color left, Color right);
RLAPI void DrawRectangleGradientEx(Rectangle rec, Color topLeft, Color bottomLeft, Color topRight, Color bottomRight);
RLAPI void DrawRectangleLines(int posX, int posY, int width, int height, Color color);
RLAPI void DrawRectangleLinesEx(Rectangle rec, float lineThick, Color color);
RLAPI void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color);
RLAPI void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments, Color color);
RLAPI void DrawRectangleRoundedLinesEx(Rectangle rec, float roundness, int segments, float lineThick, Color color);
/* Corners go counter-clockwise on screen; in the other order the triangle is culled and does not
   appear. */
RLAPI void DrawTriangle(Vector2 v1, Vector2 v2, Vector2 v3, Color color);
RLAPI void DrawTriangleLines(Vector2 v1, Vector2 v2, Vector2 v3, Color color);
RLAPI void DrawTriangleFan(const Vector2 *points, int pointCount, Color color);
RLAPI void DrawTriangleStrip(const Vector2 *points, int pointCount, Color color);
RLAPI void DrawPoly(Vector2 center, int sides, float radius, float rotation, Color color);

RLAPI bool CheckCollisionRecs(Rectangle rec1, Rectangle rec2);
RLAPI bool CheckCollisionCircles(Vector2 center1, float radius1, Vector2 center2, float radius2);
RLAPI bool CheckCollisionCircleRec(Vector2 center, float radius, Rectangle rec);
RLAPI bool CheckCollisionPointRec(Vector2 point, Rectangle rec);
RLAPI bool CheckCollisionPointCircle(Vector2 point, Vector2 center, float radius);
/* The overlap of the two: 0, 0, 10, 10 and 5, 5, 10, 10 give 5, 5, 5, 5. */
RLAPI Rectangle GetCollisionRec(Rectangle rec1, Rectangle rec2);

/* ---- Images ---- */
RLAPI Image LoadImage(const char *fileName);
/* fileType is the extension with its dot, such as ".png", because there is no file name to take it
   from. */
RLAPI Image LoadImageFromMemory(const char *fileType, const unsigned char *fileData, int dataSize);
RLAPI Image LoadImageFromTexture(Texture2D texture);
RLAPI Image LoadImageFromScreen(void);
RLAPI bool IsImageValid(Image image);
RLAPI void UnloadImage(Image image);
RLAPI bool ExportImage(Image image, const char *fileName);
RLAPI unsigned char *ExportImageToMemory(Image image, const char *fileType, int *fileSize);
RLAPI Image GenImageColor(int width, int height, Color color);
RLAPI Image GenImageGradientLinear(int width, int height, int direction, Color start, Color end);
RLAPI Image GenImageChecked(int width, int height, int checksX, int checksY, Color col1, Color col2);
RLAPI Image ImageCopy(Image image);
RLAPI Image ImageFromImage(Image image, Rectangle rec);
/* Works in place through the pointer and may replace the pixel block, so data pointers taken
   earlier must not be used afterwards. */
RLAPI void ImageFormat(Image *image, int newFormat);
RLAPI void ImageCrop(Image *image, Rectangle crop);
RLAPI void ImageAlphaPremultiply(Image *image);
RLAPI void ImageResize(Image *image, int newWidth, int newHeight);
RLAPI void ImageResizeNN(Image *image, int newWidth, int newHeight);
RLAPI void ImageFlipVertical(Image *image);
RLAPI void ImageFlipHorizontal(Image *image);
RLAPI void ImageClearBackground(Image *dst, Color color);
RLAPI void ImageDrawPixel(Image *dst, int posX, int posY, Color color);
RLAPI void ImageDrawRectangle(Image *dst, int posX, int posY, int width, int height, Color color);
RLAPI void ImageDrawRectangleRec(Image *dst, Rectangle rec, Color color);
RLAPI void ImageDraw(Image *dst, Image src, Rectangle srcRec, Rectangle dstRec, Color tint);
RLAPI Rectangle GetImageAlphaBorder(Image image, float threshold);
RLAPI Color *LoadImageColors(Image image);
/* Releases the array from LoadImageColors, which is a converted copy separate from the image's own
   pixels. */
RLAPI void UnloadImageColors(Color *colors);
RLAPI Color GetImageColor(Image image, int x, int y);

/* ---- Textures ---- */
RLAPI Texture2D LoadTexture(const char *fileName);
/* Uploads a copy, so the image still belongs to the caller and has to be unloaded separately. */
RLAPI Texture2D LoadTextureFromImage(Image image);
RLAPI RenderTexture2D LoadRenderTexture(int width, int height);
RLAPI bool IsTextureValid(Texture2D texture);
RLAPI void UnloadTexture(Texture2D texture);
RLAPI bool IsRenderTextureValid(RenderTexture2D target);
RLAPI void UnloadRenderTexture(RenderTexture2D target);
/* The pixels must be in the texture's own format and cover its whole size; UpdateTextureRec
   replaces just a part. */
RLAPI void UpdateTexture(Texture2D texture, const void *pixels);
RLAPI void UpdateTextureRec(Texture2D texture, Rectangle rec, const void *pixels);
/* Takes a pointer because the new level count is written into the caller's struct. */
RLAPI void GenTextureMipmaps(Texture2D *texture);
RLAPI void SetTextureFilter(Texture2D texture, int filter);
RLAPI void SetTextureWrap(Texture2D texture, int wrap);
RLAPI void DrawTexture(Texture2D texture, int posX, int posY, Color tint);
RLAPI void DrawTextureV(Texture2D texture, Vector2 position, Color tint);
RLAPI void DrawTextureEx(Texture2D texture, Vector2 position, float rotation, float scale, Color tint);
RLAPI void DrawTextureRec(Texture2D texture, Rectangle source, Vector2 position, Color tint);
/* origin is measured from the top-left corner of dest and is both the pivot of the rotation and
   the point placed at dest.x, dest.y. For a 64 by 64 dest, 32, 32 turns it about its centre. */
RLAPI void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint);
RLAPI void DrawTextureNPatch(Texture2D texture, NPatchInfo nPatchInfo, Rectangle dest, Vector2 origin, float rotation, Color tint);

/* ---- Colours ---- */
RLAPI bool ColorIsEqual(Color col1, Color col2);
RLAPI Color Fade(Color color, float alpha);
RLAPI int ColorToInt(Color color);
RLAPI Vector4 ColorNormalize(Color color);
RLAPI Color ColorFromNormalized(Vector4 normalized);
RLAPI Color ColorAlpha(Color color, float alpha);
RLAPI Color ColorAlphaBlend(Color dst, Color src, Color tint);
RLAPI Color ColorLerp(Color color1, Color color2, float factor);
/* Reads 0xRRGGBBAA, so 0xFF0000FF is opaque red. ColorToInt packs the same way but returns a
   signed int, so cast its result to unsigned before comparing. */
RLAPI Color GetColor(unsigned int hexValue);
RLAPI Color GetPixelColor(void *srcPtr, int format);
RLAPI void SetPixelColor(void *dstPtr, Color color, int format);
RLAPI int GetPixelDataSize(int width, int height, int format);

/* ---- Text ---- */
RLAPI Font GetFontDefault(void);
RLAPI Font LoadFont(const char *fileName);
RLAPI Font LoadFontEx(const char *fileName, int fontSize, int *codepoints, int codepointCount);
RLAPI Font LoadFontFromMemory(const char *fileType, const unsigned char *fileData, int dataSize, int fontSize, int *codepoints, int codepointCount);
RLAPI bool IsFontValid(Font font);
RLAPI GlyphInfo *LoadFontData(const unsigned char *fileData, int dataSize, int fontSize, int *codepoints, int codepointCount, int type);
/* Hands the rectangles back through glyphRecs in a newly allocated array that the caller then
   owns, besides the returned image. */
RLAPI Image GenImageFontAtlas(const GlyphInfo *glyphs, Rectangle **glyphRecs, int glyphCount, int fontSize, int padding, int packMethod);
RLAPI void UnloadFontData(GlyphInfo *glyphs, int glyphCount);
RLAPI void UnloadFont(Font font);
RLAPI void DrawFPS(int posX, int posY);
RLAPI void DrawText(const char *text, int posX, int posY, int fontSize, Color color);
RLAPI void DrawTextEx(Font font, const char *text, Vector2 position, float fontSize, float spacing, Color tint);
RLAPI void DrawTextPro(Font font, const char *text, Vector2 position, Vector2 origin, float rotation, float fontSize, float spacing, Color tint);
RLAPI void DrawTextCodepoint(Font font, int codepoint, Vector2 position, float fontSize, Color tint);
RLAPI void SetTextLineSpacing(int spacing);
RLAPI int MeasureText(const char *text, int fontSize);
RLAPI Vector2 MeasureTextEx(Font font, const char *text, float fontSize, float spacing);
RLAPI int GetGlyphIndex(Font font, int codepoint);
RLAPI GlyphInfo GetGlyphInfo(Font font, int codepoint);
RLAPI Rectangle GetGlyphAtlasRec(Font font, int codepoint);
RLAPI int *LoadCodepoints(const char *text, int *count);
RLAPI void UnloadCodepoints(int *codepoints);
RLAPI int GetCodepointCount(const char *text);
/* codepointSize receives the number of bytes read, which is how far to advance for the next
   character: 2 for U+00E9 in UTF-8. */
RLAPI int GetCodepoint(const char *text, int *codepointSize);
RLAPI int GetCodepointNext(const char *text, int *codepointSize);
RLAPI const char *CodepointToUTF8(int codepoint, int *utf8Size);
/* The result sits in a buffer that later calls reuse, so it must not be freed and should be copied
   to be kept. */
RLAPI const char *TextFormat(const char *text, ...);
/* Counts bytes, so text beyond ASCII gives more than GetCodepointCount. */
RLAPI unsigned int TextLength(const char *text);

/* ---- Meshes ---- */
RLAPI void UploadMesh(Mesh *mesh, bool dynamic);
/* dataSize and offset are in bytes: to replace positions from vertex 10 on, the offset is 10 * 3 *
   4 = 120. */
RLAPI void UpdateMeshBuffer(Mesh mesh, int index, const void *data, int dataSize, int offset);
RLAPI void UnloadMesh(Mesh mesh);
RLAPI void DrawMesh(Mesh mesh, Material material, Matrix transform);
/* transforms holds one matrix for each instance. */
RLAPI void DrawMeshInstanced(Mesh mesh, Material material, const Matrix *transforms, int instances);
RLAPI Material LoadMaterialDefault(void);
RLAPI void UnloadMaterial(Material material);

/* ---- Audio device ---- */
RLAPI void InitAudioDevice(void);
/* Sounds and streams depend on the device, so unload them before closing it. */
RLAPI void CloseAudioDevice(void);
RLAPI bool IsAudioDeviceReady(void);
/* Stereo frames at 48 kHz the device has mixed since it was opened: where the
 * sound being heard has got to, for waits that follow the sound rather than
 * the clock. */
RLAPI unsigned long long ZelmoranAudioFramesMixed(void);
RLAPI void SetMasterVolume(float volume);
RLAPI float GetMasterVolume(void);

/* ---- Waves and sounds ---- */
RLAPI Wave LoadWave(const char *fileName);
RLAPI Wave LoadWaveFromMemory(const char *fileType, const unsigned char *fileData, int dataSize);
RLAPI bool IsWaveValid(Wave wave);
RLAPI Sound LoadSound(const char *fileName);
/* The samples are copied into the sound, so the wave can be unloaded afterwards. */
RLAPI Sound LoadSoundFromWave(Wave wave);
/* Shares the sample data of its source, so that one recording can overlap itself. Release it with
   UnloadSoundAlias, and before the source sound. */
RLAPI Sound LoadSoundAlias(Sound source);
RLAPI bool IsSoundValid(Sound sound);
RLAPI void UnloadWave(Wave wave);
RLAPI void UnloadSound(Sound sound);
RLAPI void UnloadSoundAlias(Sound alias);
RLAPI void PlaySound(Sound sound);
RLAPI void StopSound(Sound sound);
RLAPI void PauseSound(Sound sound);
RLAPI void ResumeSound(Sound sound);
RLAPI bool IsSoundPlaying(Sound sound);
RLAPI void SetSoundVolume(Sound sound, float volume);
RLAPI void SetSoundPitch(Sound sound, float pitch);
RLAPI void SetSoundPan(Sound sound, float pan);
/* Changes the wave in place; on a refused format or a failed allocation it stays unconverted, so
   check its fields if the result matters. */
RLAPI void WaveFormat(Wave *wave, int sampleRate, int sampleSize, int channels);
/* Gives frameCount * channels floats, or null for an invalid wave; the wave itself is unchanged
   and still has to be unloaded. */
RLAPI float *LoadWaveSamples(Wave wave);
RLAPI void UnloadWaveSamples(float *samples);

/* ---- Music streams ---- */
RLAPI Music LoadMusicStream(const char *fileName);
RLAPI bool IsMusicValid(Music music);
RLAPI void UnloadMusicStream(Music music);
RLAPI void PlayMusicStream(Music music);
RLAPI bool IsMusicStreamPlaying(Music music);
/* Refills the stream's buffers from the decoder, so it has to be called regularly while music
   plays, normally once a frame; otherwise the sound runs dry. */
RLAPI void UpdateMusicStream(Music music);
RLAPI void StopMusicStream(Music music);
RLAPI void PauseMusicStream(Music music);
RLAPI void ResumeMusicStream(Music music);
/* position is in seconds, the same unit that GetMusicTimePlayed and GetMusicTimeLength return. */
RLAPI void SeekMusicStream(Music music, float position);
RLAPI void SetMusicVolume(Music music, float volume);
RLAPI void SetMusicPitch(Music music, float pitch);
RLAPI void SetMusicPan(Music music, float pan);
RLAPI float GetMusicTimeLength(Music music);
RLAPI float GetMusicTimePlayed(Music music);

/* ---- Audio streams ---- */
RLAPI AudioStream LoadAudioStream(unsigned int sampleRate, unsigned int sampleSize, unsigned int channels);
RLAPI bool IsAudioStreamValid(AudioStream stream);
RLAPI void UnloadAudioStream(AudioStream stream);
/* frameCount is in frames, so data must hold that many times the channel count in samples of the
   stream's sample size. */
RLAPI void UpdateAudioStream(AudioStream stream, const void *data, int frameCount);
RLAPI bool IsAudioStreamProcessed(AudioStream stream);
RLAPI void PlayAudioStream(AudioStream stream);
RLAPI void PauseAudioStream(AudioStream stream);
RLAPI void ResumeAudioStream(AudioStream stream);
RLAPI bool IsAudioStreamPlaying(AudioStream stream);
RLAPI void StopAudioStream(AudioStream stream);
RLAPI void SetAudioStreamVolume(AudioStream stream, float volume);
RLAPI void SetAudioStreamPitch(AudioStream stream, float pitch);
RLAPI void SetAudioStreamPan(AudioStream stream, float pan);
/* Applies to streams loaded afterwards, so call it before LoadAudioStream. */
RLAPI void SetAudioStreamBufferSizeDefault(int size);
RLAPI void SetAudioStreamCallback(AudioStream stream, AudioCallback callback);

#if defined(__cplusplus)
}
#endif

#endif
