/*
 * Works out which pixels around one light are reached past solid cells, then spreads light over
 * world quads weighted by that mask. The march program follows each pixel's ray twice, first to
 * where it enters solid and then to where it leaves. Pixels before the entry are fully lit; those
 * inside the solid stay receivers up to 12 world units deep, which is 6 pixels when worldPerPixel
 * is 2. The quad vertex programs pass world positions on to the halo and relief fragments, and
 * both stages need the same maskBounds because the mask lookup divides by them. Red feeds the
 * background light, alpha the surface and the relief.
 */
#pragma once

// The GLSL texts of the halo mask build and of the halo and relief
// composition that reads the masks.

namespace infra::render_internal {

// Three vertices without attributes cover the bound target.
inline constexpr const char* kFullScreenTriangleVertex =
    "#version 330\nvoid main(){vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2));\n"
    "gl_Position=vec4(p*2.0-1.0,0.0,1.0);}\n";

// Reads occupancy with texelFetch at the pixel's own coordinates, so the target and level 0 of the
// texture must match texel for texel; no filtering blurs the edge. The result is strictly
// two-valued: 0.51 becomes solid, while exactly 0.5 and anything below becomes empty. Red and
// green carry the same value, so a reader of either channel sees the same shape. Partial values
// must not get through where later tests compare with exactly 0 or 1, as the march below does.
inline constexpr const char* kHaloThresholdFragment =
    "#version 330\nout vec4 finalColor;uniform sampler2D occupancy;\n"
    "void main(){float c=texelFetch(occupancy,ivec2(gl_FragCoord.xy),0).r;\n"
    "finalColor=c>0.5?vec4(1.0,1.0,0.0,1.0):vec4(0.0,0.0,0.0,1.0);}\n";

// A ray from the light to the pixel through the averaged occupancy pyramid:
// a mip texel of exactly 0 (or 1) proves its whole cell empty (or solid).
inline constexpr const char* kHaloMarchFragment = R"GLSL(#version 330
out vec4 finalColor;
uniform sampler2D occupancy;
uniform float gridSide;
uniform int maxLevel;
uniform vec2 sourcePixel;
uniform float worldPerPixel;
uniform float lightRadius;
bool boundary(vec2 direction,float first,float last,bool entering,out float hit){
    float cursor=first;
    for(int i=0;i<8196;++i){
        if(cursor>last)break;
        vec2 p=sourcePixel+direction*cursor+sign(direction)*0.001;
        if(p.x<0.0||p.y<0.0||p.x>=gridSide||p.y>=gridSide)break;
        int level=maxLevel;
        float size=1.0;
        vec2 cell=vec2(0.0);
        bool skip=false;
        for(int k=0;k<13&&level>=0;++k){
            size=exp2(float(level));
            cell=floor(p/size);
            float v=texelFetch(occupancy,ivec2(cell),level).r;
            if(entering?v==0.0:v==1.0){skip=true;break;}
            level-=1;
        }
        if(!skip){hit=cursor;return true;}
        vec2 edge=(cell+step(0.0,direction))*size;
        vec2 crossing=vec2(1e20);
        if(abs(direction.x)>1e-12)crossing.x=(edge.x-sourcePixel.x)/direction.x;
        if(abs(direction.y)>1e-12)crossing.y=(edge.y-sourcePixel.y)/direction.y;
        cursor=max(min(crossing.x,crossing.y),cursor+0.001);
    }
    hit=last;
    return false;
}
void main(){
    vec2 delta=gl_FragCoord.xy-sourcePixel;
    float distance=length(delta);
    if(distance*worldPerPixel>=lightRadius){finalColor=vec4(0.0);return;}
    if(texelFetch(occupancy,ivec2(floor(sourcePixel)),0).r>0.5){finalColor=vec4(0.0);return;}
    if(distance<0.00001){finalColor=vec4(1.0);return;}
    vec2 direction=delta/distance;
    float entry;
    if(!boundary(direction,0.0,distance,true,entry)){finalColor=vec4(1.0,1.0,0.0,1.0);return;}
    float exit;
    bool left=boundary(direction,entry,distance,false,exit);
    float allowed=entry+12.0/worldPerPixel;
    float receiver=(distance<=allowed+0.0001&&(!left||distance<exit-0.0001))?1.0:0.0;
    finalColor=vec4(0.0,receiver,0.0,1.0);
}
)GLSL";

// One light's mask square in world space.
inline constexpr const char* kWorldQuadVertex = R"GLSL(#version 330
uniform mat4 mvp;
uniform vec4 maskBounds;
out vec2 lightWorld;
void main(){
    const vec2 corners[6]=vec2[6](vec2(0.0,0.0),vec2(1.0,0.0),vec2(1.0,1.0),vec2(0.0,0.0),vec2(1.0,1.0),vec2(0.0,1.0));
    vec2 world=maskBounds.xy+corners[gl_VertexID]*maskBounds.zw;
    lightWorld=world;
    gl_Position=mvp*vec4(world,0.0,1.0);
}
)GLSL";

// Up to 16 lights, six vertices each.
inline constexpr const char* kBatchedQuadVertex = R"GLSL(#version 330
uniform mat4 mvp;
uniform vec4 maskBounds[16];
out vec2 lightWorld;
flat out int lightIndex;
void main(){
    const vec2 corners[6]=vec2[6](vec2(0.0,0.0),vec2(1.0,0.0),vec2(1.0,1.0),vec2(0.0,0.0),vec2(1.0,1.0),vec2(0.0,1.0));
    lightIndex=gl_VertexID/6;
    vec4 b=maskBounds[lightIndex];
    vec2 world=b.xy+corners[gl_VertexID-lightIndex*6]*b.zw;
    lightWorld=world;
    gl_Position=mvp*vec4(world,0.0,1.0);
}
)GLSL";

// The falloff is linear to the radius in lightSource.z and then squared: at half the radius f is
// 0.5, so a strength of 8 in lightSource.w leaves 8 * 0.25 = 2 before mask and colour. Past the
// radius the clamp holds f at 0, which keeps the corners of the square dark. The radius must be
// above zero, since it divides the distance. The v coordinate is flipped because the mask is
// stored with its rows the other way up from the world's y. With surface set, alpha replaces red
// and the strength is scaled by 2^-64, so readers of that target must undo the scale.
inline constexpr const char* kSingleHaloFragment = R"GLSL(#version 330
in vec2 lightWorld;
out vec4 finalColor;
uniform sampler2D visibilityMask;
uniform vec4 maskBounds;
uniform vec4 lightSource;
uniform vec3 lightColor;
uniform int surface;
void main(){
    float f=max(0.0,1.0-length(lightWorld-lightSource.xy)/lightSource.z);
    vec2 uv=(lightWorld-maskBounds.xy)/maskBounds.zw;
    uv.y=1.0-uv.y;
    vec4 mask=texture(visibilityMask,uv);
    float visible=surface!=0?mask.a:mask.r;
    float energy=surface!=0?lightSource.w*5.42101086242752217e-20:lightSource.w;
    finalColor=vec4(lightColor*(energy*f*f*visible),1.0);
}
)GLSL";

// Gives the same result per light as kSingleHaloFragment, so a change to the falloff or the scale
// belongs in both. GLSL 3.30 allows a sampler array to be indexed only by a constant expression,
// hence the chain of tests in maskAt; the plain uniform arrays can take lightIndex directly. The
// index comes from gl_VertexID / 6, so vertices 12 to 17 belong to light 2, and it is flat because
// integers are not interpolated. The size 16 must agree with kBatchedQuadVertex and with the
// caller's batch, and it uses all the fragment texture units that OpenGL 3.3 guarantees.
inline constexpr const char* kBatchedHaloFragment = R"GLSL(#version 330
in vec2 lightWorld;
flat in int lightIndex;
out vec4 finalColor;
uniform sampler2D visibilityMasks[16];
uniform vec4 maskBounds[16];
uniform vec4 lightSources[16];
uniform vec3 lightColors[16];
uniform int surface;
vec4 maskAt(int i,vec2 uv){
    if(i==0)return texture(visibilityMasks[0],uv);
    if(i==1)return texture(visibilityMasks[1],uv);
    if(i==2)return texture(visibilityMasks[2],uv);
    if(i==3)return texture(visibilityMasks[3],uv);
    if(i==4)return texture(visibilityMasks[4],uv);
    if(i==5)return texture(visibilityMasks[5],uv);
    if(i==6)return texture(visibilityMasks[6],uv);
    if(i==7)return texture(visibilityMasks[7],uv);
    if(i==8)return texture(visibilityMasks[8],uv);
    if(i==9)return texture(visibilityMasks[9],uv);
    if(i==10)return texture(visibilityMasks[10],uv);
    if(i==11)return texture(visibilityMasks[11],uv);
    if(i==12)return texture(visibilityMasks[12],uv);
    if(i==13)return texture(visibilityMasks[13],uv);
    if(i==14)return texture(visibilityMasks[14],uv);
    return texture(visibilityMasks[15],uv);
}
void main(){
    vec4 source=lightSources[lightIndex];
    vec4 bounds=maskBounds[lightIndex];
    float f=max(0.0,1.0-length(lightWorld-source.xy)/source.z);
    vec2 uv=(lightWorld-bounds.xy)/bounds.zw;
    uv.y=1.0-uv.y;
    vec4 mask=maskAt(lightIndex,uv);
    float visible=surface!=0?mask.a:mask.r;
    float energy=surface!=0?source.w*5.42101086242752217e-20:source.w;
    finalColor=vec4(lightColors[lightIndex]*(energy*f*f*visible),1.0);
}
)GLSL";

// The four directional lobes (+x, -x, +y, -y) of one colour channel.
inline constexpr const char* kSingleReliefFragment = R"GLSL(#version 330
in vec2 lightWorld;
out vec4 finalColor;
uniform sampler2D visibilityMask;
uniform vec4 maskBounds;
uniform vec4 lightSource;
uniform float channelEnergy;
void main(){
    vec2 delta=lightSource.xy-lightWorld;
    float distance=length(delta);
    float f=max(0.0,1.0-distance/lightSource.z);
    vec2 direction=delta/max(distance,0.00001);
    vec2 uv=(lightWorld-maskBounds.xy)/maskBounds.zw;
    uv.y=1.0-uv.y;
    float receiver=texture(visibilityMask,uv).a;
    if(f==0.0||receiver==0.0)discard;
    float energy=lightSource.w*5.42101086242752217e-20;
    finalColor=max(vec4(direction.x,-direction.x,direction.y,-direction.y),0.0)*(channelEnergy*energy*f*f*receiver);
}
)GLSL";

// Writes all three colour channels in one pass, so targets must be bound at locations 0 to 2,
// where kSingleReliefFragment needs one pass per channel. The direction points from the pixel to
// the light and is split into its positive parts: (0.6, -0.8) gives the lobes 0.6, 0, 0, 0.8.
// Alpha therefore holds the -y lobe, not coverage, and blending must not use it as opacity. The
// lower bound on distance avoids dividing by zero at the light itself, where all lobes come out 0.
// A channel with no colour is written as plain zero instead of a product, which stays zero even if
// the lobes are not finite.
inline constexpr const char* kBatchedReliefFragment = R"GLSL(#version 330
in vec2 lightWorld;
flat in int lightIndex;
layout(location=0) out vec4 irradianceR;
layout(location=1) out vec4 irradianceG;
layout(location=2) out vec4 irradianceB;
uniform sampler2D visibilityMasks[16];
uniform vec4 maskBounds[16];
uniform vec4 lightSources[16];
uniform vec3 lightColors[16];
vec4 maskAt(int i,vec2 uv){
    if(i==0)return texture(visibilityMasks[0],uv);
    if(i==1)return texture(visibilityMasks[1],uv);
    if(i==2)return texture(visibilityMasks[2],uv);
    if(i==3)return texture(visibilityMasks[3],uv);
    if(i==4)return texture(visibilityMasks[4],uv);
    if(i==5)return texture(visibilityMasks[5],uv);
    if(i==6)return texture(visibilityMasks[6],uv);
    if(i==7)return texture(visibilityMasks[7],uv);
    if(i==8)return texture(visibilityMasks[8],uv);
    if(i==9)return texture(visibilityMasks[9],uv);
    if(i==10)return texture(visibilityMasks[10],uv);
    if(i==11)return texture(visibilityMasks[11],uv);
    if(i==12)return texture(visibilityMasks[12],uv);
    if(i==13)return texture(visibilityMasks[13],uv);
    if(i==14)return texture(visibilityMasks[14],uv);
    return texture(visibilityMasks[15],uv);
}
void main(){
    vec4 source=lightSources[lightIndex];
    vec4 bounds=maskBounds[lightIndex];
    vec3 colour=lightColors[lightIndex];
    vec2 delta=source.xy-lightWorld;
    float distance=length(delta);
    float f=max(0.0,1.0-distance/source.z);
    vec2 direction=delta/max(distance,0.00001);
    vec2 uv=(lightWorld-bounds.xy)/bounds.zw;
    uv.y=1.0-uv.y;
    float receiver=maskAt(lightIndex,uv).a;
    if(f==0.0||receiver==0.0||(colour.r==0.0&&colour.g==0.0&&colour.b==0.0))discard;
    float energy=source.w*5.42101086242752217e-20;
    vec4 lobes=max(vec4(direction.x,-direction.x,direction.y,-direction.y),0.0)*(energy*f*f*receiver);
    irradianceR=colour.r==0.0?vec4(0.0):lobes*colour.r;
    irradianceG=colour.g==0.0?vec4(0.0):lobes*colour.g;
    irradianceB=colour.b==0.0?vec4(0.0):lobes*colour.b;
}
)GLSL";

}  // namespace infra::render_internal
