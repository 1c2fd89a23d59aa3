/* Low-level drawing layer over OpenGL 3.3 core: the render batch, matrix
 * stack, state toggles and GPU objects, with raylib 5.5's rlgl interface. */
#ifndef RLGL_H
#define RLGL_H

#include <stdbool.h>

#define RLGL_VERSION "5.0"

#ifndef RLAPI
#define RLAPI
#endif

/* Plain defines with no #ifndef guard, so the sizes are set here and not by a compiler flag. In
   rlgl an element is one quad of four vertices: 8192 elements make room for 32768 vertices in each
   buffer. */
#define RL_DEFAULT_BATCH_BUFFER_ELEMENTS 8192
#define RL_DEFAULT_BATCH_BUFFERS 1
#define RL_DEFAULT_BATCH_DRAWCALLS 256
#define RL_DEFAULT_BATCH_MAX_TEXTURE_UNITS 4
#define RL_MAX_MATRIX_STACK_SIZE 32
/* Length of a shader's location array. It must stay above the highest rlShaderLocationIndex value,
   which is RL_SHADER_LOC_MAP_BRDF at 25. */
#define RL_MAX_SHADER_LOCATIONS 32
/* Must stay above zero: a perspective projection divides by depth, and a near plane at 0 would
   collapse all depth values. */
#define RL_CULL_DISTANCE_NEAR 0.01
#define RL_CULL_DISTANCE_FAR 1000.0

/* These names and most of the values below are the GL enums themselves, so they can go to
   glTexParameteri without a lookup table. */
#define RL_TEXTURE_WRAP_S 0x2802
#define RL_TEXTURE_WRAP_T 0x2803
#define RL_TEXTURE_MAG_FILTER 0x2800
#define RL_TEXTURE_MIN_FILTER 0x2801
#define RL_TEXTURE_FILTER_NEAREST 0x2600
#define RL_TEXTURE_FILTER_LINEAR 0x2601
/* The four MIP filters are valid only for RL_TEXTURE_MIN_FILTER; GL rejects them for
   magnification. They also need a complete mipmap chain, as a texture without one counts as
   incomplete and does not sample its image. */
#define RL_TEXTURE_FILTER_MIP_NEAREST 0x2700
#define RL_TEXTURE_FILTER_NEAREST_MIP_LINEAR 0x2702
#define RL_TEXTURE_FILTER_LINEAR_MIP_NEAREST 0x2701
#define RL_TEXTURE_FILTER_MIP_LINEAR 0x2703
/* Unlike their neighbours, this value and 0x4000 below are not GL texture parameter names, so an
   implementation has to recognise and translate them before calling GL. */
#define RL_TEXTURE_FILTER_ANISOTROPIC 0x3000
#define RL_TEXTURE_MIPMAP_BIAS_RATIO 0x4000
#define RL_TEXTURE_WRAP_REPEAT 0x2901
#define RL_TEXTURE_WRAP_CLAMP 0x812F
#define RL_TEXTURE_WRAP_MIRROR_REPEAT 0x8370
#define RL_TEXTURE_WRAP_MIRROR_CLAMP 0x8742

/* The core profile has no matrix stack. These values keep the old GL numbers but only select which
   CPU-side matrix the calls after rlMatrixMode change. */
#define RL_MODELVIEW 0x1700
#define RL_PROJECTION 0x1701
#define RL_TEXTURE 0x1702

#define RL_LINES 0x0001
#define RL_TRIANGLES 0x0004
/* Core OpenGL 3.3 cannot draw quads, so this is a batch mode and not a value for glDrawArrays. The
   batch draws each quad through its index array as two triangles, six indices for four vertices. */
#define RL_QUADS 0x0007

#define RL_UNSIGNED_BYTE 0x1401
#define RL_FLOAT 0x1406

#define RL_STREAM_DRAW 0x88E0
#define RL_STREAM_READ 0x88E1
#define RL_STREAM_COPY 0x88E2
#define RL_STATIC_DRAW 0x88E4
#define RL_STATIC_READ 0x88E5
#define RL_STATIC_COPY 0x88E6
#define RL_DYNAMIC_DRAW 0x88E8
#define RL_DYNAMIC_READ 0x88E9
#define RL_DYNAMIC_COPY 0x88EA

#define RL_FRAGMENT_SHADER 0x8B30
#define RL_VERTEX_SHADER 0x8B31
/* Compute shaders need OpenGL 4.3, above the 3.3 core this layer targets, and rlLoadShaderProgram
   links only a vertex and a fragment stage. */
#define RL_COMPUTE_SHADER 0x91B9

#define RL_ZERO 0
#define RL_ONE 1
#define RL_SRC_COLOR 0x0300
#define RL_ONE_MINUS_SRC_COLOR 0x0301
#define RL_SRC_ALPHA 0x0302
#define RL_ONE_MINUS_SRC_ALPHA 0x0303
#define RL_DST_ALPHA 0x0304
#define RL_ONE_MINUS_DST_ALPHA 0x0305
#define RL_DST_COLOR 0x0306
#define RL_ONE_MINUS_DST_COLOR 0x0307
#define RL_SRC_ALPHA_SATURATE 0x0308
#define RL_CONSTANT_COLOR 0x8001
#define RL_ONE_MINUS_CONSTANT_COLOR 0x8002
#define RL_CONSTANT_ALPHA 0x8003
#define RL_ONE_MINUS_CONSTANT_ALPHA 0x8004

#define RL_FUNC_ADD 0x8006
/* With RL_MIN and RL_MAX GL ignores the blend factors and compares the raw source and destination
   values. */
#define RL_MIN 0x8007
#define RL_MAX 0x8008
#define RL_FUNC_SUBTRACT 0x800A
#define RL_FUNC_REVERSE_SUBTRACT 0x800B
#define RL_BLEND_EQUATION 0x8009
#define RL_BLEND_EQUATION_RGB 0x8009
#define RL_BLEND_EQUATION_ALPHA 0x883D
/* This name and the three after it are glGet queries for the factors in force, not values to pass
   as a factor or equation. */
#define RL_BLEND_DST_RGB 0x80C8
#define RL_BLEND_SRC_RGB 0x80C9
#define RL_BLEND_DST_ALPHA 0x80CA
#define RL_BLEND_SRC_ALPHA 0x80CB
#define RL_BLEND_COLOR 0x8005

#define RL_READ_FRAMEBUFFER 0x8CA8
#define RL_DRAW_FRAMEBUFFER 0x8CA9

/* Fixed attribute slots shared by meshes and shaders. A vertex array set up once with these
   numbers works with any program whose attributes are bound to the same slots before linking;
   changing one means changing both sides. */
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION 0
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD 1
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL 2
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR 3
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_TANGENT 4
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD2 5
/* Indices live in an element buffer and not in a shader attribute, which is why the name list
   below has no entry for slot 6. */
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_INDICES 6
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_BONEIDS 7
#define RL_DEFAULT_SHADER_ATTRIB_LOCATION_BONEWEIGHTS 8

/* A custom shader has to spell its inputs this way to be found by name. GL reports -1 for a name
   that is absent or optimised out, and ignores a uniform written to location -1. */
#define RL_DEFAULT_SHADER_ATTRIB_NAME_POSITION "vertexPosition"
#define RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD "vertexTexCoord"
#define RL_DEFAULT_SHADER_ATTRIB_NAME_NORMAL "vertexNormal"
#define RL_DEFAULT_SHADER_ATTRIB_NAME_COLOR "vertexColor"
#define RL_DEFAULT_SHADER_ATTRIB_NAME_TANGENT "vertexTangent"
#define RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD2 "vertexTexCoord2"
#define RL_DEFAULT_SHADER_ATTRIB_NAME_BONEIDS "vertexBoneIds"
#define RL_DEFAULT_SHADER_ATTRIB_NAME_BONEWEIGHTS "vertexBoneWeights"
#define RL_DEFAULT_SHADER_UNIFORM_NAME_MVP "mvp"
#define RL_DEFAULT_SHADER_UNIFORM_NAME_VIEW "matView"
#define RL_DEFAULT_SHADER_UNIFORM_NAME_PROJECTION "matProjection"
#define RL_DEFAULT_SHADER_UNIFORM_NAME_MODEL "matModel"
#define RL_DEFAULT_SHADER_UNIFORM_NAME_NORMAL "matNormal"
#define RL_DEFAULT_SHADER_UNIFORM_NAME_COLOR "colDiffuse"
#define RL_DEFAULT_SHADER_UNIFORM_NAME_BONE_MATRICES "boneMatrices"
#define RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE0 "texture0"
#define RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE1 "texture1"
#define RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE2 "texture2"

#ifndef RL_MATRIX_TYPE
/* The numbers in the names count down columns, but the fields are declared row by row, so memory
   order is m0, m4, m8, m12, m1 and so on. Translation (m12, m13, m14) therefore sits at float
   offsets 3, 7 and 11. Handing the struct's address to GL as column-major data would transpose it.
   RL_MATRIX_TYPE lets another header supply the same type first. */
typedef struct Matrix {
    float m0, m4, m8, m12;
    float m1, m5, m9, m13;
    float m2, m6, m10, m14;
    float m3, m7, m11, m15;
} Matrix;
#define RL_MATRIX_TYPE
#endif

/* One vertex buffer of the render batch: CPU arrays and the GL objects fed from them. */
typedef struct rlVertexBuffer {
    int elementCount;
    /* Raw pointers: copying this struct shares the arrays and GL ids, so just one copy may be
       released. */
    float *vertices;
    float *texcoords;
    float *normals;
    /* Four bytes per vertex (RGBA), unlike the float arrays, so the attribute has to be set up as
       normalized RL_UNSIGNED_BYTE for the shader to see 0 to 1. */
    unsigned char *colors;
    unsigned int *indices;
    unsigned int vaoId;
    /* One buffer object for each of the five arrays above. */
    unsigned int vboId[5];
} rlVertexBuffer;

/* A run of batch vertices sharing one mode and texture. */
typedef struct rlDrawCall {
    int mode;
    int vertexCount;
    /* Unused vertices added after this run so that the next one starts on a multiple of four,
       which the quad index pattern relies on. A run of six triangle vertices takes 2 more, and the
       next run starts at 8. */
    int vertexAlignment;
    unsigned int textureId;
} rlDrawCall;

/* Loaded and unloaded by value but drawn and activated by pointer. A copy shares the buffers and
   draw list while its counters drift apart, so keep one instance, leave it in place while it is
   active, and unload it once. */
typedef struct rlRenderBatch {
    int bufferCount;
    /* Index into vertexBuffer, from 0 to bufferCount - 1. Moving to the next buffer after a flush
       avoids writing to one the GPU may still be reading; with the default single buffer it stays
       0. */
    int currentBuffer;
    rlVertexBuffer *vertexBuffer;
    rlDrawCall *draws;
    /* Number of runs in use; the one being filled is draws[drawCounter - 1]. */
    int drawCounter;
    /* The z given to 2D vertices, which have none of their own. It rises a little between runs so
       that later shapes pass the depth test over earlier ones. */
    float currentDepth;
} rlRenderBatch;

/* Sequence numbers, not version numbers: OpenGL 3.3 is 3 and ES 2.0 is 5. A test such as ">=
   RL_OPENGL_33" is therefore also true for both ES values. */
typedef enum {
    RL_OPENGL_11 = 1,
    RL_OPENGL_21,
    RL_OPENGL_33,
    RL_OPENGL_43,
    RL_OPENGL_ES_20,
    RL_OPENGL_ES_30
} rlGlVersion;

typedef enum {
    RL_LOG_ALL = 0,
    RL_LOG_TRACE,
    RL_LOG_DEBUG,
    RL_LOG_INFO,
    RL_LOG_WARNING,
    RL_LOG_ERROR,
    RL_LOG_FATAL,
    RL_LOG_NONE
} rlTraceLogLevel;

/* Starts at 1, so a zeroed format field is never a valid format. Uncompressed formats run from 1
   to 13 and compressed ones from 14 to 24, so the order itself separates the two groups; keep it
   when adding a value. */
typedef enum {
    RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE = 1,
    RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA,
    RL_PIXELFORMAT_UNCOMPRESSED_R5G6B5,
    /* Three bytes per pixel, so rows need not end on a four-byte boundary: 5 pixels take 15 bytes,
       where GL's default row alignment would step 16. Tightly packed data needs an alignment of 1. */
    RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8,
    RL_PIXELFORMAT_UNCOMPRESSED_R5G5B5A1,
    RL_PIXELFORMAT_UNCOMPRESSED_R4G4B4A4,
    RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8,
    RL_PIXELFORMAT_UNCOMPRESSED_R32,
    RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32,
    RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32,
    RL_PIXELFORMAT_UNCOMPRESSED_R16,
    RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16,
    RL_PIXELFORMAT_UNCOMPRESSED_R16G16B16A16,
    /* Block formats are sized in whole 4x4 blocks, not pixels. DXT1 uses 8 bytes a block and DXT3
       and DXT5 use 16, so a 2x2 mip level still takes a full block. */
    RL_PIXELFORMAT_COMPRESSED_DXT1_RGB,
    RL_PIXELFORMAT_COMPRESSED_DXT1_RGBA,
    RL_PIXELFORMAT_COMPRESSED_DXT3_RGBA,
    RL_PIXELFORMAT_COMPRESSED_DXT5_RGBA,
    RL_PIXELFORMAT_COMPRESSED_ETC1_RGB,
    RL_PIXELFORMAT_COMPRESSED_ETC2_RGB,
    RL_PIXELFORMAT_COMPRESSED_ETC2_EAC_RGBA,
    RL_PIXELFORMAT_COMPRESSED_PVRT_RGB,
    RL_PIXELFORMAT_COMPRESSED_PVRT_RGBA,
    RL_PIXELFORMAT_COMPRESSED_ASTC_4x4_RGBA,
    RL_PIXELFORMAT_COMPRESSED_ASTC_8x8_RGBA
} rlPixelFormat;

/* Small preset numbers, easily confused with the RL_TEXTURE_FILTER_ defines above.
   rlTextureParameters works with the defines: RL_TEXTURE_FILTER_BILINEAR is 1, while the GL value
   for linear is 0x2601. */
typedef enum {
    RL_TEXTURE_FILTER_POINT = 0,
    RL_TEXTURE_FILTER_BILINEAR,
    RL_TEXTURE_FILTER_TRILINEAR,
    RL_TEXTURE_FILTER_ANISOTROPIC_4X,
    RL_TEXTURE_FILTER_ANISOTROPIC_8X,
    RL_TEXTURE_FILTER_ANISOTROPIC_16X
} rlTextureFilter;

typedef enum {
    RL_BLEND_ALPHA = 0,
    RL_BLEND_ADDITIVE,
    RL_BLEND_MULTIPLIED,
    RL_BLEND_ADD_COLORS,
    RL_BLEND_SUBTRACT_COLORS,
    RL_BLEND_ALPHA_PREMULTIPLY,
    /* The two custom modes carry no factors of their own; they use those last given to
       rlSetBlendFactors or rlSetBlendFactorsSeparate. */
    RL_BLEND_CUSTOM,
    RL_BLEND_CUSTOM_SEPARATE
} rlBlendMode;

/* Positions in a shader's location array, not GL locations: the GL location of the combined matrix
   is locs[RL_SHADER_LOC_MATRIX_MVP], that is locs[6]. Inserting a value in the middle shifts the
   meaning of every later entry. */
typedef enum {
    RL_SHADER_LOC_VERTEX_POSITION = 0,
    RL_SHADER_LOC_VERTEX_TEXCOORD01,
    RL_SHADER_LOC_VERTEX_TEXCOORD02,
    RL_SHADER_LOC_VERTEX_NORMAL,
    RL_SHADER_LOC_VERTEX_TANGENT,
    RL_SHADER_LOC_VERTEX_COLOR,
    RL_SHADER_LOC_MATRIX_MVP,
    RL_SHADER_LOC_MATRIX_VIEW,
    RL_SHADER_LOC_MATRIX_PROJECTION,
    RL_SHADER_LOC_MATRIX_MODEL,
    RL_SHADER_LOC_MATRIX_NORMAL,
    RL_SHADER_LOC_VECTOR_VIEW,
    RL_SHADER_LOC_COLOR_DIFFUSE,
    RL_SHADER_LOC_COLOR_SPECULAR,
    RL_SHADER_LOC_COLOR_AMBIENT,
    /* The map entries are consecutive, so code can reach map i as RL_SHADER_LOC_MAP_ALBEDO + i;
       map 10 gives 25, the BRDF entry. */
    RL_SHADER_LOC_MAP_ALBEDO,
    RL_SHADER_LOC_MAP_METALNESS,
    RL_SHADER_LOC_MAP_NORMAL,
    RL_SHADER_LOC_MAP_ROUGHNESS,
    RL_SHADER_LOC_MAP_OCCLUSION,
    RL_SHADER_LOC_MAP_EMISSION,
    RL_SHADER_LOC_MAP_HEIGHT,
    RL_SHADER_LOC_MAP_CUBEMAP,
    RL_SHADER_LOC_MAP_IRRADIANCE,
    RL_SHADER_LOC_MAP_PREFILTER,
    RL_SHADER_LOC_MAP_BRDF
} rlShaderLocationIndex;
#define RL_SHADER_LOC_MAP_DIFFUSE RL_SHADER_LOC_MAP_ALBEDO
#define RL_SHADER_LOC_MAP_SPECULAR RL_SHADER_LOC_MAP_METALNESS

/* Selects both the component type and how many components each element has. The count passed to
   rlSetUniform counts elements: RL_SHADER_UNIFORM_VEC3 with a count of 2 reads six floats. */
typedef enum {
    RL_SHADER_UNIFORM_FLOAT = 0,
    RL_SHADER_UNIFORM_VEC2,
    RL_SHADER_UNIFORM_VEC3,
    RL_SHADER_UNIFORM_VEC4,
    RL_SHADER_UNIFORM_INT,
    RL_SHADER_UNIFORM_IVEC2,
    RL_SHADER_UNIFORM_IVEC3,
    RL_SHADER_UNIFORM_IVEC4,
    RL_SHADER_UNIFORM_UINT,
    RL_SHADER_UNIFORM_UIVEC2,
    RL_SHADER_UNIFORM_UIVEC3,
    RL_SHADER_UNIFORM_UIVEC4,
    RL_SHADER_UNIFORM_SAMPLER2D
} rlShaderUniformDataType;

typedef enum {
    RL_SHADER_ATTRIB_FLOAT = 0,
    RL_SHADER_ATTRIB_VEC2,
    RL_SHADER_ATTRIB_VEC3,
    RL_SHADER_ATTRIB_VEC4
} rlShaderAttributeDataType;

typedef enum {
    RL_ATTACHMENT_COLOR_CHANNEL0 = 0,
    RL_ATTACHMENT_COLOR_CHANNEL1 = 1,
    RL_ATTACHMENT_COLOR_CHANNEL2 = 2,
    RL_ATTACHMENT_COLOR_CHANNEL3 = 3,
    RL_ATTACHMENT_COLOR_CHANNEL4 = 4,
    RL_ATTACHMENT_COLOR_CHANNEL5 = 5,
    RL_ATTACHMENT_COLOR_CHANNEL6 = 6,
    RL_ATTACHMENT_COLOR_CHANNEL7 = 7,
    /* Kept well away from the colour channels, which are added to GL's first colour attachment:
       channel 2 becomes GL_COLOR_ATTACHMENT2. */
    RL_ATTACHMENT_DEPTH = 100,
    RL_ATTACHMENT_STENCIL = 200
} rlFramebufferAttachType;

typedef enum {
    /* The six faces follow GL's own order, so a face value added to GL_TEXTURE_CUBE_MAP_POSITIVE_X
       gives the target to attach. */
    RL_ATTACHMENT_CUBEMAP_POSITIVE_X = 0,
    RL_ATTACHMENT_CUBEMAP_NEGATIVE_X = 1,
    RL_ATTACHMENT_CUBEMAP_POSITIVE_Y = 2,
    RL_ATTACHMENT_CUBEMAP_NEGATIVE_Y = 3,
    RL_ATTACHMENT_CUBEMAP_POSITIVE_Z = 4,
    RL_ATTACHMENT_CUBEMAP_NEGATIVE_Z = 5,
    RL_ATTACHMENT_TEXTURE2D = 100,
    /* For ids made by rlLoadTextureDepth with useRenderBuffer set; a renderbuffer is a different
       kind of GL object and cannot be attached or sampled as a texture. */
    RL_ATTACHMENT_RENDERBUFFER = 200
} rlFramebufferAttachTextureType;

typedef enum {
    /* Names the face that is discarded, not the one kept, and is not a GL enum. */
    RL_CULL_FACE_FRONT = 0,
    RL_CULL_FACE_BACK
} rlCullMode;


/* Native drawing back end: one operation per slot. Slots 0 to 82 take the
 * arguments of the rlgl entry point of the same name and return its result;
 * the rest serve the window, the batch flush, blending, vsync, presenting and
 * GPU timers, which have no entry point of their own. Every slot must be set. */
typedef struct rlNativeBackend {
    void (*rlViewport)(int x, int y, int width, int height);
    void (*rlActiveTextureSlot)(int slot);
    void (*rlEnableTexture)(unsigned int id);
    void (*rlDisableTexture)(void);
    void (*rlEnableTextureCubemap)(unsigned int id);
    void (*rlDisableTextureCubemap)(void);
    void (*rlTextureParameters)(unsigned int id, int param, int value);
    void (*rlCubemapParameters)(unsigned int id, int param, int value);
    void (*rlEnableShader)(unsigned int id);
    void (*rlDisableShader)(void);
    void (*rlEnableFramebuffer)(unsigned int id);
    unsigned int (*rlGetActiveFramebuffer)(void);
    void (*rlDisableFramebuffer)(void);
    void (*rlBlitFramebuffer)(int srcX, int srcY, int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight, int bufferMask);
    void (*rlBindFramebuffer)(unsigned int target, unsigned int framebuffer);
    void (*rlActiveDrawBuffers)(int count);
    void (*rlEnableColorBlend)(void);
    void (*rlDisableColorBlend)(void);
    void (*rlEnableDepthTest)(void);
    void (*rlDisableDepthTest)(void);
    void (*rlEnableDepthMask)(void);
    void (*rlDisableDepthMask)(void);
    void (*rlEnableBackfaceCulling)(void);
    void (*rlDisableBackfaceCulling)(void);
    void (*rlColorMask)(bool r, bool g, bool b, bool a);
    void (*rlSetCullFace)(int mode);
    void (*rlEnableScissorTest)(void);
    void (*rlDisableScissorTest)(void);
    /* The rectangle follows GL, with its origin at the bottom left. An API that counts from the
       top has to flip it: in a 600-pixel-high target, y 0 with height 100 becomes y 500. */
    void (*rlScissor)(int x, int y, int width, int height);
    void (*rlEnableWireMode)(void);
    void (*rlEnablePointMode)(void);
    void (*rlDisableWireMode)(void);
    void (*rlSetLineWidth)(float width);
    float (*rlGetLineWidth)(void);
    void (*rlEnableSmoothLines)(void);
    void (*rlDisableSmoothLines)(void);
    void (*rlClearColor)(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    void (*rlClearScreenBuffers)(void);
    void (*rlCheckErrors)(void);
    unsigned int (*rlLoadTexture)(const void *data, int width, int height, int format, int mipmapCount);
    unsigned int (*rlLoadTextureDepth)(int width, int height, bool useRenderBuffer);
    unsigned int (*rlLoadTextureCubemap)(const void *data, int size, int format, int mipmapCount);
    void (*rlUpdateTexture)(unsigned int id, int offsetX, int offsetY, int width, int height, int format, const void *data);
    void (*rlUnloadTexture)(unsigned int id);
    void (*rlGenTextureMipmaps)(unsigned int id, int width, int height, int format, int *mipmaps);
    void *(*rlReadTexturePixels)(unsigned int id, int width, int height, int format);
    unsigned char *(*rlReadScreenPixels)(int width, int height);
    unsigned int (*rlLoadFramebuffer)(void);
    void (*rlFramebufferAttach)(unsigned int fboId, unsigned int texId, int attachType, int texType, int mipLevel);
    bool (*rlFramebufferComplete)(unsigned int id);
    void (*rlUnloadFramebuffer)(unsigned int id);
    unsigned int (*rlLoadVertexBuffer)(const void *buffer, int size, bool dynamic);
    unsigned int (*rlLoadVertexBufferElement)(const void *buffer, int size, bool dynamic);
    void (*rlEnableVertexBuffer)(unsigned int id);
    void (*rlDisableVertexBuffer)(void);
    void (*rlEnableVertexBufferElement)(unsigned int id);
    void (*rlDisableVertexBufferElement)(void);
    void (*rlUpdateVertexBuffer)(unsigned int bufferId, const void *data, int dataSize, int offset);
    void (*rlUpdateVertexBufferElements)(unsigned int id, const void *data, int dataSize, int offset);
    bool (*rlEnableVertexArray)(unsigned int vaoId);
    void (*rlDisableVertexArray)(void);
    void (*rlEnableVertexAttribute)(unsigned int index);
    void (*rlDisableVertexAttribute)(unsigned int index);
    void (*rlDrawVertexArray)(int offset, int count);
    void (*rlDrawVertexArrayElements)(int offset, int count, const void *buffer);
    void (*rlDrawVertexArrayInstanced)(int offset, int count, int instances);
    void (*rlDrawVertexArrayElementsInstanced)(int offset, int count, const void *buffer, int instances);
    unsigned int (*rlLoadVertexArray)(void);
    void (*rlSetVertexAttribute)(unsigned int index, int compSize, int type, bool normalized, int stride, int offset);
    void (*rlSetVertexAttributeDivisor)(unsigned int index, int divisor);
    void (*rlUnloadVertexArray)(unsigned int vaoId);
    void (*rlUnloadVertexBuffer)(unsigned int vboId);
    unsigned int (*rlCompileShader)(const char *shaderCode, int type);
    unsigned int (*rlLoadShaderProgram)(unsigned int vShaderId, unsigned int fShaderId);
    void (*rlUnloadShaderProgram)(unsigned int id);
    int (*rlGetLocationUniform)(unsigned int shaderId, const char *uniformName);
    int (*rlGetLocationAttrib)(unsigned int shaderId, const char *attribName);
    void (*rlSetUniform)(int locIndex, const void *value, int uniformType, int count);
    void (*rlSetVertexAttributeDefault)(int locIndex, const void *value, int attribType, int count);
    void (*rlSetUniformMatrix)(int locIndex, Matrix mat);
    void (*rlSetUniformMatrices)(int locIndex, const Matrix *mat, int count);
    void (*rlLoadDrawQuad)(void);
    void (*rlLoadDrawCube)(void);

    bool (*Init)(int width, int height);
    void (*Close)(void);
    /* Gets everything a flush depends on as arguments, the combined matrix along with its parts.
       The batch is const, so resetting its counters is left to the caller. activeTextureIds holds
       the extra samplers; each run's own texture comes from batch->draws. */
    void (*DrawBatch)(const rlRenderBatch *batch, int vertexCount, unsigned int shaderId, const int *shaderLocs,
                      const unsigned int *activeTextureIds, int activeTextureCount, Matrix mvp, Matrix projection,
                      Matrix modelview, Matrix transform);
    /* Colour and alpha are always given separately, so a mode with a single factor pair repeats it
       for both. */
    void (*BlendFunc)(int srcRGB, int dstRGB, int srcAlpha, int dstAlpha, int equationRGB, int equationAlpha);
    void (*DeleteShader)(unsigned int shaderId);
    void (*SwapInterval)(int interval);
    void (*Present)(void);
    bool (*TimersSupported)(void);
    /* The caller picks the id and EndTimer takes none, so one timer is open at a time. GPU results
       arrive later, and PollTimer hands the id back with the time so that the two can be matched. */
    bool (*BeginTimer)(unsigned long long timerId);
    void (*EndTimer)(void);
    bool (*PollTimer)(unsigned long long *id, unsigned long long *nanoseconds);
} rlNativeBackend;

#if defined(__cplusplus)
extern "C" {
#endif

/* Matrix stack */
RLAPI void rlMatrixMode(int mode);
/* Pushes and pops must balance, with at most RL_MAX_MATRIX_STACK_SIZE levels. In model-view mode a
   push also makes later transforms apply to vertices on the CPU, which lets shapes with different
   transforms share one batch. */
RLAPI void rlPushMatrix(void);
RLAPI void rlPopMatrix(void);
RLAPI void rlLoadIdentity(void);
/* The transform calls compose so that the last one made acts on the vertex first. Translating by
   10 and then scaling by 2 takes x = 1 to 12; the opposite call order gives 22. */
RLAPI void rlTranslatef(float x, float y, float z);
/* The angle is in degrees: 90 about (0, 0, 1) turns (1, 0, 0) into (0, 1, 0). */
RLAPI void rlRotatef(float angle, float x, float y, float z);
RLAPI void rlScalef(float x, float y, float z);
RLAPI void rlMultMatrixf(const float *matf);
RLAPI void rlFrustum(double left, double right, double bottom, double top, double znear, double zfar);
/* Multiplies the current matrix instead of replacing it, as rlFrustum does, so call rlLoadIdentity
   first. Passing the height as bottom and 0 as top makes y grow downwards. */
RLAPI void rlOrtho(double left, double right, double bottom, double top, double znear, double zfar);
RLAPI void rlViewport(int x, int y, int width, int height);
RLAPI void rlSetClipPlanes(double nearPlane, double farPlane);
RLAPI double rlGetCullDistanceNear(void);
RLAPI double rlGetCullDistanceFar(void);

/* Immediate mode, collected into the render batch */
RLAPI void rlBegin(int mode);
/* Ends the run without drawing it; the vertices reach the GPU when the batch is flushed. */
RLAPI void rlEnd(void);
RLAPI void rlVertex2i(int x, int y);
RLAPI void rlVertex2f(float x, float y);
RLAPI void rlVertex3f(float x, float y, float z);
/* Texture coordinate, normal and colour are current values copied into each vertex as it is added,
   so set them before the vertex call. They stay in force until changed. */
RLAPI void rlTexCoord2f(float x, float y);
RLAPI void rlNormal3f(float x, float y, float z);
RLAPI void rlColor4ub(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
RLAPI void rlColor3f(float x, float y, float z);
RLAPI void rlColor4f(float x, float y, float z, float w);

/* State */
RLAPI bool rlEnableVertexArray(unsigned int vaoId);
RLAPI void rlDisableVertexArray(void);
RLAPI void rlEnableVertexBuffer(unsigned int id);
RLAPI void rlDisableVertexBuffer(void);
RLAPI void rlEnableVertexBufferElement(unsigned int id);
RLAPI void rlDisableVertexBufferElement(void);
RLAPI void rlEnableVertexAttribute(unsigned int index);
RLAPI void rlDisableVertexAttribute(unsigned int index);
RLAPI void rlActiveTextureSlot(int slot);
RLAPI void rlEnableTexture(unsigned int id);
RLAPI void rlDisableTexture(void);
RLAPI void rlEnableTextureCubemap(unsigned int id);
RLAPI void rlDisableTextureCubemap(void);
RLAPI void rlTextureParameters(unsigned int id, int param, int value);
RLAPI void rlCubemapParameters(unsigned int id, int param, int value);
RLAPI void rlEnableShader(unsigned int id);
RLAPI void rlDisableShader(void);
RLAPI void rlEnableFramebuffer(unsigned int id);
RLAPI void rlDisableFramebuffer(void);
RLAPI unsigned int rlGetActiveFramebuffer(void);
RLAPI void rlActiveDrawBuffers(int count);
RLAPI void rlBlitFramebuffer(int srcX, int srcY, int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight, int bufferMask);
RLAPI void rlBindFramebuffer(unsigned int target, unsigned int framebuffer);
RLAPI void rlEnableColorBlend(void);
RLAPI void rlDisableColorBlend(void);
/* State toggles act at once while batched vertices wait, so whatever is pending is drawn under the
   state in force at the flush. Call rlDrawRenderBatchActive before changing state that earlier
   shapes depend on. */
RLAPI void rlEnableDepthTest(void);
RLAPI void rlDisableDepthTest(void);
RLAPI void rlEnableDepthMask(void);
RLAPI void rlDisableDepthMask(void);
RLAPI void rlEnableBackfaceCulling(void);
RLAPI void rlDisableBackfaceCulling(void);
RLAPI void rlColorMask(bool r, bool g, bool b, bool a);
RLAPI void rlSetCullFace(int mode);
RLAPI void rlEnableScissorTest(void);
RLAPI void rlDisableScissorTest(void);
RLAPI void rlScissor(int x, int y, int width, int height);
RLAPI void rlEnableWireMode(void);
RLAPI void rlEnablePointMode(void);
RLAPI void rlDisableWireMode(void);
RLAPI void rlSetLineWidth(float width);
RLAPI float rlGetLineWidth(void);
RLAPI void rlEnableSmoothLines(void);
RLAPI void rlDisableSmoothLines(void);
RLAPI void rlEnableStereoRender(void);
RLAPI void rlDisableStereoRender(void);
RLAPI bool rlIsStereoRenderEnabled(void);
RLAPI void rlClearColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
/* GL clears obey the scissor test and write masks: with depth writes disabled, the depth buffer
   keeps its old contents. */
RLAPI void rlClearScreenBuffers(void);
RLAPI void rlCheckErrors(void);
RLAPI void rlSetBlendMode(int mode);
/* Only stores the factors. Call it before rlSetBlendMode(RL_BLEND_CUSTOM), which applies them. */
RLAPI void rlSetBlendFactors(int glSrcFactor, int glDstFactor, int glEquation);
RLAPI void rlSetBlendFactorsSeparate(int glSrcRGB, int glDstRGB, int glSrcAlpha, int glDstAlpha, int glEqRGB, int glEqAlpha);

/* Set-up */
RLAPI void rlglInit(int width, int height);
RLAPI void rlglClose(void);
RLAPI void rlLoadExtensions(void *loader);
RLAPI int rlGetVersion(void);
RLAPI void rlSetFramebufferWidth(int width);
RLAPI int rlGetFramebufferWidth(void);
RLAPI void rlSetFramebufferHeight(int height);
RLAPI int rlGetFramebufferHeight(void);
RLAPI unsigned int rlGetTextureIdDefault(void);
RLAPI unsigned int rlGetShaderIdDefault(void);
RLAPI int *rlGetShaderLocsDefault(void);

/* Render batch */
RLAPI rlRenderBatch rlLoadRenderBatch(int numBuffers, int bufferElements);
RLAPI void rlUnloadRenderBatch(rlRenderBatch batch);
RLAPI void rlDrawRenderBatch(rlRenderBatch *batch);
/* Flushes the batch in use before switching. Null goes back to the built-in default batch. */
RLAPI void rlSetRenderBatchActive(rlRenderBatch *batch);
RLAPI void rlDrawRenderBatchActive(void);
/* Call it before adding a shape, with its vertex count. If the vertices would not fit it flushes
   and returns true: with 32766 of 32768 used, a request for 6 flushes first. This keeps a
   primitive from being split across two flushes. */
RLAPI bool rlCheckRenderBatchLimit(int vCount);
/* Picks the texture for the batch, unlike rlEnableTexture, which binds at once. Changing to
   another texture starts a new run, so grouping shapes by texture saves draw calls. */
RLAPI void rlSetTexture(unsigned int id);

/* Vertex arrays and buffers */
RLAPI unsigned int rlLoadVertexArray(void);
RLAPI unsigned int rlLoadVertexBuffer(const void *buffer, int size, bool dynamic);
/* The element buffer binding belongs to the bound vertex array, so enable the vertex array first
   or the indices attach to another one. */
RLAPI unsigned int rlLoadVertexBufferElement(const void *buffer, int size, bool dynamic);
RLAPI void rlUpdateVertexBuffer(unsigned int bufferId, const void *data, int dataSize, int offset);
RLAPI void rlUpdateVertexBufferElements(unsigned int id, const void *data, int dataSize, int offset);
RLAPI void rlUnloadVertexArray(unsigned int vaoId);
RLAPI void rlUnloadVertexBuffer(unsigned int vboId);
/* Describes data in the vertex buffer bound at the time of the call. Stride and offset are in
   bytes, and a stride of 0 means tightly packed. */
RLAPI void rlSetVertexAttribute(unsigned int index, int compSize, int type, bool normalized, int stride, int offset);
RLAPI void rlSetVertexAttributeDivisor(unsigned int index, int divisor);
RLAPI void rlSetVertexAttributeDefault(int locIndex, const void *value, int attribType, int count);
RLAPI void rlDrawVertexArray(int offset, int count);
RLAPI void rlDrawVertexArrayElements(int offset, int count, const void *buffer);
RLAPI void rlDrawVertexArrayInstanced(int offset, int count, int instances);
RLAPI void rlDrawVertexArrayElementsInstanced(int offset, int count, const void *buffer, int instances);

/* Textures */
RLAPI unsigned int rlLoadTexture(const void *data, int width, int height, int format, int mipmapCount);
RLAPI unsigned int rlLoadTextureDepth(int width, int height, bool useRenderBuffer);
RLAPI unsigned int rlLoadTextureCubemap(const void *data, int size, int format, int mipmapCount);
RLAPI void rlUpdateTexture(unsigned int id, int offsetX, int offsetY, int width, int height, int format, const void *data);
RLAPI void rlGetGlTextureFormats(int format, unsigned int *glInternalFormat, unsigned int *glFormat, unsigned int *glType);
RLAPI const char *rlGetPixelFormatName(unsigned int format);
RLAPI void rlUnloadTexture(unsigned int id);
RLAPI void rlGenTextureMipmaps(unsigned int id, int width, int height, int format, int *mipmaps);
RLAPI void *rlReadTexturePixels(unsigned int id, int width, int height, int format);
/* Texture arrays, on the OpenGL path only: under a native back end they
   answer 0 and do nothing. rlLoadTextureArray copies `count` 2D textures of
   one size, format and sampling, every level byte for byte, into the layers
   of one array sampled as they are; 0 when any differs. Unloaded with
   rlUnloadTexture. */
RLAPI unsigned int rlLoadTextureArray(const unsigned int *textures, int count, int width, int height, int format, int mipmapCount);
RLAPI void rlEnableTextureArray(unsigned int id);
RLAPI void rlDisableTextureArray(void);
/* The caller owns the returned RGBA pixels and must free them. Rows are flipped to run top to
   bottom, since GL reads from the bottom up. */
RLAPI unsigned char *rlReadScreenPixels(int width, int height);

/* Framebuffers */
RLAPI unsigned int rlLoadFramebuffer(void);
RLAPI void rlFramebufferAttach(unsigned int fboId, unsigned int texId, int attachType, int texType, int mipLevel);
RLAPI bool rlFramebufferComplete(unsigned int id);
/* Also deletes the attached depth texture or renderbuffer, so do not unload that one again; colour
   textures stay with the caller. */
RLAPI void rlUnloadFramebuffer(unsigned int id);

/* Shaders */
RLAPI unsigned int rlLoadShaderCode(const char *vsCode, const char *fsCode);
RLAPI unsigned int rlCompileShader(const char *shaderCode, int type);
RLAPI unsigned int rlLoadShaderProgram(unsigned int vShaderId, unsigned int fShaderId);
RLAPI void rlUnloadShaderProgram(unsigned int id);
RLAPI int rlGetLocationUniform(unsigned int shaderId, const char *uniformName);
RLAPI int rlGetLocationAttrib(unsigned int shaderId, const char *attribName);
RLAPI void rlSetUniform(int locIndex, const void *value, int uniformType, int count);
RLAPI void rlSetUniformMatrix(int locIndex, Matrix mat);
RLAPI void rlSetUniformMatrices(int locIndex, const Matrix *mat, int count);
/* Takes a texture id, not a unit number. The assignment lasts until the batch is flushed, so set
   it again for later draws. */
RLAPI void rlSetUniformSampler(int locIndex, unsigned int textureId);
/* Flushes first, so that earlier shapes keep their shader. The locs pointer is kept, not copied,
   so the array must outlive its use. */
RLAPI void rlSetShader(unsigned int id, int *locs);

/* Matrices */
RLAPI Matrix rlGetMatrixModelview(void);
RLAPI Matrix rlGetMatrixProjection(void);
RLAPI Matrix rlGetMatrixTransform(void);
RLAPI Matrix rlGetMatrixProjectionStereo(int eye);
RLAPI Matrix rlGetMatrixViewOffsetStereo(int eye);
RLAPI void rlSetMatrixProjection(Matrix proj);
RLAPI void rlSetMatrixModelview(Matrix view);
/* The right eye comes first and is eye 0 in the stereo getters; the left is eye 1. */
RLAPI void rlSetMatrixProjectionStereo(Matrix right, Matrix left);
RLAPI void rlSetMatrixViewOffsetStereo(Matrix right, Matrix left);

/* Builds the geometry, draws it and frees it on each call, which suits one-off passes more than
   per-frame meshes. */
RLAPI void rlLoadDrawCube(void);
RLAPI void rlLoadDrawQuad(void);

/* Render counters: draw calls, triangles, vertices, texture binds, texture
 * uploads since the process started. Readers take differences. */
RLAPI int ZelmoranReadRenderCounters(unsigned long long *values, int count);
RLAPI void ZelmoranResetRenderCounters(void);
/* Custom shader programs linked since the process started (the default
 * program excluded), whether the link succeeded or not. */
RLAPI unsigned long long ZelmoranProgramLinks(void);

/* Installs a native back end (copied; null returns to OpenGL). Must run before
 * the window opens: the window is created without a GL context under a table. */
RLAPI void rlSetNativeBackend(const rlNativeBackend *backend);
RLAPI const rlNativeBackend *rlGetNativeBackend(void);

/* Appends count vertices given as interleaved (u, v, x, y) floats, each as
 * rlTexCoord2f followed by rlVertex2f. */
RLAPI void rlTexCoordVertex2fv(const float *data, int count);

/* Writes a shader source into ZELMORAN_SHADER_DUMP_DIR when that is set. */
RLAPI int ZelmoranDumpShader(const char *code, int type);

#if defined(__cplusplus)
}
#endif

#endif
