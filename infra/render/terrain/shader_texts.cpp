/*
 * Holds the GLSL of the terrain, vegetation and decor programs as pieces and joins them into whole
 * texts. Terrain and vegetation share the point light pieces, while the decor batch texts are
 * generated for a program kind and a sampler count. UnifiedFrom and FoldTerrainInputs work by
 * finding exact lines in those texts, so a change to the spelling or spacing of such a GLSL line
 * has to be made in its search string as well. Within a text the header with its #version line
 * comes first and helper functions come before their callers.
 */
#include "infra/render/terrain/shader_texts.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace infra::render_internal {
namespace {

// Every text that lights terrain or layers starts from one of these headers.
constexpr const char* kTerrainHeader = R"GLSL(#version 330
in vec4 color;
in vec2 world;
in vec2 uv;
in float edgeAlong;
in vec2 edgeInward;
in vec2 surfaceUv;
flat in float receiverShape;
out vec4 finalColor;
uniform int lightCount;
uniform vec2 positions[16];
uniform float radii[16];
uniform float intensities[16];
uniform vec3 colors[16];
uniform vec2 responses[16];
uniform float sourceSurfaceRadii[16];
uniform sampler2D daylightMap;
uniform vec4 daylightBounds;
uniform vec4 platformShading;
uniform sampler2D staticLightR;
uniform sampler2D staticLightG;
uniform sampler2D staticLightB;
uniform vec4 staticReliefScreen;
uniform sampler2D exactHalo;
uniform vec4 exactHaloScreen;
uniform sampler2D texture0;
uniform sampler2D normalMap;
uniform int normalMode;
uniform int textureMode;
uniform int flatColor;
uniform int coveragePass;
uniform float rimFeather;
uniform vec4 uvTransform;
uniform vec2 uvOffset;
uniform vec4 materialEffects;
uniform float materialScale;
uniform float materialRotation;
uniform int materialSeed;
uniform int materialSurface;
uniform int materialRecipe;
uniform float materialDepth;
uniform float stoneInteriorStrength;
uniform int scorchCount,terrainShape;
uniform vec4 scorchData[16];
uniform vec4 scorchDetails[16];
)GLSL";

// Interleaved gradient noise of half a level either way hides banding in
// slow gradients on 8-bit targets.
// It takes the whole colour and keeps its alpha, the same as dithering rgb alone, so the terrain passes its vec4.
constexpr const char* kDitherPiece = R"GLSL(vec4 smoothGradientColor(vec4 value,vec2 pixel){
    float t=fract(52.9829189*fract(dot(floor(pixel),vec2(0.06711056,0.00583715))));
    return vec4(value.rgb+vec3((t-0.5)/255.0),value.a);
}
)GLSL";

// The occupancy grid is a square map of the terrain (1 solid) with averaged
// mips; a ray skips every mip cell that is uniformly what it is not looking for.
// A source in solid gets 0 from the plain visibility, so the surface one returns 0 itself for the other cases.
constexpr const char* kPointOcclusionPiece = R"GLSL(uniform sampler2D pointOccupancy;
uniform vec4 pointOcclusionBounds;
uniform vec3 pointOcclusionGrid;
float pointShadowTransmission(float response,float falloff,float visibility){
    if(response>=0.0)return 1.0;
    float near=max(0.0,3.0*falloff-2.0);
    return 1.0+response*near*near*visibility;
}
vec2 pointOccupancyPixel(vec2 worldPoint){
    vec2 q=(worldPoint-pointOcclusionBounds.xy)/pointOcclusionBounds.zw;
    return vec2(q.x,1.0-q.y)*pointOcclusionGrid.x;
}
bool pointInsideOccupancy(vec2 pixel){
    return pixel.x>=0.0&&pixel.y>=0.0&&pixel.x<pointOcclusionGrid.x&&pixel.y<pointOcclusionGrid.x;
}
int pointHighestChangedBit(int v){
    int r=0;
    if(v>=256){v>>=8;r+=8;}
    if(v>=16){v>>=4;r+=4;}
    if(v>=4){v>>=2;r+=2;}
    if(v>=2){r+=1;}
    return r;
}
float pointOccupancyBase(vec2 pixel){
    return texelFetch(pointOccupancy,ivec2(floor(pixel)),0).r;
}
bool pointBoundary(vec2 source,vec2 direction,float first,float last,bool entering,out float hit){
    float cursor=first;
    int maxLevel=max(int(pointOcclusionGrid.y+0.5),0);
    int level=maxLevel;
    ivec2 previous=ivec2(0);
    for(int i=0;i<4100;++i){
        vec2 p=source+direction*cursor+sign(direction)*0.001;
        if(cursor>last||!pointInsideOccupancy(p)){hit=last;return false;}
        ivec2 base=ivec2(floor(p));
        if(i>0){
            ivec2 changed=base^previous;
            level=min(maxLevel,max(level,pointHighestChangedBit(max(changed.x,changed.y))));
        }
        previous=base;
        int L=level;
        bool advanced=false;
        for(int d=0;d<=13;++d){
            ivec2 cell=base>>L;
            float v=texelFetch(pointOccupancy,cell,L).r;
            if(entering?v<=0.0:v>=1.0){
                float size=exp2(float(L));
                vec2 far=(vec2(cell)+step(vec2(0.0),direction))*size;
                float t=1e30;
                if(abs(direction.x)>1e-12)t=min(t,(far.x-source.x)/direction.x);
                if(abs(direction.y)>1e-12)t=min(t,(far.y-source.y)/direction.y);
                cursor=max(t,cursor+0.001);
                level=L;
                advanced=true;
                break;
            }
            if(L==0){hit=cursor;return true;}
            L-=1;
        }
        if(!advanced){level=max(L,0);cursor+=0.001;}
    }
    hit=last;
    return false;
}
float pointReceiverVisibility(vec2 sourceWorld,vec2 pointWorld,float receiverDepth,float receiverFade){
    if(pointOcclusionGrid.z<0.5)return 0.0;
    vec2 s=pointOccupancyPixel(sourceWorld);
    vec2 p=pointOccupancyPixel(pointWorld);
    if(!pointInsideOccupancy(s)||!pointInsideOccupancy(p))return 0.0;
    if(pointOccupancyBase(s)>0.5)return 0.0;
    vec2 delta=p-s;
    float span=length(delta);
    if(span<0.00001)return 1.0;
    vec2 direction=delta/span;
    float unit=length(direction*pointOcclusionBounds.zw/pointOcclusionGrid.x);
    float entry;
    if(!pointBoundary(s,direction,0.0,span,true,entry))return 1.0;
    float boundary=entry+receiverDepth/unit;
    if(span*unit>boundary*unit*1.000001+0.001)return 0.0;
    float way;
    if(pointBoundary(s,direction,entry,boundary,false,way))boundary=min(boundary,way);
    if((span-boundary)*unit>0.0001)return 0.0;
    return smoothstep(0.0,max(min(receiverFade,(boundary-entry)*unit),0.0001),(boundary-span)*unit);
}
float pointSurfaceReceiverVisibility(vec2 sourceWorld,vec2 pointWorld,float depth,float fade,float sourceSurfaceRadius){
    if(sourceSurfaceRadius<=0.0||pointOcclusionGrid.z<0.5)return pointReceiverVisibility(sourceWorld,pointWorld,depth,fade);
    vec2 s=pointOccupancyPixel(sourceWorld);
    if(!pointInsideOccupancy(s)||pointOccupancyBase(s)<=0.5)return pointReceiverVisibility(sourceWorld,pointWorld,depth,fade);
    vec2 p=pointOccupancyPixel(pointWorld);
    if(!pointInsideOccupancy(p))return 0.0;
    float radius=min(sourceSurfaceRadius,32.0);
    float worldDistance=distance(sourceWorld,pointWorld);
    if(worldDistance>=radius||pointOccupancyBase(p)<=0.5)return 0.0;
    vec2 delta=p-s;
    float span=length(delta);
    if(span>=0.00001){
        float way;
        if(pointBoundary(s,delta/span,0.0,span,false,way))return 0.0;
    }
    return 1.0-smoothstep(0.65*radius,radius,worldDistance);
}
)GLSL";

// In map mode the occupancy sampler holds one row per light of (entry, reach)
// distances by direction, read in place of a walk.
// A point off the grid gets 0 as the walk gives it; POINT_MAP_ONLY programs, used only on map frames, drop the walk.
constexpr const char* kPointMapPiece = R"GLSL(vec2 pointMapReach(int light,vec2 d){
    float columns=float(textureSize(pointOccupancy,0).x);
    float turn;
    if(abs(d.x)>=abs(d.y))turn=(d.x>0.0?0.0:2.0)+((d.x!=0.0?d.y/d.x:0.0)+1.0)*0.5;
    else turn=(d.y>0.0?1.0:3.0)+(1.0-d.x/d.y)*0.5;
    float c=turn*0.25*columns-0.5;
    float first=floor(c);
    float fraction=c-first;
    int c0=int(mod(first,columns));
    int c1=int(mod(first+1.0,columns));
    vec2 a=texelFetch(pointOccupancy,ivec2(c0,light),0).xy;
    vec2 b=texelFetch(pointOccupancy,ivec2(c1,light),0).xy;
    bool alike=abs(a.x-b.x)<=0.03*max(abs(a.x),abs(b.x))&&abs(a.y-b.y)<=0.03*max(abs(a.y),abs(b.y));
    if(!alike)return fraction<0.5?a:b;
    return mix(a,b,fraction);
}
float pointMapVisibility(int light,vec2 sourceWorld,vec2 pointWorld,float fade,float sourceSurfaceRadius){
    vec2 s=pointOccupancyPixel(sourceWorld);
    vec2 p=pointOccupancyPixel(pointWorld);
    if(!pointInsideOccupancy(p))return 0.0;
    vec2 reach=pointMapReach(light,p-s);
    float query=distance(sourceWorld,pointWorld);
    if(reach.x<0.0){
        float radius=min(sourceSurfaceRadius,32.0);
        if(query>=radius||query>reach.y)return 0.0;
        return 1.0-smoothstep(0.65*radius,radius,query);
    }
    return smoothstep(0.0,max(min(fade,reach.y-reach.x),0.0001),reach.y-query);
}
float pointLightVisibility(int light,vec2 sourceWorld,vec2 pointWorld,float depth,float fade,float sourceSurfaceRadius){
    if(pointOcclusionGrid.z>1.5)return pointMapVisibility(light,sourceWorld,pointWorld,fade,sourceSurfaceRadius);
#ifndef POINT_MAP_ONLY
    if(pointOcclusionGrid.z>0.5)return pointSurfaceReceiverVisibility(sourceWorld,pointWorld,depth,fade,sourceSurfaceRadius);
#endif
    return 0.0;
}
)GLSL";

// Each screen tile holds a 16-bit mask of the lights that can reach it, two
// tiles to an int; a fragment outside the grid (or with no grid) takes every
// light. The bits are walked from the lowest, the plain loop's order, in a
// loop tested at its end: the rasteriser here runs a first turn of any loop
// whatever its test, so one at the top would cost a turn more.
constexpr const char* kPointLightTilePiece = R"GLSL(uniform ivec4 lightTileGrid;
uniform int lightTileShift;
uniform ivec4 lightTileMasks[64];
int pointLightTileMask(int count){
    int all=(1<<clamp(count,0,16))-1;
    ivec2 cell=(ivec2(gl_FragCoord.xy)-lightTileGrid.xy)>>lightTileShift;
    if(cell.x<0||cell.y<0||cell.x>=lightTileGrid.z||cell.y>=lightTileGrid.w)return all;
    int tile=cell.y*lightTileGrid.z+cell.x;
    return (lightTileMasks[tile>>3][(tile>>1)&3]>>((tile&1)*16))&all;
}
int pointLightLowestBit(int v){
    int r=0;
    if((v&255)==0){v>>=8;r+=8;}
    if((v&15)==0){v>>=4;r+=4;}
    if((v&3)==0){v>>=2;r+=2;}
    if((v&1)==0)r+=1;
    return r;
}
)GLSL";

// The darkest mark at a point wins; overlapping marks do not add up, and the 0.88 cap leaves at
// least 12 percent of the base colour. In scorchData xy is the centre, z the radius and w the
// strength; in scorchDetails z is the shape the mark belongs to and w its phase. Distances are in
// radii. The stain ends at rough, which is at most 0.83+0.10+0.07=1.0, and the rays end at 1.1, so
// skipping from 1.2 radii on (r2 1.44) cuts nothing visible. Widening either term means raising
// that limit too.
constexpr const char* kScorchPiece = R"GLSL(float scorchSoot(vec2 point,float shape){
    float soot=0.0;
    for(int i=0;i<16;++i){
        if(i>=scorchCount)break;
        vec4 data=scorchData[i];
        vec4 detail=scorchDetails[i];
        if(abs(detail.z-shape)>0.1)continue;
        vec2 delta=(point-data.xy)/max(data.z,0.0001);
        float r2=dot(delta,delta);
        if(r2>=1.44)continue;
        float r=sqrt(r2);
        float a=atan(delta.y,delta.x);
        float s=detail.w;
        float rough=0.83+0.10*sin(7.0*a+s)+0.07*sin(13.0*a-0.7*s);
        float grain=0.82+0.18*sin(dot(delta,vec2(43.1,57.7))+s)*sin(dot(delta,vec2(-67.3,31.9))-s);
        float stain=(1.0-smoothstep(0.05,1.0,r/rough))*grain;
        float rays=pow(max(0.0,sin(17.0*a+s)),12.0)*(1.0-smoothstep(0.35,1.1,r))*0.18;
        soot=max(soot,clamp((stain+rays)*data.w,0.0,0.88));
    }
    return soot;
}
)GLSL";

// Teeth along y (one per unit), x out of the wall; the sockets behind the
// wall stay opaque so a tooth never shows the background through its root.
constexpr const char* kSpikePiece = R"GLSL(float spikeHash(float cell,int salt){
    uint h=uint(int(cell))*1664525u+uint(materialSeed)*747796405u+uint(salt)*2891336453u;
    h^=h>>16;h*=0x7feb352du;h^=h>>15;h*=0x846ca68bu;h^=h>>16;
    return float(h&0xffffu)/65535.0;
}
vec4 spikeShade(vec2 coord,out vec3 normal){
    float variation=clamp(materialEffects.w,0.0,1.0);
    float bevel=materialEffects.x;
    float cell=floor(coord.y);
    float t=fract(coord.y);
    float tip=0.5+(spikeHash(cell,1)-0.5)*0.18*variation;
    float height=1.0-spikeHash(cell,2)*0.24*variation;
    float ramp=t<=tip?t/max(tip,0.0001):(1.0-t)/max(1.0-tip,0.0001);
    float profile=0.08+(height-0.08)*max(ramp,0.0);
    float x=coord.x;
    float foot=max(fwidth(x),0.0001);
    float tooth=clamp((profile-x)/foot+0.5,0.0,1.0)*clamp(x/foot+0.5,0.0,1.0);
    float overlap=clamp(materialDepth*0.5,16.0,32.0)/max(materialScale,8.0);
    float recess=mix(0.74,0.92,spikeHash(cell,3))+(spikeHash(cell,4)-0.5)*0.16*variation;
    float back=-x/max(overlap,0.0001);
    float socket=step(x,0.0)*(1.0-smoothstep(recess,recess+2.0/max(materialScale,8.0)/max(overlap,0.0001),back));
    float emerged=smoothstep(0.0,0.25,x);
    float edge=1.0-smoothstep(0.0,0.12,profile-x);
    vec2 toothFacet=vec2(0.12+0.14*x,t<tip?-0.6:0.6)+vec2(0.0,(t<tip?-0.3:0.3)*edge*bevel);
    vec2 socketFacet=vec2(-0.35*(1.0-back),0.0);
    normal=normalize(vec3(mix(socketFacet,toothFacet,emerged)*max(0.05,materialEffects.z),0.85));
    vec3 toothTint=vec3(0.88+0.18*spikeHash(cell,5));
    vec3 socketTint=vec3(0.88,0.98,1.05)*mix(0.52,0.74,spikeHash(cell,3));
    vec3 tint=mix(socketTint,toothTint,emerged);
    tint+=vec3(0.13*bevel*(1.0-smoothstep(0.0,0.06,abs(t-tip)))*edge*tooth);
    return vec4(tint,max(tooth,socket));
}
)GLSL";

// The coverage pass returns white with the very opacity the colour pass ends with, so a new
// opacity term belongs above that return or the two passes disagree. Scorches change colour alone
// and are skipped there. In the light loop the lowest bit is cleared before any continue, which in
// a do-while jumps to the test; cleared later, a light out of range would repeat without end. A
// black interior raises opacity, and lit is scaled to match: plain opacity 0.4 under full black
// becomes 1, and lit is multiplied by 0.4, so the stone's own weight is unchanged.
constexpr const char* kTerrainMain = R"GLSL(float terrainNoiseHash(vec2 cell){
    uint h=uint(int(cell.x))*73856093u^uint(int(cell.y))*19349663u^uint(materialSeed)*83492791u;
    h^=h>>16;h*=0x7feb352du;h^=h>>15;h*=0x846ca68bu;h^=h>>16;
    return float(h&0xffffu)/65535.0;
}
float terrainValueNoise(vec2 point){
    vec2 p=point/96.0;
    vec2 cell=floor(p);
    vec2 f=fract(p);
    f=f*f*(3.0-2.0*f);
    float a=terrainNoiseHash(cell);
    float b=terrainNoiseHash(cell+vec2(1.0,0.0));
    float c=terrainNoiseHash(cell+vec2(0.0,1.0));
    float d=terrainNoiseHash(cell+vec2(1.0,1.0));
    return mix(mix(a,b,f.x),mix(c,d,f.x),f.y);
}
vec3 terrainStaticDecode(vec4 texel){
    return min(texel.rgb*1.8446744e19,vec3(1.8446743e19));
}
vec4 terrainStaticFacings(vec4 texel){
    return min(texel*1.8446744e19,vec4(1.8446743e19));
}
void main(){
    float coverage=1.0;
    if(rimFeather>0.0){
        float px=max(fwidth(uv.x),0.00001);
        coverage=clamp(uv.x/px+0.5,0.0,1.0)*clamp((uv.y-uv.x)/px+0.5,0.0,1.0);
    }
    if(flatColor==1){
        vec4 rim=coveragePass!=0?vec4(1.0,1.0,1.0,color.a):color;
        finalColor=vec4(rim.rgb,rim.a*coverage);
        return;
    }
    bool border=flatColor==2;
    bool continuous=border&&materialSurface!=0;
    float bevel=materialEffects.x;
    float wear=materialEffects.y;
    float strength=materialEffects.z;
    float variation=materialEffects.w;
    float edgeDepth=clamp(uv.x/max(uv.y,0.001),0.0,1.0);
    vec2 coord;
    if(!border)coord=vec2(dot(uvTransform.xy,uv),dot(uvTransform.zw,uv))+uvOffset;
    else if(continuous)coord=vec2(dot(uvTransform.xy,surfaceUv),dot(uvTransform.zw,surfaceUv))+uvOffset;
    else{
        float texels=float(textureSize(texture0,0).y);
        float halfTexel=0.5/max(texels,1.0);
        coord=vec2(edgeAlong/max(materialScale,8.0),clamp(edgeDepth,halfTexel,1.0-halfTexel));
    }
    vec4 base=color;
    vec3 spikeNormal=vec3(0.0,0.0,1.0);
    bool spikes=materialRecipe==2;
    if(textureMode==2&&!spikes)coord=clamp(coord,vec2(0.0),vec2(1.0));
    if(spikes){
        vec4 spike=spikeShade(coord,spikeNormal);
        base=vec4(base.rgb*spike.rgb,base.a*spike.a);
    }else if(textureMode>0){
        base*=texture(texture0,coord);
    }
    if(coveragePass==0&&scorchCount>0){
        float soot=scorchSoot(world,border?float(terrainShape):receiverShape);
        base.rgb*=1.0-soot;
    }
    float opacity=base.a;
    if(border)opacity*=coverage;
    if(continuous){
        opacity*=1.0-smoothstep(0.0,1.0,edgeDepth);
        opacity*=min(1.0,bevel+wear);
    }
    float plainOpacity=opacity;
    float black=0.0;
    if(normalMode==2&&stoneInteriorStrength>0.0){
        black=stoneInteriorStrength*texture(normalMap,coord).a;
        opacity=black*color.a+opacity*(1.0-black);
    }
    if(coveragePass!=0){
        finalColor=vec4(1.0,1.0,1.0,opacity);
        return;
    }
    vec2 inward=length(edgeInward)>0.00001?normalize(edgeInward):vec2(0.0,1.0);
    vec3 normal=vec3(0.0,0.0,1.0);
    bool bent=false;
    if(spikes){
        vec2 along=vec2(inward.y,-inward.x);
        normal=normalize(vec3(-inward*spikeNormal.x+along*spikeNormal.y,spikeNormal.z));
        bent=true;
    }else if(normalMode!=0&&strength>0.0){
        vec3 n=texture(normalMap,coord).xyz*2.0-1.0;
        n.xy*=strength;
        n.z=max(n.z,0.2);
        if(border&&!continuous){
            vec2 along=vec2(inward.y,-inward.x);
            n=vec3(along*n.x+inward*n.y,n.z);
        }else{
            float c=cos(materialRotation);
            float s=sin(materialRotation);
            n=vec3(c*n.x-s*n.y,s*n.x+c*n.y,n.z);
        }
        normal=normalize(n);
        bent=true;
    }
    if(border&&bevel>0.0){
        float slope=continuous?-(1.0-smoothstep(0.0,0.85,edgeDepth))
                              :(1.0-smoothstep(0.0,0.3,edgeDepth))-smoothstep(0.7,1.0,edgeDepth);
        normal=normalize(vec3(normal.xy+inward*slope*bevel,normal.z));
        bent=true;
    }
    bool hasDaylight=daylightBounds.z>0.0&&daylightBounds.w>0.0;
    vec4 daylight=vec4(1.0);
    if(hasDaylight)daylight=texture(daylightMap,(world-daylightBounds.xy)/daylightBounds.zw);
    float grade=1.0;
    if((border||receiverShape>=0.0)&&platformShading.w>0.5&&hasDaylight)
        grade=mix(platformShading.y,platformShading.x,daylight.a);
    vec3 result=base.rgb*mix(0.68,1.0,daylight.r)*grade;
    if(bevel>0.0||strength>0.0)result*=0.84+0.24*max(dot(normal,normalize(vec3(0.0,-0.85,1.0))),0.0);
    float finish=1.0-smoothstep(0.0,1.0,edgeDepth);
    if(continuous&&bevel>0.0)result*=1.0+max(-normal.y,0.0)*bevel*finish*0.18;
    if((border&&wear>0.0)||variation>0.0){
        float v=terrainValueNoise(world);
        result*=1.0+(v-0.5)*variation*0.3;
        if(border)result*=1.0-wear*smoothstep(0.65,1.0,v)*(continuous?finish:1.0-smoothstep(0.0,0.4,edgeDepth))*0.5;
    }
    vec3 scattered=vec3(0.0);
    float shadow=1.0;
    vec3 lit=result;
    int lightMask=pointLightTileMask(lightCount);
    if(lightMask!=0)do{
        int i=pointLightLowestBit(lightMask);
        lightMask&=lightMask-1;
        vec2 delta=positions[i]-world;
        float falloff=max(0.0,1.0-length(delta)/max(radii[i],0.0001));
        if(falloff<=0.0)continue;
        vec3 toward=normalize(vec3(delta,96.0));
        float diffuse=strength>0.0?max(dot(normal,toward),0.15):1.0;
        float depth=max(12.0,responses[i].x);
        float scattering=clamp(responses[i].y,0.0,1.0);
        float fade=depth*(scattering>0.0?1.0:0.5);
        float visibility=pointLightVisibility(i,positions[i],world,depth,fade,sourceSurfaceRadii[i]);
        shadow*=pointShadowTransmission(responses[i].y,falloff,visibility);
        float facing=bent?step(0.0,dot(normal,toward)):1.0;
        vec3 energy=colors[i]*intensities[i]*falloff*falloff*visibility;
        lit+=base.rgb*energy*0.8*diffuse*facing;
        vec3 lifted=mix(base.rgb,max(base.rgb,vec3(0.15)),clamp(0.3*black,0.0,1.0));
        scattered+=lifted*energy*0.55*scattering;
    }while(lightMask!=0);
    vec3 staticLight=vec3(0.0);
    if(exactHaloScreen.z>0.0&&exactHaloScreen.w>0.0)
        staticLight+=terrainStaticDecode(texture(exactHalo,(gl_FragCoord.xy-exactHaloScreen.xy)/exactHaloScreen.zw));
    if(bent&&staticReliefScreen.z>0.0&&staticReliefScreen.w>0.0){
        vec2 screen=(gl_FragCoord.xy-staticReliefScreen.xy)/staticReliefScreen.zw;
        vec4 facings=vec4(max(normal.x,0.0),max(-normal.x,0.0),max(normal.y,0.0),max(-normal.y,0.0));
        staticLight+=vec3(dot(terrainStaticFacings(texture(staticLightR,screen)),facings),
                          dot(terrainStaticFacings(texture(staticLightG,screen)),facings),
                          dot(terrainStaticFacings(texture(staticLightB,screen)),facings));
    }
    lit+=base.rgb*staticLight*0.8;
    if(black>0.0)lit*=plainOpacity/max(opacity,0.00001);
    finalColor=smoothGradientColor(vec4((lit+scattered)*shadow,opacity),gl_FragCoord.xy);
}
)GLSL";

// The light arrays hold 16 entries, the same limit pointLightTileMask clamps its count to and the
// width of a tile's mask, so raising it means changing all of them together. worldOrigin, worldX
// and worldY turn a window pixel into a world point; gl_FragCoord counts upwards, so worldY is the
// world step for one pixel up. In atmosphere x is the base light, y the gain on the layer light, z
// the share of fog, and w, when positive, dims the point lights. The occupancy and tile uniforms
// are declared by the pieces that read them and must not be repeated here.
constexpr const char* kVegetationHeader = R"GLSL(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform sampler2D layerLight;
uniform vec4 colDiffuse;
uniform vec2 worldOrigin;
uniform vec2 worldX;
uniform vec2 worldY;
uniform vec2 viewportOrigin;
uniform vec4 lightBounds;
uniform vec4 atmosphere;
uniform vec4 fogColor;
uniform vec4 emissionColor;
uniform int hasLight;
uniform int premultiplied;
uniform int vertexEmissionMask;
uniform int lightCount;
uniform int emissionProfile;
uniform float emissionIntensity;
uniform vec2 positions[16];
uniform float radii[16];
uniform float intensities[16];
uniform vec3 colors[16];
uniform vec2 responses[16];
)GLSL";

// With vertexEmissionMask set, the vertex alpha stops being opacity and becomes the emission mask.
// Premultiplied texels already carry their own alpha, so albedo is multiplied only by the opacity
// on top: texel 0.4 with alpha 0.5 at opacity 0.5 gives albedo 0.2 and alpha 0.25. Fog and the
// profile 0 glow are scaled by alpha for the same reason, or they would show where the plant is
// transparent. The source surface radius passed is 0, so a light inside solid ground gives nothing
// here. An emission profile other than 0 and 1 adds no glow.
constexpr const char* kVegetationMain = R"GLSL(void main(){
    vec4 texel=texture(texture0,fragTexCoord);
    float opacity=colDiffuse.a*(vertexEmissionMask!=0?1.0:fragColor.a);
    float alpha=texel.a*opacity;
    if(alpha<=0.00001){finalColor=vec4(0.0);return;}
    vec3 albedo=texel.rgb*fragColor.rgb*colDiffuse.rgb;
    if(premultiplied!=0)albedo*=opacity;
    vec2 pixel=gl_FragCoord.xy-viewportOrigin;
    vec2 worldPoint=worldOrigin+worldX*pixel.x+worldY*pixel.y;
    float layerValue=1.0;
    if(hasLight!=0){
        vec2 q=(worldPoint-lightBounds.xy)/lightBounds.zw;
        layerValue=texture(layerLight,vec2(q.x,1.0-q.y)).r;
    }
    vec3 result=albedo*(atmosphere.x+layerValue*atmosphere.y);
    float shadow=1.0;
    float dim=atmosphere.w>0.0?1.0-clamp(atmosphere.w,0.0,1.0):1.0;
    int lightMask=pointLightTileMask(lightCount);
    if(lightMask!=0)do{
        int i=pointLightLowestBit(lightMask);
        lightMask&=lightMask-1;
        vec2 delta=positions[i]-worldPoint;
        float falloff=max(0.0,1.0-length(delta)/max(radii[i],0.0001));
        if(falloff<=0.0)continue;
        float depth=max(12.0,responses[i].x);
        float scattering=clamp(responses[i].y,0.0,1.0);
        float fade=depth*(scattering>0.0?1.0:0.5);
        float visibility=pointLightVisibility(i,positions[i],worldPoint,depth,fade,0.0);
        shadow*=pointShadowTransmission(responses[i].y,falloff,visibility);
        result+=albedo*colors[i]*intensities[i]*falloff*falloff*visibility*0.8*dim;
    }while(lightMask!=0);
    vec3 plain=texel.rgb;
    float luminance=dot(plain,vec3(0.2126,0.7152,0.0722));
    float mask=vertexEmissionMask!=0?fragColor.a:1.0;
    if(emissionProfile==0){
        float glow=emissionIntensity*smoothstep(0.015,0.11,plain.g-max(plain.r,plain.b))*smoothstep(0.035,0.17,luminance);
        result+=emissionColor.rgb*glow*(premultiplied!=0?alpha:1.0)*mask;
    }else if(emissionProfile==1){
        float brightest=max(plain.r,max(plain.g,plain.b));
        float darkLeaf=smoothstep(0.015,0.12,plain.g-max(plain.r,plain.b))*(1.0-smoothstep(0.48,0.74,luminance));
        result+=albedo*emissionIntensity*smoothstep(0.30,0.70,brightest)*smoothstep(0.08,0.32,luminance)*(1.0-darkLeaf)*mask;
    }
    vec3 fog=fogColor.rgb*(premultiplied!=0?alpha:1.0);
    finalColor=vec4(mix(result*shadow,fog,atmosphere.z),alpha);
}
)GLSL";

// The decor batch: up to 16 layers in one draw, each vertex naming its
// layer slot and image slot; resident drawing vertices name their layer by
// tag and find their slot here.
constexpr const char* kDecorBatchVertex = R"GLSL(#version 330
layout(location=0) in vec3 vertexPosition;
layout(location=1) in vec2 vertexTexCoord;
layout(location=3) in vec4 vertexColor;
layout(location=4) in vec2 vertexRecord;
uniform mat4 layerMvp[16];
uniform int recordIds[16];
uniform int layerImageSlots[16];
uniform vec4 worldOriginX[16];
uniform vec4 worldYViewport[16];
uniform vec4 lightBounds[16];
uniform vec4 atmospheres[16];
uniform vec4 fogModes[16];
uniform vec4 receiverModes[16];
out vec2 fragTexCoord;
out vec4 fragColor;
flat out ivec2 record;
flat out vec4 recordWorldX;
flat out vec4 recordWorldY;
flat out vec4 recordBounds;
flat out vec4 recordAtmosphere;
flat out vec4 recordFog;
flat out vec4 recordMode;
void main(){
ivec2 r=ivec2(vertexRecord);
if(r.y<0){
int slot=0;
for(int i=0;i<16;++i){if(recordIds[i]==r.x){slot=i;break;}}
r=ivec2(slot,layerImageSlots[slot]);
}
record=r;
fragTexCoord=vertexTexCoord;
fragColor=vertexColor;
recordWorldX=worldOriginX[r.x];
recordWorldY=worldYViewport[r.x];
recordBounds=lightBounds[r.x];
recordAtmosphere=atmospheres[r.x];
recordFog=fogModes[r.x];
recordMode=receiverModes[r.x];
gl_Position=layerMvp[r.x]*vec4(vertexPosition,1.0);
}
)GLSL";

// The record is an integer input, which GLSL accepts only as flat; its y is the image slot. The
// other values the batch vertex shader puts out are left undeclared, which linking allows.
// UnifiedFrom does not copy this header, so a uniform added here for the raw path has to be added
// to its replacement text too, as colDiffuse is.
constexpr const char* kDecorBatchRawHeader = R"GLSL(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
flat in ivec2 record;
out vec4 finalColor;
uniform vec4 colDiffuse;
)GLSL";

// UnifiedFrom cuts the raw text at the opening of main and spells this colour product out again in
// its own branch. A change to the product has to be made in both places, or raw records would look
// different in the unified program.
constexpr const char* kDecorBatchRawMain = R"GLSL(void main(){
finalColor=sampleImage(record.y,fragTexCoord)*colDiffuse*fragColor;
}
)GLSL";

// The flat inputs are packed per layer. recordWorldX holds the world origin in xy and the step for
// one pixel right in zw; recordWorldY holds the step for one pixel up in xy and the viewport
// origin in zw. recordAtmosphere.w tells whether there is a light texture, recordFog.w whether the
// output is premultiplied, recordMode.x is 0 for a raw record, and recordMode.y is the light
// texture's slot. Flat values come from one vertex of a triangle, so all three vertices have to
// name the same layer and image.
constexpr const char* kDecorBatchHeader = R"GLSL(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
flat in ivec2 record;
flat in vec4 recordWorldX;
flat in vec4 recordWorldY;
flat in vec4 recordBounds;
flat in vec4 recordAtmosphere;
flat in vec4 recordFog;
flat in vec4 recordMode;
out vec4 finalColor;
)GLSL";

// Derivatives come first: below, control flow depends on the record.
constexpr const char* kDecorBatchMain = R"GLSL(vec3 smoothGradientColor(vec3 value,vec2 pixel){return smoothGradientColor(vec4(value,1.0),pixel).rgb;}
void main(){
vec2 uvDx=dFdx(fragTexCoord);
vec2 uvDy=dFdy(fragTexCoord);
vec2 screen=gl_FragCoord.xy-recordWorldY.zw;
vec2 world=recordWorldX.xy+recordWorldX.zw*screen.x+recordWorldY.xy*screen.y;
vec2 uv=(world-recordBounds.xy)/max(recordBounds.zw,vec2(0.001,0.001));
vec2 lightUv=vec2(uv.x,1.0-uv.y);
vec2 lightDx=dFdx(lightUv);
vec2 lightDy=dFdy(lightUv);
vec4 base=sampleImage(record.y,fragTexCoord,uvDx,uvDy)*fragColor;
if(recordMode.x==0.0){finalColor=base;return;}
vec3 light=vec3(0.0);
if(recordAtmosphere.w!=0.0&&uv.x>=0.0&&uv.x<=1.0&&uv.y>=0.0&&uv.y<=1.0){
light=sampleImage(int(recordMode.y),lightUv,lightDx,lightDy).rgb;
}
vec3 colour=base.rgb*(recordAtmosphere.x+light*recordAtmosphere.y);
colour=mix(colour,recordFog.rgb,recordAtmosphere.z);
vec4 fog=recordFog;
vec3 result=colour;
float noiseCoverage=1.0;
if(fog.w!=0.0){result=colour*base.a;noiseCoverage=min(1.0,base.a*255.0);}
finalColor=vec4(mix(result,smoothGradientColor(result,gl_FragCoord.xy),noiseCoverage),base.a);
}
)GLSL";

// No dynamic sampler indexing in GLSL 330: the index picks its sampler by
// comparison, the last one for anything out of range. Drivers that run every
// branch pay one fetch per sampler, so each flush takes the smallest array
// that holds its textures.
std::string SampleImagePiece(bool withDerivatives, int slots) {
    // The count is written into the GLSL as a literal, since a sampler array needs a constant
    // size. It has to be at least 1, or the closing return would name images[-1];
    // DecorBatchFragmentText admits only listed sizes.
    std::string text = "uniform sampler2D images[" + std::to_string(slots) + "];\n";
    // The two forms differ in their number of parameters, so GLSL takes them as overloads and the
    // unified program can hold both. In the form with derivatives the caller measures them and
    // textureGrad uses them as given, which lets the fetch stand behind a branch.
    text += withDerivatives ? "vec4 sampleImage(int index,vec2 uv,vec2 dx,vec2 dy){\n"
                            : "vec4 sampleImage(int index,vec2 uv){\n";
    const std::string call = withDerivatives ? ",uv,dx,dy);\n" : ",uv);\n";
    const std::string fn = withDerivatives ? "textureGrad(" : "texture(";
    // The last slot gets no test. With 3 slots the text compares the index with 0 and 1 and
    // otherwise returns images[2], so index 2, 7 or -1 all read the third image and every path
    // returns a value.
    for (int i = 0; i + 1 < slots; ++i) {
        text += "if(index==" + std::to_string(i) + ")return " + fn + "images[" + std::to_string(i) + "]" + call;
    }
    text += "return " + fn + "images[" + std::to_string(slots - 1) + "]" + call + "}\n";
    return text;
}

// The receiver of the per-layer decor path: the layer's light texture inside
// its bounds, base light, gain and fog, dithered; premultiplied for
// atmosphere layers.
constexpr const char* kReceiverHeader = R"GLSL(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform sampler2D layerLight;
uniform vec2 worldOrigin;
uniform vec2 worldX;
uniform vec2 worldY;
uniform vec2 viewportOrigin;
uniform vec4 lightBounds;
uniform vec4 atmosphere;
uniform vec3 fogColor;
uniform int hasLight;
uniform int softFog;
)GLSL";

// The light is read only inside its bounds; outside, or with no light texture, just the base light
// atmosphere.x remains. The texture's rows run against world y, hence 1.0-uv.y. Fog is mixed in
// before the multiplication by alpha, so it fades out with the image. For premultiplied output the
// dither fades below one alpha level: alpha 0.002 gives coverage 0.51 and alpha 0 gives none, so
// empty pixels stay exactly black. kDecorBatchMain does the same sums per record, and a change to
// one side alone would make batched and single layers differ.
constexpr const char* kReceiverMain = R"GLSL(void main(){
vec4 base=texture(texture0,fragTexCoord)*fragColor*colDiffuse;
vec2 screen=gl_FragCoord.xy-viewportOrigin;
vec2 world=worldOrigin+worldX*screen.x+worldY*screen.y;
vec2 uv=(world-lightBounds.xy)/max(lightBounds.zw,vec2(0.001,0.001));
vec3 light=vec3(0.0);
if(hasLight!=0&&uv.x>=0.0&&uv.x<=1.0&&uv.y>=0.0&&uv.y<=1.0)light=texture(layerLight,vec2(uv.x,1.0-uv.y)).rgb;
vec3 colour=base.rgb*(atmosphere.x+light*atmosphere.y);
colour=mix(colour,fogColor,atmosphere.z);
vec3 result=colour;
float coverage=1.0;
if(softFog!=0){result=colour*base.a;coverage=min(1.0,base.a*255.0);}
finalColor=vec4(mix(result,smoothGradientColor(vec4(result,1.0),gl_FragCoord.xy).rgb,coverage),base.a);
}
)GLSL";

// Replaces the first match only and throws when there is none, so an edited GLSL line cannot
// quietly yield a text with the splice left out. The unified text below is built during static
// initialisation, where an escaping exception ends the program.
void ReplaceFirst(std::string& text, std::string_view anchor, std::string_view with) {
    const size_t at = text.find(anchor);
    if (at == std::string::npos) throw std::logic_error("Decor batch shader source contract changed");
    text.replace(at, anchor.size(), with);
}

// Raw and lit records in one program: the second output is the source blend
// factor, 1 for premultiplied records and the alpha for the others.
std::string UnifiedFrom(const std::string& lit, const std::string& raw) {
    // The lit text is the base and keeps its own header, image array and derivative sampler; the
    // raw text gives only its sampler function.
    std::string text = lit;
    // Both outputs sit at location 0 and differ by index, which is how OpenGL takes a second
    // source colour for blending. colDiffuse is added because the lit header has none and the raw
    // branch multiplies by it.
    ReplaceFirst(text, "out vec4 finalColor;",
                 "layout(location=0,index=0) out vec4 finalColor;\nlayout(location=0,index=1) out vec4 blendFactor;\n"
                 "uniform vec4 colDiffuse;");
    // The cut starts at the function, behind the line that declares the image array. The lit text
    // has already declared that array under the same name, and taking the line along would declare
    // it twice.
    const size_t from = raw.find("vec4 sampleImage(");
    const size_t to = raw.find("void main(){");
    // The order is checked along with the presence: with main ahead of the sampler, the length
    // given to substr below would wrap round to a huge value.
    if (from == std::string::npos || to == std::string::npos || to < from) {
        throw std::logic_error("Decor batch shader source contract changed");
    }
    // The raw sampler goes in ahead of main, where the new branch can call it. That branch handles
    // a raw record completely and returns, with its alpha as the blend factor. The factor travels
    // in the alpha component of blendFactor alone and the other three stay 0, so the blend state
    // has to read the second source's alpha.
    ReplaceFirst(text, "void main(){",
                 raw.substr(from, to - from) +
                     "void main(){\nif(recordMode.x==0.0){\nvec4 texelColor=sampleImage(record.y,fragTexCoord);\n"
                     "finalColor=texelColor*colDiffuse*fragColor;\nblendFactor=vec4(0.0,0.0,0.0,finalColor.a);return;}\n");
    // Raw records have already returned from the branch added above. This lit early exit sets no
    // blendFactor, so it is taken out. The added branch has a line break after its brace and
    // therefore does not match this search.
    ReplaceFirst(text, "if(recordMode.x==0.0){finalColor=base;return;}", "");
    // This has to match the closing assignment of kDecorBatchMain character for character.
    const std::string_view last =
        "finalColor=vec4(mix(result,smoothGradientColor(result,gl_FragCoord.xy),noiseCoverage),base.a);";
    // The factor is appended after the assignment because it reads finalColor.a. With alpha 0.5, a
    // record with fog.w set has had its colour multiplied already and gets factor 1; any other
    // gets 0.5, so the blend does that multiplication.
    ReplaceFirst(text, last, std::string(last) + "\nblendFactor=vec4(0.0,0.0,0.0,fog.w!=0.0?1.0:finalColor.a);");
    return text;
}

// Nothing is put between the pieces, so each has to end with a line break: a preprocessor line
// such as #version or #endif would otherwise swallow the start of the next piece. The views need
// to live only during the call, as the result owns its text; that is why callers may pass the
// temporary string of SampleImagePiece.
std::string Join(const std::vector<std::string_view>& pieces) {
    std::string text;
    for (std::string_view piece : pieces) text += piece;
    return text;
}

}  // namespace

// For strips, where flatColor is not 0, the vertex is pushed out along its normal's xy by
// rimFeather, and uv.x moves with it by normal.z. With rimFeather 2 and width 10, the sides go
// from 0 and 10 to -2 and 12, while uv.y stays the width; the fragment text then fades coverage
// over about a pixel at 0 and at 10, inside the widened quad. For other draws normal.z is the
// receiver's shape instead, which is why border strips take theirs from the terrainShape uniform.
// The world position is taken after the push, so light falls where the pixel really is.
const char* const terrainVertexShader =
    "#version 330\nin vec3 vertexPosition;\nin vec4 vertexColor;\nin vec2 vertexTexCoord;\nin vec3 vertexNormal;\n"
    "layout(location=4) in vec4 vertexTangent;\nlayout(location=5) in vec2 vertexTexCoord2;\nuniform mat4 mvp;\n"
    "uniform mat4 matModel;\nuniform int flatColor;\nuniform float rimFeather;\nout vec4 color;\nout vec2 world;\n"
    "out vec2 uv;\nout float edgeAlong;\nout vec2 edgeInward;\nout vec2 surfaceUv;\nflat out float receiverShape;\n"
    "void main() {\n    vec3 position=vertexPosition;\n    uv=vertexTexCoord;\n    surfaceUv=vertexTexCoord2;\n"
    "    receiverShape=vertexNormal.z;\n    if(flatColor!=0) {\n        position.xy+=vertexNormal.xy*rimFeather;\n"
    "        uv.x+=vertexNormal.z*rimFeather;\n        surfaceUv+=vertexTangent.zw*rimFeather;\n    }\n"
    "    world=(matModel*vec4(position,1.0)).xy;\n    edgeAlong=vertexTexCoord2.x;edgeInward=vertexTangent.xy;\n"
    "    color=vertexColor;gl_Position=mvp*vec4(position,1.0);\n}\n";

// Cuts features out of a terrain fragment text by turning their tests into constants, which lets
// the driver drop the code and its texture reads. A fold suits only draws for which the test would
// have failed anyway: kFoldSpikes, for one, needs a materialRecipe other than 2. With folds 0 the
// text stays as it is and the result is true. On false the folds applied before the missing line
// remain in the text, so it should be thrown away.
bool FoldTerrainInputs(std::string& text, unsigned folds) {
    struct Switch {
        unsigned fold;
        // Has to be found in kTerrainMain exactly as written, spaces and braces included; only the
        // first match is replaced.
        const char* find;
        // Has to leave the braces and keywords around it balanced. The point light row keeps its
        // do, because the closing while of that loop stays in the text.
        const char* replacement;
    };
    // Daylight and spikes are folded at their declaration, not at a test, because several later
    // lines read the name; as constants they settle all of those at once. What remains falls back
    // to neutral values set earlier in main: without daylight the sample stays vec4(1.0), so its
    // factor mix(0.68,1.0,1.0) is 1 and the grade is 1, and without the stone interior black stays
    // 0 and opacity is unchanged. The search strings do not overlap, so folds combine in any
    // number and the order of the rows does not matter.
    static const Switch kSwitches[] = {
        {kFoldPointLights, "if(lightMask!=0)do{", "if(false)do{"},
        {kFoldScorches, "if(coveragePass==0&&scorchCount>0){", "if(false){"},
        {kFoldDaylight, "bool hasDaylight=daylightBounds.z>0.0&&daylightBounds.w>0.0;", "const bool hasDaylight=false;"},
        {kFoldExactHalo, "if(exactHaloScreen.z>0.0&&exactHaloScreen.w>0.0)", "if(false)"},
        {kFoldStaticRelief, "if(bent&&staticReliefScreen.z>0.0&&staticReliefScreen.w>0.0){", "if(false){"},
        {kFoldSpikes, "bool spikes=materialRecipe==2;", "const bool spikes=false;"},
        {kFoldNormalMaps, "}else if(normalMode!=0&&strength>0.0){", "}else if(false){"},
        {kFoldStoneInterior, "if(normalMode==2&&stoneInteriorStrength>0.0){", "if(false){"},
    };
    for (const Switch& s : kSwitches) {
        // A row that is not asked for is not looked up either, so a changed GLSL line shows itself
        // only when its own fold is requested.
        if ((folds & s.fold) == 0) continue;
        const size_t at = text.find(s.find);
        // This is also the result of folding the same feature twice, since the first call has
        // replaced the line. Each set of folds should start from a fresh text.
        if (at == std::string::npos) return false;
        text.replace(at, std::strlen(s.find), s.replacement);
    }
    return true;
}

// The views returned here and below point at constant arrays, so they stay valid for the whole run
// and can be used during static initialisation.
std::string_view SmoothGradientPiece() { return kDitherPiece; }
// The piece lets light enter solid ground for a limited depth. It finds where the ray from the
// source first meets solid, allows receiverDepth beyond that or up to the far side if that comes
// sooner, and fades towards that limit. With solid starting 100 units out and depth 12, the limit
// is 112: a point at 106 gets 0.5 with fade 12 and full light with fade 6. With
// pointOcclusionGrid.z below 0.5, or with source or point off the grid, the result is 0, so the
// light adds nothing.
std::string_view PointOcclusionPiece() { return kPointOcclusionPiece; }

// The pieces stay separate and in joining order. kPointMapPiece calls functions of
// kPointOcclusionPiece, and main calls into all the helpers, so it comes last. A define of
// POINT_MAP_ONLY has to stand after the #version line of the first piece and before
// kPointMapPiece, which tests it.
std::vector<std::string_view> TerrainFragmentPieces() {
    // kPointLightTilePiece packs two tiles into an int and eight into a vector: tile 13 is in
    // lightTileMasks[1], component (13>>1)&3=2, upper half. Its 64 vectors hold 512 tiles, so the
    // grid's columns times rows may not exceed that.
    return {kTerrainHeader, kDitherPiece,  kPointOcclusionPiece, kPointMapPiece,
            kPointLightTilePiece, kScorchPiece, kSpikePiece,          kTerrainMain};
}

// Built in this order during static initialisation; the pieces are constant
// data, so nothing depends on another translation unit's start-up.
const std::string vegetationLightFragment =
    Join({kVegetationHeader, kPointOcclusionPiece, kPointMapPiece, kPointLightTilePiece, kVegetationMain});
// This string owns the characters the pointer below refers to. It has to be defined first, as
// initialisation within a file follows the order of definition.
const std::string fragmentShaderSource = Join(TerrainFragmentPieces());
// Null until this initialiser has run, so static initialisers in other files must not read it.
// After that it stays valid, because the string behind it is const.
const char* const fragmentShader = fragmentShaderSource.c_str();

// Builds the fragment text of one decor batch program. Raw ignores lighting altogether, Lit
// handles both sorts of record with a single output, and Unified adds the second output for
// blending. The text is made anew on each call, so a caller that needs it often should keep the
// result.
std::string DecorBatchFragmentText(DecorBatchProgram kind, int slots) {
    bool known = false;
    for (const int size : kDecorBatchSlotVariants) known = known || size == slots;
    // A size outside the list is refused, not rounded up. The sizes used for the constants below
    // have to stay in the list, or their initialisation would throw.
    if (!known) throw std::invalid_argument("Decor batch sampler count " + std::to_string(slots));
    // Built even for Lit, which does not use it; Unified needs it for the splice. It takes the
    // same slot count as the lit text, so the sampler function copied from it never names an image
    // beyond the lit text's array.
    const std::string raw = Join({kDecorBatchRawHeader, SampleImagePiece(false, slots), kDecorBatchRawMain});
    if (kind == DecorBatchProgram::Raw) return raw;
    // The dither piece has to precede kDecorBatchMain, which opens with a vec3 overload that calls
    // the vec4 function. Colour images and light textures share the one array here, so a flush's
    // slot count has to cover both.
    const std::string lit = Join({kDecorBatchHeader, kDitherPiece, SampleImagePiece(true, slots), kDecorBatchMain});
    return kind == DecorBatchProgram::Lit ? lit : UnifiedFrom(lit, raw);
}

// A vertex whose record has a negative y is resolved by tag: record (7,-1) with recordIds[2] equal
// to 7 becomes layer slot 2 and image slot layerImageSlots[2]. A tag that is not in recordIds ends
// up at slot 0, so the tags drawn have to be uploaded first.
const std::string decorBatchVertexShader = kDecorBatchVertex;
// Sixteen samplers are as many as OpenGL 3.3 guarantees to a fragment shader, so these three texts
// leave no guaranteed unit for a further texture.
const std::string decorBatchRawFragment = DecorBatchFragmentText(DecorBatchProgram::Raw, 16);
const std::string decorBatchFragment = DecorBatchFragmentText(DecorBatchProgram::Lit, 16);
const std::string decorBatchUnifiedFragment = DecorBatchFragmentText(DecorBatchProgram::Unified, 16);
// The dither piece stands before the main that calls it. No point light pieces are joined in, so
// this receiver is lit by its layer's light texture and base light alone.
const std::string decorReceiverFragment = Join({kReceiverHeader, kDitherPiece, kReceiverMain});

}  // namespace infra::render_internal
