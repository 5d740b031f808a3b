/*
 * Implements the mission's sky. Fields and console commands on the server set the sky box
 * textures, cloud layers, fog and wind, and packUpdate sends them to each client copy;
 * unpackUpdate stores them, and clientSetup then rebuilds the geometry. Each frame the client's
 * renderObject fills the screen with the fog colour. skyPass then draws the sky box around the
 * camera, the cloud layers clipped to stay above the fog bands, and the bands themselves, and it
 * advances the storm and oscillating fog of the height fog volumes. All cloud layers read and
 * write one file-level storm state, and the wind is also kept in a file-level vector that
 * getWindVelocity reports.
 */
#include "terrain/sky.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sgUtil.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(Sky, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(Sky, "The mission's sky: a textured sky box with up to three drifting cloud layers, the "
                     "distance fog and up to three height fog volumes, and the wind. One per mission; every "
                     "client draws it around the camera before everything else.");

// Client preferences, registered as console variables in consoleInit; skyPass and renderSkyBox
// read them on every frame.
bool Sky::smCloudsOn = true;
S32 Sky::smNumCloudLayers = 3;
bool Sky::smSkyOn = true;

namespace
{
// $TypeMasks::EnvironmentObjectType.
const U32 EnvironmentTypeMask = 2;
// Half the side of the object box set in onAdd, large enough that the sky is never culled by its
// bounds.
const F32 BoxExtent = 1e9f;
// Lowest height of the upper fog band.
const F32 MinBandHeight = 60.0f;
// Simulation milliseconds per time unit of the storms and the drift.
const F32 MsToUnits = 0.03125f;

// The one storm state shared by every cloud layer and every Sky; each SkyCloudLayer constructor
// resets part of it.
SkyStormState sStorm = {false, 0, 3, 0, 120, 0.0f, false, false, 1.0f};
// The program's wind: precipitation reads it.
Point3F sWindVelocity(0.0f, 0.0f, 0.0f);

// A colour channel as the byte drawing uses; wraps like the 8-bit store of
// an integer (components of 128.0 give 128).
U8 channelByte(F32 value, bool roundUp)
{
   // Example: 0.5 scales to 127.5, which gives 128 when rounding up and 127 when truncating; 1.2
   // gives 306, stored as 50.
   const F32 scaled = value * 255.0f;
   const F32 whole = roundUp ? std::ceil(scaled) : std::trunc(scaled);
   // Values outside the 32-bit integer range, and NaN, give 0 rather than an undefined conversion.
   if (!(std::fabs(whole) < 2147483648.0f)) return 0;
   return U8(S32(whole) & 0xFF);
}

// "r g b [a]" integers over 255; fewer than three leave the colour alone.
void scanThemeColor(const char* text, ColorF& color, bool withAlpha)
{
   // Example: "255 128 0" sets red 1, green about 0.502 and blue 0; "255 128" reads two numbers
   // and changes nothing.
   if (!text || !text[0]) return;
   S32 r = 0, g = 0, b = 0, a = 0;
   const S32 read = withAlpha ? std::sscanf(text, "%d %d %d %d", &r, &g, &b, &a)
                              : std::sscanf(text, "%d %d %d", &r, &g, &b);
   // Partial input leaves the colour as it was, because the stores below happen only after three
   // numbers are read.
   if (read < 3) return;
   const F32 scale = 1.0f / 255.0f;
   color.red = F32(r) * scale;
   color.green = F32(g) * scale;
   color.blue = F32(b) * scale;
   if (withAlpha && read == 4) color.alpha = F32(a) * scale;
}

// A grid point with what the clipper carries along.
struct CloudVertex
{
   // Texture coordinates, edge alpha and storm alpha travel with the position so that clipped
   // points get interpolated values.
   Point3F p;
   F32 u, v, alpha, storm;
};

// A fixed-size polygon that the clipper rewrites in place; count is the number of valid points.
struct CloudWinding
{
   enum
   {
      MaxPoints = 128
   };
   CloudVertex points[MaxPoints];
   U32 count;
};

CloudVertex lerpVertex(const CloudVertex& a, F32 da, const CloudVertex& b, F32 db)
{
   // t is the fraction of the way from a to b where the signed distance crosses zero. The clipper
   // calls this only on edges whose ends lie on opposite sides, so da - db is not zero.
   const F32 t = da / (da - db);
   CloudVertex out;
   out.p = a.p + (b.p - a.p) * t;
   out.u = a.u + (b.u - a.u) * t;
   out.v = a.v + (b.v - a.v) * t;
   out.alpha = a.alpha + (b.alpha - a.alpha) * t;
   out.storm = a.storm + (b.storm - a.storm) * t;
   return out;
}

// Keeps the front side of the winding; points within 0.005 of the plane
// count as on it.
void clipCloudWinding(const PlaneF& plane, CloudWinding& winding)
{
   // The epsilon band puts points that lie almost on the plane in side 0; such points are kept,
   // and no intersection is made next to them.
   const F32 epsilon = 0.005f;
   const U32 count = winding.count;
   AssertFatal(count <= CloudWinding::MaxPoints, "Sky: cloud winding too large");
   F32 dist[CloudWinding::MaxPoints];
   S32 side[CloudWinding::MaxPoints];
   // The walk starts at a point strictly in front, so each run of points behind the plane is
   // entered and left within one pass.
   S32 first = -1;
   for (U32 i = 0; i < count; i++)
   {
      dist[i] = plane.distToPlane(winding.points[i].p);
      side[i] = dist[i] >= epsilon ? 1 : (dist[i] <= -epsilon ? -1 : 0);
      if (first < 0 && side[i] == 1) first = S32(i);
   }
   // No point strictly in front means the whole polygon is behind or on the plane, so it is
   // dropped.
   if (first < 0)
   {
      winding.count = 0;
      return;
   }
   // Twice the capacity, because every kept point can be followed by an intersection point before
   // the final size check.
   CloudVertex result[CloudWinding::MaxPoints * 2];
   U32 resultCount = 0;
   U32 walked = 0;
   while (walked < count)
   {
      // walked counts both the points copied and the points skipped, so the loop covers each
      // original point once.
      const U32 i = (U32(first) + walked) % count;
      result[resultCount++] = winding.points[i];
      walked++;
      U32 j = (i + 1) % count;
      // Only an edge that leads into a point behind the plane needs intersection points; other
      // points are copied as they are.
      if (side[j] != -1) continue;
      // An on-plane point stands in for the entry crossing, so an intersection is added only when
      // leaving a point strictly in front.
      if (side[i] == 1)
         result[resultCount++] = lerpVertex(winding.points[i], dist[i], winding.points[j], dist[j]);
      // Skips the whole run of points behind the plane; the run cannot wrap past first, because
      // first is in front.
      while (side[(j + 1) % count] == -1)
      {
         j = (j + 1) % count;
         walked++;
      }
      walked++;
      const U32 next = (j + 1) % count;
      // The exit crossing, on the edge from the last point behind the plane to the first point
      // that is not behind it.
      result[resultCount++] = lerpVertex(winding.points[j], dist[j], winding.points[next], dist[next]);
   }
   AssertFatal(resultCount <= CloudWinding::MaxPoints, "Sky: clipped cloud winding too large");
   for (U32 i = 0; i < resultCount; i++)
      winding.points[i] = result[i];
   winding.count = resultCount;
}

// Clamps value to [low, high]; low is returned when value is below it, so low must not exceed
// high.
F32 clampUnit(F32 value, F32 low, F32 high)
{
   return value < low ? low : (value > high ? high : value);
}

// Accepts "true" in any case, or any text that reads as a non-zero number; "yes" and "" are false.
bool textBool(const char* text)
{
   return dStricmp(text, "true") == 0 || dAtof(text) != 0.0f;
}
} // namespace

// ---- cloud layers ---------------------------------------------------------------

SkyCloudLayer::SkyCloudLayer()
    : mSpeed(1.0f, 1.0f), mCentreHeight(0.5f), mRingHeight(0.45f), mEdgeHeight(0.4f), mLastTime(0), mDt(0.0f),
      mOffsetU(0.0f), mOffsetV(0.0f), mTexScaleU(1.0f), mTexScaleV(1.0f), mStormOffset(0.0f, 0.0f),
      mStormSpeed(0.0f, 0.0f)
{
   // The point grid starts flat at the origin and fully storm-lit; setPoints and drift fill in the
   // real values.
   for (U32 i = 0; i < PointCount; i++)
   {
      mPoints[i].set(0.0f, 0.0f, 0.0f);
      mAlphas[i] = 0.0f;
      mTexCoords[i][0] = mTexCoords[i][1] = 0.0f;
      mStormAlphas[i] = 1.0f;
      mStormRestAlphas[i] = 1.0f;
   }
   // Every layer constructed resets the shared storm to inactive, with no layer selected and a
   // unit cloud radius.
   sStorm.active = false;
   sStorm.state = 0;
   sStorm.layer = 3;
   sStorm.fadeRate = 0.0f;
   sStorm.cloudRadius = 1.0f;
}

// Gives the Sky access to the shared storm state, for example so that buildGeometry can set the
// cloud radius.
SkyStormState& SkyCloudLayer::storm()
{
   return sStorm;
}

// Alpha by distance from the dome's axis as a share of the radius. Beyond 0.9 it is 0, and within
// 0.5 it is 1. In between it is 1.3 minus the share, so it jumps from 0 to 0.4 at 0.9 (for
// example, 0.7 gives 0.6).
F32 SkyCloudLayer::cloudAlpha(F32 distanceOverRadius)
{
   const F32 a = 1.3f - distanceOverRadius;
   if (a < 0.4f) return 0.0f;
   if (a > 0.8f) return 1.0f;
   return a;
}

// Example: 0.5 puts the centre at 0.5, the ring around it at 0.45, and the outer rim at a fixed
// 0.05 of the radius.
void SkyCloudLayer::setHeights(F32 percentage)
{
   mCentreHeight = percentage;
   mRingHeight = percentage - 0.05f;
   mEdgeHeight = 0.05f;
}

// Builds a 5 by 5 grid spanning -r to r with a spacing of r/2, using heights from setHeights, then
// sets each point's edge alpha. It needs storm().cloudRadius to be set first, which buildGeometry
// does.
void SkyCloudLayer::setPoints()
{
   const F32 r = sStorm.cloudRadius;
   for (U32 row = 0; row < GridSide; row++)
      for (U32 column = 0; column < GridSide; column++)
      {
         const bool outer = row == 0 || row == 4 || column == 0 || column == 4;
         const bool centre = row == 2 && column == 2;
         const F32 height = outer ? mEdgeHeight : (centre ? mCentreHeight : mRingHeight);
         // Example with r = 100: column 0 and row 0 give (-100, 100), and column 2 and row 2 give
         // (0, 0) at 100 times the centre height.
         mPoints[row * GridSide + column].set(-r + F32(column) * r / 2.0f, r - F32(row) * r / 2.0f,
                                              r * height);
      }
   // Corners are pulled out along their diagonal so the dome's rim rounds off:
   // D + 2 (M - D), M the middle of the two edge neighbours, D the inner
   // diagonal neighbour.
   const U32 corners[4][4] = {{0, 1, 5, 6}, {4, 3, 9, 8}, {20, 21, 15, 16}, {24, 23, 19, 18}};
   for (const auto& c : corners)
   {
      const Point3F mid = (mPoints[c[1]] + mPoints[c[2]]) * 0.5f;
      const Point3F& diagonal = mPoints[c[3]];
      mPoints[c[0]] = diagonal + (mid - diagonal) * 2.0f;
   }
   // Alpha uses horizontal distance only. The outer row and column are at r or beyond and get 0,
   // the points at (±r/2, ±r/2) get about 0.59, the points at (±r/2, 0) get 0.8, and the centre
   // gets 1.
   for (U32 i = 0; i < PointCount; i++)
   {
      const F32 d = std::sqrt(mPoints[i].x * mPoints[i].x + mPoints[i].y * mPoints[i].y);
      mAlphas[i] = cloudAlpha(d / r);
   }
}

void SkyCloudLayer::advanceTime(U32 layerCount, U32 now)
{
   mDt = 1.0f;
   sStorm.layerCount = layerCount;
   // U32 subtraction stays correct across timer wraparound; 64 ms between frames gives a step of 2
   // units. The first call uses 1 unit.
   if (mLastTime != 0) mDt = F32(now - mLastTime) * MsToUnits;
   mLastTime = now;
}

void SkyCloudLayer::drift()
{
   // Kept in (-1, 1) by dropping the whole part towards zero.
   mOffsetU += mSpeed.x * mDt;
   // Subtracting the floor for positive speeds keeps the offset in [0, 1), and subtracting the
   // ceiling for negative speeds keeps it in (-1, 0]; for example, 1.3 becomes 0.3.
   mOffsetU -= mSpeed.x < 0.0f ? std::ceil(mOffsetU) : std::floor(mOffsetU);
   mOffsetV += mSpeed.y * mDt;
   mOffsetV -= mSpeed.y < 0.0f ? std::ceil(mOffsetV) : std::floor(mOffsetV);
   // u grows with the column and v with the row, each scaled per layer and shifted by the drift
   // offset; v subtracts its offset, so it moves opposite to u for the same sign of speed.
   for (U32 row = 0; row < GridSide; row++)
      for (U32 column = 0; column < GridSide; column++)
      {
         F32* t = mTexCoords[row * GridSide + column];
         t[0] = F32(column) * mTexScaleU + mOffsetU;
         t[1] = F32(row) * mTexScaleV - mOffsetV;
      }
}

// Advances the storm on the layer it is currently on. The disc moves, a fade in or fade out runs,
// or the storm alpha is shaped around the disc's centre. render calls this only for the layer
// whose index matches the storm's layer.
void SkyCloudLayer::stormStep()
{
   const F32 r = sStorm.cloudRadius;
   if (!sStorm.fadingIn && !sStorm.fadingOut)
   {
      // The disc moves only while no fade is running, so a fade holds it in place until the fade
      // ends.
      mStormOffset = mStormOffset + mStormSpeed * mDt;
      const bool alongX = sStorm.axis == 120;
      const F32 w = alongX ? mStormOffset.x : mStormOffset.y;
      const F32 s = alongX ? mStormSpeed.x : mStormSpeed.y;
      // State 1 brings the storm in: once the disc crosses the centre along its main axis in its
      // direction of travel, the layer starts fading fully in.
      if (sStorm.state == 1)
      {
         // The disc has reached the middle.
         if ((s > 0.0f && w > 0.0f) || (s < 0.0f && w < 0.0f)) sStorm.fadingIn = true;
      }
      else if (sStorm.state == 2)
      {
         // The disc has left.
         if ((s > 0.0f && w > 2.0f * r) || (s < 0.0f && w < -2.0f * r))
         {
            // State 2 clears the storm from the top layer down. When the storm moves below layer 0
            // it becomes inactive; otherwise the next layer fades back to its rest alphas.
            sStorm.layer--;
            sStorm.active = sStorm.layer >= 0;
            if (sStorm.active)
            {
               sStorm.fadingOut = true;
               return;
            }
         }
      }
   }

   // Fade in raises each point by fadeRate per time unit, up to 1. When every point reaches 1, the
   // storm moves up one layer and stays active only while layers remain.
   if (sStorm.fadingIn)
   {
      bool all = true;
      for (U32 i = 0; i < PointCount; i++)
      {
         mStormAlphas[i] = std::min(mStormAlphas[i] + sStorm.fadeRate * mDt, 1.0f);
         all = all && mStormAlphas[i] == 1.0f;
      }
      if (all)
      {
         sStorm.layer++;
         sStorm.active = sStorm.layer < S32(sStorm.layerCount);
         sStorm.fadingIn = false;
      }
   }
   else if (sStorm.fadingOut)
   {
      // Fade out lowers each point toward its own rest alpha, never below it, and stops once all
      // points have reached it.
      bool all = true;
      for (U32 i = 0; i < PointCount; i++)
      {
         mStormAlphas[i] = std::max(mStormAlphas[i] - sStorm.fadeRate * mDt, mStormRestAlphas[i]);
         all = all && mStormAlphas[i] == mStormRestAlphas[i];
      }
      if (all) sStorm.fadingOut = false;
   }
   else
   {
      // Outside a fade, alpha is 1 at the disc's centre and falls linearly to 0 at a distance of
      // one cloud radius.
      const Point3F centre(mStormOffset.x, mStormOffset.y, 0.0f);
      for (U32 i = 0; i < PointCount; i++)
         mStormAlphas[i] = clampUnit(1.0f - (mPoints[i] - centre).len() / r, 0.0f, 1.0f);
   }
}

// Places the storm disc for this layer from the layer's drift direction. The dominant axis decides
// whether the disc starts 2r out along x or along y, with the other coordinate kept on the drift's
// line through the centre.
void SkyCloudLayer::startStormPath(F32 speed, F32 fadeRate)
{
   const F32 r = sStorm.cloudRadius;
   const F32 sx = mSpeed.x, sy = mSpeed.y;
   const F32 k = sx != 0.0f ? sy / sx : 0.0f;
   // Example: r = 100 and drift (0.002, 0.001) give k = 0.5, a start at (200, 100) and an x speed
   // of -speed, so the disc heads toward the centre; the axis is marked 120.
   if (std::fabs(sx) >= std::fabs(sy))
   {
      mStormOffset.x = sx < 0.0f ? -2.0f * r : 2.0f * r;
      mStormOffset.y = k * mStormOffset.x;
      mStormSpeed.x = mStormOffset.x > 0.0f ? -speed : speed;
      mStormSpeed.y = k * mStormOffset.x > 0.0f ? -(k * speed) : k * speed;
      sStorm.axis = 120;
   }
   else
   {
      mStormOffset.y = sy < 0.0f ? 2.0f * r : -2.0f * r;
      mStormOffset.x = k * mStormOffset.y;
      mStormSpeed.y = mStormOffset.y > 0.0f ? -speed : speed;
      // A drift along y alone (k = 0) moves the disc along y only.
      if (k == 0.0f)
         mStormSpeed.x = 0.0f;
      else
         mStormSpeed.x = k * mStormOffset.y > 0.0f ? -(speed / k) : speed / k;
      sStorm.axis = 121;
   }
   sStorm.fadeRate = fadeRate;
   // Rest alphas fall off with the point's full 3-D distance from the origin, so points high on
   // the dome rest dimmer than the horizontal distance alone would give.
   for (U32 i = 0; i < PointCount; i++)
      mStormRestAlphas[i] = clampUnit(1.0f - mPoints[i].len() / r, 0.0f, 1.0f);
   // A clearing storm starts with the disc at the centre instead of outside the dome.
   if (sStorm.state == 2) mStormOffset.set(0.0f, 0.0f);
}

// Draws one cloud layer for frame time now. index is this layer's position, and planes are the
// four planes that keep the clouds above the fog band.
void SkyCloudLayer::render(U32 layerCount, U32 now, U32 index, const PlaneF planes[4])
{
   // Time advances even for layers that are skipped, so a hidden layer does not take one large
   // step when it shows again.
   advanceTime(layerCount, now);
   // While a storm is active, layers above its current layer are hidden.
   if (!mTexture || (sStorm.active && sStorm.layer < S32(index))) return;
   drift();
   if (sStorm.active && S32(index) == sStorm.layer) stormStep();

   glBindTexture(GL_TEXTURE_2D, mTexture.getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Each of the 16 grid cells is drawn as its own polygon after clipping, because a clip can turn
   // a quad into more or fewer points.
   for (U32 row = 0; row < GridSide - 1; row++)
      for (U32 column = 0; column < GridSide - 1; column++)
      {
         const U32 k = row * GridSide + column;
         const U32 corner[4] = {k, k + GridSide, k + GridSide + 1, k + 1};
         CloudWinding winding;
         winding.count = 4;
         for (U32 c = 0; c < 4; c++)
         {
            CloudVertex& v = winding.points[c];
            v.p = mPoints[corner[c]];
            v.u = mTexCoords[corner[c]][0];
            v.v = mTexCoords[corner[c]][1];
            v.alpha = mAlphas[corner[c]];
            v.storm = mStormAlphas[corner[c]];
         }
         // The loop stops early once a plane removes the whole cell.
         for (U32 p = 0; p < 4 && winding.count; p++)
            clipCloudWinding(planes[p], winding);
         if (!winding.count) continue;
         glBegin(GL_POLYGON);
         for (U32 c = 0; c < winding.count; c++)
         {
            const CloudVertex& v = winding.points[c];
            // Vertex colour is white, so with modulate the texture shows as it is, faded by the
            // edge alpha times the storm alpha.
            glColor4f(1.0f, 1.0f, 1.0f, v.alpha * v.storm);
            glTexCoord2f(v.u, v.v);
            glVertex3f(v.p.x, v.p.y, v.p.z);
         }
         glEnd();
      }
   glDisable(GL_BLEND);
}

// ---- the sky object -------------------------------------------------------------

Sky::Sky()
    : mMaterialListName(nullptr), mVisibleDistance(250.0f), mFogDistance(250.0f),
      mFogColor(128.0f, 128.0f, 128.0f, 1.0f), mWindVelocity(1.0f, 0.0f, 0.0f),
      mWindEffectPrecipitation(false), mSolidColor(0.0f, 1.0f, 0.0f, 0.0f), mUseSkyTextures(true),
      mRenderBottomTexture(false), mNoRenderBans(false), mNumCloudLayers(0), mNumFogVolumes(0),
      mFogLine(0.0f), mStormCloudState(0), mStormCloudDuration(0.0f), mStormCloudSpeed(0.0f),
      mStormCloudFadeRate(0.0f), mStormFogDirection(0), mStormFogTarget(-1.0f), mStormFogDuration(0.0f),
      mStormFogStartTime(0), mStormFogLayer(0), mStormFogClientStart(0),
      // A volume not in a storm holds percentage 1, so the first storm fog
      // starts from there.
      mStormFogStart(1.0f), mStormFogVolume(-1), mRealFogOn(0), mRealFogMax(0.0f), mRealFogMin(0.0f),
      mRealFogSpeed(0.0f), mStormCloudsOn(true), mStormFogOn(false), mFogVolumesDirty(true),
      mLastVisibleDistance(-1.0f), mSavedForce16(false), mSavedPaletted(false), mWindDirection(1.0f, 0.0f),
      mRadius(0.0f), mHalfSize(0.0f), mHorizonHeight(0.0f), mTopCentre(0.0f, 0.0f, 0.0f)
{
   // Marks the sky as an environment object for scene and type-mask queries.
   mTypeMask = EnvironmentTypeMask;
   // ScopeAlways sends the sky to every client whatever the camera sees.
   mNetFlags |= ScopeAlways | Ghostable;
   for (U32 i = 0; i < MaxCloudLayers; i++)
   {
      mCloudText[i] = gStringTable->insert("");
      mCloudHeightPer[i] = 0.0f;
      // Default drift speeds of 0.0001, 0.0002 and 0.0003 make each higher layer move faster.
      mCloudSpeed[i] = 0.0001f * F32(i + 1);
   }
   for (U32 i = 0; i < MaxFogVolumes; i++)
   {
      // A visible distance of -1 in the first volume ends the volume list, so a new sky has no fog
      // volumes.
      mFogVolumes[i].visibleDistance = i == 0 ? -1.0f : 0.0f;
      mFogVolumes[i].minHeight = 0.0f;
      mFogVolumes[i].maxHeight = 0.0f;
      mFogVolumes[i].percentage = 1.0f;
      mFogVolumes[i].color.set(128.0f, 128.0f, 128.0f, 1.0f);
      mFogStorm[i] = {false, 0, 0.0f, 1.0f, 0.0f};
   }
   std::memset(mFogColorBytes, 0, sizeof(mFogColorBytes));
   std::memset(mSolidColorBytes, 0, sizeof(mSolidColorBytes));
   for (U32 i = 0; i < 5; i++)
      mTopRing[i] = mBottomRing[i] = Point3F(0.0f, 0.0f, 0.0f);
   for (U32 i = 0; i < 4; i++)
      mBoxTexCoords[i].set(0.0f, 0.0f);
}

Sky::~Sky() {}

void Sky::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Media");
   addField("materialList", TypeFilename, Offset(mMaterialListName, Sky), 1, nullptr,
            "The .dml material list of the sky: six sky-box faces, the environment map, then up to three "
            "cloud layer textures. A list that cannot be loaded refuses the sky (a later change to such a "
            "list keeps the old one).");
   endGroup("Media");
   addGroup("Clouds");
   addField("cloudText", TypeString, Offset(mCloudText, Sky), MaxCloudLayers, nullptr,
            "Text kept with each of the three cloud layers and sent to clients; the cloud textures "
            "themselves come from materialList.");
   addField("cloudHeightPer", TypeF32, Offset(mCloudHeightPer, Sky), MaxCloudLayers, nullptr,
            "Height of each cloud layer's dome at its centre, as a share of the cloud radius (the rim sits "
            "at 0.05). Clouds are drawn only while $pref::CloudsOn and $pref::SkyOn are true, and no more "
            "layers than $pref::NumCloudLayers.");
   addField("cloudSpeed1", TypeF32, Offset(mCloudSpeed[0], Sky), 1, nullptr,
            "How fast the first cloud layer drifts with the wind, in texture lengths per 32 ms.");
   addField("cloudSpeed2", TypeF32, Offset(mCloudSpeed[1], Sky), 1, nullptr,
            "How fast the second cloud layer drifts with the wind, in texture lengths per 32 ms.");
   addField("cloudSpeed3", TypeF32, Offset(mCloudSpeed[2], Sky), 1, nullptr,
            "How fast the third cloud layer drifts with the wind, in texture lengths per 32 ms.");
   endGroup("Clouds");
   addGroup("Visibility");
   addField("visibleDistance", TypeF32, Offset(mVisibleDistance, Sky), 1, nullptr,
            "Distance in world units beyond which nothing is drawn; the distance fog is complete there. "
            "Scaled by $pref::visibleDistanceMod.");
   endGroup("Visibility");
   addGroup("Fog");
   addField("fogDistance", TypeF32, Offset(mFogDistance, Sky), 1, nullptr,
            "Distance in world units at which the distance fog begins; it thickens up to visibleDistance.");
   addField("fogColor", TypeColorF, Offset(mFogColor, Sky), 1, nullptr,
            "Colour of the distance fog, and of the sky's haze at the horizon; with $specialFog false also "
            "the colour of the fog volumes. On each client $WorldThemeFogColor (\"r g b\", 0 to 255), when "
            "set, replaces it.");
   addField("fogStorm1", TypeBool, Offset(mFogStorm[0].flag, Sky), 1, nullptr,
            "The first fog volume takes part in storm fog (stormFog); it then starts cleared.");
   addField("fogStorm2", TypeBool, Offset(mFogStorm[1].flag, Sky), 1, nullptr,
            "The second fog volume takes part in storm fog (stormFog); it then starts cleared.");
   addField("fogStorm3", TypeBool, Offset(mFogStorm[2].flag, Sky), 1, nullptr,
            "The third fog volume takes part in storm fog (stormFog); it then starts cleared.");
   // visibleDistance, minHeight, maxHeight of each volume as one point.
   addField(
       "fogVolume1", TypePoint3F, Offset(mFogVolumes[0].visibleDistance, Sky), 1, nullptr,
       "First height fog volume: \"visibleDistance minHeight maxHeight\" in world units; the fog's visible "
       "distance inside it and the heights it spans. A visible distance of 0 or -1 ends the list.");
   addField("fogVolume2", TypePoint3F, Offset(mFogVolumes[1].visibleDistance, Sky), 1, nullptr,
            "Second height fog volume: \"visibleDistance minHeight maxHeight\" in world units; used only "
            "when the first is set.");
   addField("fogVolume3", TypePoint3F, Offset(mFogVolumes[2].visibleDistance, Sky), 1, nullptr,
            "Third height fog volume: \"visibleDistance minHeight maxHeight\" in world units; used only when "
            "the first two are set.");
   addField("fogVolumeColor1", TypeColorF, Offset(mFogVolumes[0].color, Sky), 1, nullptr,
            "Colour of the first fog volume, used only while $specialFog is true on the client; otherwise "
            "the volume fogs in fogColor like the distance fog.");
   addField("fogVolumeColor2", TypeColorF, Offset(mFogVolumes[1].color, Sky), 1, nullptr,
            "Colour of the second fog volume, used only while $specialFog is true on the client; otherwise "
            "the volume fogs in fogColor like the distance fog.");
   addField("fogVolumeColor3", TypeColorF, Offset(mFogVolumes[2].color, Sky), 1, nullptr,
            "Colour of the third fog volume, used only while $specialFog is true on the client; otherwise "
            "the volume fogs in fogColor like the distance fog.");
   endGroup("Fog");
   addGroup("Wind");
   addField("windVelocity", TypePoint3F, Offset(mWindVelocity, Sky), 1, nullptr,
            "The wind in world units per second. Particles (by their windCoefficient) and, with "
            "windEffectPrecipitation, precipitation are pushed toward minus this vector, so it points where "
            "the wind comes from; its horizontal direction drives the clouds.");
   addField("windEffectPrecipitation", TypeBool, Offset(mWindEffectPrecipitation, Sky), 1, nullptr,
            "Let the wind move precipitation: its drops drift by minus windVelocity divided by their mass each "
            "tick. False (the default) leaves them untouched by the wind.");
   endGroup("Wind");
   addGroup("Misc");
   addField("SkySolidColor", TypeColorF, Offset(mSolidColor, Sky), 1, nullptr,
            "Colour the sky is filled with instead of its textures when useSkyTextures is false or "
            "$pref::SkyOn is off.");
   addField("useSkyTextures", TypeBool, Offset(mUseSkyTextures, Sky), 1, nullptr,
            "Draw the sky box's textures; false fills the sky with SkySolidColor.");
   addField("renderBottomTexture", TypeBool, Offset(mRenderBottomTexture, Sky), 1, nullptr,
            "Also draw the bottom face of the sky box (the sixth texture).");
   addField("noRenderBans", TypeBool, Offset(mNoRenderBans, Sky), 1, nullptr,
            "Leave out the fog bands drawn over the sky box at the horizon, and do not cut the sky box off "
            "below them.");
   endGroup("Misc");
}

void Sky::consoleInit()
{
   Con::addVariable("$pref::CloudsOn", TypeBool, &smCloudsOn);
   Con::addVariable("$pref::NumCloudLayers", TypeS32, &smNumCloudLayers);
   Con::addVariable("$pref::SkyOn", TypeBool, &smSkyOn);
}

// ---- life cycle ---------------------------------------------------------------

void Sky::countFogVolumes()
{
   // Counts the leading volumes only: distances of 300, 0 and 200 give one volume, because the
   // zero stops the count.
   mNumFogVolumes = 0;
   while (mNumFogVolumes < MaxFogVolumes && mFogVolumes[mNumFogVolumes].visibleDistance != -1.0f &&
          mFogVolumes[mNumFogVolumes].visibleDistance != 0.0f)
      mNumFogVolumes++;
}

// Adds the sky on the server or on a client. Both sides set a huge box and the fog volume count. A
// client loads its textures and builds geometry; the server publishes the wind and names the
// object "Sky".
bool Sky::onAdd()
{
   // Every client loads the list when its copy is added and fails without
   // it: the server refuses a sky its clients could not add.
   if (!isGhost() && !materialListLoads(mMaterialListName))
   {
      Con::errorf("Sky::onAdd - cannot load the material list '%s'.",
                  mMaterialListName ? mMaterialListName : "");
      return false;
   }
   if (!Parent::onAdd()) return false;
   // Records the accepted list name so that onStaticModified can restore it later.
   mGoodMaterialListName = mMaterialListName;
   mObjectBox.min.set(-BoxExtent, -BoxExtent, -BoxExtent);
   mObjectBox.max.set(BoxExtent, BoxExtent, BoxExtent);
   resetWorldBox();

   countFogVolumes();
   // Volumes that take part in storm fog start cleared (percentage 0), and the others start at
   // full strength.
   for (U32 i = 0; i < mNumFogVolumes; i++)
      mFogVolumes[i].percentage = mFogStorm[i].flag ? 0.0f : 1.0f;

   if (isGhost())
   {
      // The client's theme colour overrides the mission's fog colour before applyVisibility passes
      // it to the scene graph.
      scanThemeColor(Con::getVariable("$WorldThemeFogColor"), mFogColor, false);
      if (!loadMaterialList())
      {
         Con::errorf("Sky::onAdd - cannot load the material list '%s'.",
                     mMaterialListName ? mMaterialListName : "");
         return false;
      }
      clientSetup();
   }
   else
   {
      // Sets the file-level wind and marks WindMask, so the first update carries it.
      setWindVelocity(mWindVelocity);
      assignName("Sky");
   }
   // applyVisibility needs the scene graph, so it runs only after the sky is in the scene.
   addToScene();
   applyVisibility();
   return true;
}

void Sky::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

// A change made in the inspector recounts the volumes and resends all settings and the visibility.
void Sky::inspectPostApply()
{
   countFogVolumes();
   setMaskBits(InitMask | VisibilityMask);
}

// Reads a material list by resource name and leaves the name's directory in path. "sky/day.dml"
// gives "sky", and a name with no slash gives "". Returns false for an empty or rejected name, a
// missing resource manager, a missing stream, or a failed read.
bool Sky::readMaterialList(const char* name, MaterialList& list, char (&path)[1024])
{
   name = name ? name : "";
   // The name comes from the server: one leaving the resource tree is
   // treated like a missing file.
   if (!name[0] || !ResourceManager::isSafeFileName(name) || !gResourceManager) return false;
   dSprintf(path, sizeof(path), "%s", name);
   char* slash = std::strrchr(path, '/');
   if (slash)
      *slash = 0;
   else
      path[0] = 0;

   Stream* stream = gResourceManager->openStream(name);
   if (!stream) return false;
   const bool read = list.read(*stream);
   gResourceManager->closeStream(stream);
   return read;
}

// Checks whether a list can load without touching the sky's own materials, using a temporary list.
bool Sky::materialListLoads(const char* name)
{
   MaterialList list;
   char path[1024];
   return readMaterialList(name, list, path) && list.canLoad(path[0] ? path : nullptr);
}

void Sky::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // A client copy whose list does not load fails to add and ends its
   // connection: once added, the server keeps only lists it can load.
   if (!slotName || dStricmp(slotName, "materialList") || !isProperlyAdded() || isGhost()) return;
   // The names are compared as pointers, so the same text at another address still goes through
   // the load check.
   if (mMaterialListName == mGoodMaterialListName) return;
   if (!materialListLoads(mMaterialListName))
   {
      Con::errorf("Sky::materialList - cannot load the material list '%s'; keeping '%s'.",
                  mMaterialListName ? mMaterialListName : "", mGoodMaterialListName ? mGoodMaterialListName : "");
      mMaterialListName = mGoodMaterialListName;
      return;
   }
   mGoodMaterialListName = mMaterialListName;
}

// Loads the client's sky box and cloud textures. The cloud layer count is reset first, so a failed
// load leaves no cloud layers to draw.
bool Sky::loadMaterialList()
{
   mNumCloudLayers = 0;
   char path[1024];
   if (!readMaterialList(mMaterialListName, mMaterials, path)) return false;
   // Wrapping stays on for the list as a whole; the sky box faces alone are clamped below, because
   // the cloud textures must tile as they drift.
   mMaterials.setClamp(false);
   mMaterials.setTextureType(SkyMipTexture);
   if (!mMaterials.load(path[0] ? path : nullptr)) return false;

   // A short list leaves the missing faces empty; entries past the third
   // cloud layer have no use.
   for (U32 i = 0; i < SkyBoxFaces; i++)
   {
      mSkyBoxTextures[i] = i < mMaterials.size() ? mMaterials.getMaterial(i) : TextureRef();
      if (mSkyBoxTextures[i]) mSkyBoxTextures[i].setClamp(true);
   }
   // Each listed entry from the first cloud material onward becomes a layer even when its texture
   // is empty; render skips those layers.
   for (U32 i = FirstCloudMaterial; i < mMaterials.size() && mNumCloudLayers < MaxCloudLayers; i++)
   {
      TextureRef texture = mMaterials.getMaterial(i);
      if (texture) texture.setClamp(false);
      mCloudLayers[mNumCloudLayers++].setTexture(texture);
   }
   return true;
}

// Returns an empty reference when the list is too short to hold the environment map.
TextureRef Sky::getEnvironmentMap()
{
   return EnvironmentMapIndex < mMaterials.size() ? mMaterials.getMaterial(EnvironmentMapIndex)
                                                  : TextureRef();
}

// Rebuilds the client side after any change to the settings. It builds the geometry at the current
// visible distance, turns the wind's horizontal direction into each layer's drift, and reapplies
// fog and visibility.
void Sky::clientSetup()
{
   buildGeometry();
   // A wind with no horizontal part leaves the clouds still.
   const F32 length = std::sqrt(mWindVelocity.x * mWindVelocity.x + mWindVelocity.y * mWindVelocity.y);
   // Example: wind (3, 4, 10) gives the direction (0.6, 0.8); with cloudSpeed1 at 0.0001 the first
   // layer drifts by (0.00006, 0.00008).
   if (length > 0.0f)
      mWindDirection.set(mWindVelocity.x / length, mWindVelocity.y / length);
   else
      mWindDirection.set(0.0f, 0.0f);
   // All three layers are set up, even those with no texture loaded.
   for (U32 i = 0; i < MaxCloudLayers; i++)
   {
      mCloudLayers[i].setHeights(mCloudHeightPer[i]);
      mCloudLayers[i].setSpeed(mWindDirection * mCloudSpeed[i]);
      mCloudLayers[i].setPoints();
   }
   applyVisibility();
}

// Pushes the fog colour, distances and volumes to the scene graph and caches the colour bytes used
// for drawing. It does nothing before the sky has a scene graph.
void Sky::applyVisibility()
{
   SceneGraph* graph = getSceneGraph();
   if (!graph) return;
   // Fog colour bytes round up, while the solid colour below truncates; 0.5 gives 128 here and 127
   // there.
   mFogColorBytes[0] = channelByte(mFogColor.red, true);
   mFogColorBytes[1] = channelByte(mFogColor.green, true);
   mFogColorBytes[2] = channelByte(mFogColor.blue, true);
   mFogColorBytes[3] = 255;
   // Example for 16-bit textures: 183 (0xB7) keeps the nibble 11 and becomes 187 (0xBB), so the
   // cleared screen matches what the textures can show.
   if (TextureManager::smForce16BitTexture)
   {
      // What a 4-bit channel shows: the high nibble repeated.
      for (U32 i = 0; i < 3; i++)
         mFogColorBytes[i] = U8((mFogColorBytes[i] >> 4) * 17);
      graph->setFogColor(ColorI(mFogColorBytes[0], mFogColorBytes[1], mFogColorBytes[2], 255).toColorF());
   }
   else
      graph->setFogColor(mFogColor);
   mSolidColorBytes[0] = channelByte(mSolidColor.red, false);
   mSolidColorBytes[1] = channelByte(mSolidColor.green, false);
   mSolidColorBytes[2] = channelByte(mSolidColor.blue, false);
   graph->setFogDistance(mFogDistance);
   graph->setVisibleDistance(mVisibleDistance);
   graph->setFogVolumes(mNumFogVolumes, mFogVolumes);
   // renderObject compares these with the live texture flags and calls this again when they
   // change.
   mSavedForce16 = TextureManager::smForce16BitTexture;
   mSavedPaletted = TextureManager::smForcePalettedTexture;
}

// ---- wind and server commands ----------------------------------------------------

void Sky::setWindVelocity(const Point3F& velocity)
{
   // The file-level copy lets getWindVelocity answer without a Sky object; it holds the last wind
   // set by any sky, server or client.
   mWindVelocity = velocity;
   sWindVelocity = velocity;
   if (!isGhost()) setMaskBits(WindMask);
}

// Reports the file-level wind, not this object's member.
Point3F Sky::getWindVelocity()
{
   return sWindVelocity;
}

// State 1 brings a storm in and state 2 clears it; the client turns the duration into a speed and
// a fade rate.
void Sky::stormClouds(bool show, F32 duration)
{
   mStormCloudDuration = duration;
   mStormCloudState = show ? 1 : 2;
   setMaskBits(StormCloudMask);
}

void Sky::stormFog(F32 percentage, F32 duration)
{
   mStormFogDuration = duration;
   // A negative target means no storm fog has run yet, so the fall or rise is measured from
   // mStormFogStart. Example: a first call with 0.5 starts from 1 and falls (direction 2); a next
   // call with 0.8 starts from 0.5 and rises (direction 1).
   if (mStormFogTarget >= 0.0f)
   {
      mStormFogDirection = percentage < mStormFogTarget ? 2 : 1;
      mStormFogStart = mStormFogTarget;
   }
   else
      mStormFogDirection = percentage < mStormFogStart ? 2 : 1;
   mStormFogTarget = percentage;
   setMaskBits(StormFogMask);
}

// Stores the oscillating fog settings for the client, where readRealFog turns them into per-volume
// speeds.
void Sky::realFog(bool show, F32 max, F32 min, F32 speed)
{
   mRealFogOn = show ? 1 : 0;
   mRealFogMax = max;
   mRealFogMin = min;
   mRealFogSpeed = speed;
   setMaskBits(RealFogMask);
}

void Sky::stormCloudsShow(bool show)
{
   mStormCloudsOn = show;
   setMaskBits(StormCloudsShowMask);
}

void Sky::stormFogShow(bool show)
{
   mStormFogOn = show;
   setMaskBits(StormFogShowMask);
}

// ---- client weather ---------------------------------------------------------------

void Sky::startStorm(U32 state)
{
   // The storm starts on the bottom layer when coming in and on the top layer when clearing, and
   // it forces storm clouds on.
   sStorm.active = true;
   sStorm.state = state;
   sStorm.layerCount = mNumCloudLayers;
   if (state == 2)
   {
      sStorm.fadingOut = true;
      sStorm.fadingIn = false;
      sStorm.layer = S32(mNumCloudLayers) - 1;
   }
   else
   {
      sStorm.fadingIn = sStorm.fadingOut = false;
      sStorm.layer = 0;
   }
   mStormCloudsOn = true;
   for (U32 i = 0; i < mNumCloudLayers; i++)
      mCloudLayers[i].startStormPath(mStormCloudSpeed, mStormCloudFadeRate);
}

void Sky::startClientStormFog()
{
   // The client-side start time feeds the first time step in updateStormFog.
   mStormFogClientStart = Sim::getCurrentTime();
   // A storm still running is finished at once.
   if (mStormFogOn)
      for (U32 i = 0; i < mNumFogVolumes; i++)
         mFogVolumes[i].percentage = mFogStorm[i].target;
   mStormFogOn = true;
   for (U32 i = 0; i < mNumFogVolumes; i++)
   {
      FogStorm& s = mFogStorm[i];
      // Example: going from 0 to 1 over a duration of 10 with 3 volumes gives 1 / (320 / 3) =
      // 0.009375 per time unit.
      s.speed =
          (mStormFogStart - mFogVolumes[i].percentage) / (mStormFogDuration * 32.0f / F32(mNumFogVolumes));
      s.direction = mStormFogStart < s.target ? 2 : 1;
      // Volumes not flagged for storm fog aim at their current percentage, so they do not change.
      s.target = s.flag ? mStormFogStart : mFogVolumes[i].percentage;
      mStormFogLayer = s.direction == 1 ? 0 : S32(mNumFogVolumes) - 1;
   }
}

void Sky::readRealFog()
{
   // Each volume runs between the minimum and the maximum at its own speed, and the lower volumes
   // are faster. Example: with 3 volumes and speed 0.01, the speeds are -0.09, -0.04 and -0.01,
   // and after the swap of the first two they are -0.04, -0.09 and -0.01.
   if (!mRealFogOn) return;
   for (U32 i = 0; i < mNumFogVolumes; i++)
   {
      const F32 n = F32(mNumFogVolumes - i);
      mFogStorm[i].limit = mRealFogMax;
      mFogStorm[i].target = mRealFogMin;
      mFogStorm[i].speed = -(n * n * mRealFogSpeed);
   }
   std::swap(mFogStorm[0].speed, mFogStorm[1].speed);
}

void Sky::updateStormFog()
{
   // Works one volume at a time, from mStormFogLayer up (direction 1) or down (direction 2). An
   // index outside the array stops the update.
   if (mStormFogLayer < 0 || mStormFogLayer >= S32(MaxFogVolumes)) return;
   const U32 now = Sim::getCurrentTime();
   // Elapsed client time in units of 32 ms; right after a catch-up in unpackUpdate this step
   // covers all the time the server's storm has already run.
   const F32 dt = mStormFogClientStart != 0 ? F32(now - mStormFogClientStart) * MsToUnits : 1.0f;
   Con::printf("OFFSET: %g", dt);
   mStormFogClientStart = now;
   mFogVolumes[mStormFogLayer].percentage += mFogStorm[mStormFogLayer].speed * dt;

   // The loop carries any overshoot into the next volume. Example: a rise from 0.95 to 1.02 with
   // target 1 clamps to 1 and adds 0.02 to the next volume up, which is then checked in turn.
   F32 excess = 0.0f;
   do
   {
      FogVolume& volume = mFogVolumes[mStormFogLayer];
      FogStorm& s = mFogStorm[mStormFogLayer];
      Con::printf("CURRENT: %d PERCENTAGE: %g TIME: %u", mStormFogLayer, volume.percentage, now);
      excess = 0.0f;
      if (s.direction == 1 && s.target <= volume.percentage)
      {
         excess = volume.percentage - s.target;
         volume.percentage = s.target;
         s.direction = 0;
         // When the last volume in the direction of travel reaches its target, the storm fog ends
         // and the next start time is cleared.
         if (mStormFogLayer + 1 < S32(mNumFogVolumes))
         {
            mStormFogLayer++;
            mFogVolumes[mStormFogLayer].percentage += excess;
         }
         else
         {
            mStormFogClientStart = 0;
            mStormFogOn = false;
            Con::printf("FOG IS DONE");
         }
      }
      else if (s.direction == 2 && s.target >= volume.percentage)
      {
         excess = s.target - volume.percentage;
         volume.percentage = s.target;
         s.direction = 0;
         if (mStormFogLayer - 1 >= 0)
         {
            mStormFogLayer--;
            mFogVolumes[mStormFogLayer].percentage -= excess;
         }
         else
         {
            mStormFogClientStart = 0;
            mStormFogOn = false;
            Con::printf("FOG IS DONE");
         }
      }
      else
         break;
   } while (excess > 0.0f && mStormFogOn);

   if (SceneGraph* graph = getSceneGraph()) graph->setFogVolumes(mNumFogVolumes, mFogVolumes);
}

void Sky::updateRealFog()
{
   // Moves each volume by its speed once per frame, without scaling by time. On passing its target
   // it clamps, swaps the target and the limit, and reverses direction, so it swings between the
   // real-fog minimum and maximum.
   for (U32 i = 0; i < mNumFogVolumes; i++)
   {
      FogStorm& s = mFogStorm[i];
      F32& percentage = mFogVolumes[i].percentage;
      percentage += s.speed;
      if ((s.speed < 0.0f && percentage <= s.target) || (s.speed > 0.0f && percentage >= s.target))
      {
         percentage = s.target;
         std::swap(s.target, s.limit);
         s.speed = -s.speed;
      }
   }
   if (SceneGraph* graph = getSceneGraph()) graph->setFogVolumes(mNumFogVolumes, mFogVolumes);
}

// ---- network ----------------------------------------------------------------------

U32 Sky::packUpdate(NetConnection*, U32 mask, BitStream* stream)
{
   // One time value serves both the elapsed storm fog time and the new start stamp, so they agree
   // within one packet.
   const U32 now = Sim::getCurrentTime();
   // The init block carries every setting; unpackUpdate reads it back in this exact order.
   if (stream->writeFlag(mask & InitMask))
   {
      stream->writeString(mMaterialListName ? mMaterialListName : "");
      stream->write(mFogColor.red);
      stream->write(mFogColor.green);
      stream->write(mFogColor.blue);
      stream->write(mNumFogVolumes);
      stream->write(U8(mUseSkyTextures ? 1 : 0));
      stream->write(U8(mRenderBottomTexture ? 1 : 0));
      stream->write(mSolidColor.red);
      stream->write(mSolidColor.green);
      stream->write(mSolidColor.blue);
      stream->write(U8(mWindEffectPrecipitation ? 1 : 0));
      stream->writeFlag(mNoRenderBans);
      // Only the counted volumes are sent; the client keeps its own values for the rest.
      for (U32 i = 0; i < mNumFogVolumes; i++)
      {
         const FogVolume& v = mFogVolumes[i];
         stream->write(v.visibleDistance);
         stream->write(v.minHeight);
         stream->write(v.maxHeight);
         stream->write(v.color.red);
         stream->write(v.color.green);
         stream->write(v.color.blue);
         stream->write(U8(mFogStorm[i].flag ? 1 : 0));
      }
      for (U32 i = 0; i < MaxCloudLayers; i++)
      {
         stream->writeString(mCloudText[i] ? mCloudText[i] : "");
         stream->write(mCloudHeightPer[i]);
         stream->write(mCloudSpeed[i]);
      }
      stream->write(mWindVelocity.x);
      stream->write(mWindVelocity.y);
      stream->write(mWindVelocity.z);
      stream->write(U32(mStormFogVolume));
      const U32 elapsed = now - mStormFogStartTime;
      // A storm fog still running, by elapsed seconds against its duration, is sent with its
      // progress so that a joining client can catch up.
      if (stream->writeFlag(F32(elapsed) * 0.001f < mStormFogDuration))
      {
         stream->write(mStormFogStart);
         stream->write(mStormFogDuration);
         stream->write(mStormFogDirection);
         stream->write(elapsed);
         stream->write(mStormFogTarget);
         Con::printf("WRITE OFFSET: %g", F32(elapsed) * MsToUnits);
      }
   }
   if (stream->writeFlag(mask & StormCloudsShowMask)) stream->write(U8(mStormCloudsOn ? 1 : 0));
   // The two storm fog blocks are left out of an init update, which already carries the running
   // storm.
   if (stream->writeFlag((mask & StormFogShowMask) && !(mask & InitMask)))
      stream->write(U8(mStormFogOn ? 1 : 0));
   if (stream->writeFlag(mask & VisibilityMask))
   {
      stream->write(mVisibleDistance);
      stream->write(mFogDistance);
   }
   if (stream->writeFlag(mask & StormCloudMask))
   {
      stream->write(mStormCloudState);
      stream->write(mStormCloudDuration);
   }
   if (stream->writeFlag((mask & StormFogMask) && !(mask & InitMask)))
   {
      stream->write(mStormFogTarget);
      stream->write(mStormFogDuration);
      stream->write(U32(mStormFogVolume));
      // The stamp marks when this client was told, for the elapsed time sent in a later init
      // block.
      mStormFogStartTime = now;
   }
   if (stream->writeFlag(mask & RealFogMask))
   {
      stream->write(U32(mRealFogOn));
      stream->write(mRealFogMax);
      stream->write(mRealFogMin);
      stream->write(mRealFogSpeed);
   }
   if (stream->writeFlag(mask & WindMask))
   {
      stream->write(mWindVelocity.x);
      stream->write(mWindVelocity.y);
      stream->write(mWindVelocity.z);
   }
   // Returning 0 leaves no mask bits to send again.
   return 0;
}

namespace
{
// Reads a byte as a bool; a failed read leaves value unchanged and returns false.
bool readByteBool(BitStream* stream, bool& value)
{
   U8 byte = value ? 1 : 0;
   if (!stream->read(&byte)) return false;
   value = byte != 0;
   return true;
}
} // namespace

void Sky::unpackUpdate(NetConnection*, BitStream* stream)
{
   if (stream->readFlag())
   {
      // Everything is read before anything is stored: a malformed record
      // changes nothing.
      const char* materialList = stream->readInternedString();
      ColorF fogColor = mFogColor;
      stream->read(&fogColor.red);
      stream->read(&fogColor.green);
      stream->read(&fogColor.blue);
      U32 numFogVolumes = 0;
      stream->read(&numFogVolumes);
      // More volumes than the arrays hold ends the read with an error on the connection before
      // anything is stored.
      if (numFogVolumes > MaxFogVolumes)
      {
         NetConnection::setLastError("Sky::unpackUpdate - %u fog volumes in an update; at most %u.",
                                     numFogVolumes, U32(MaxFogVolumes));
         Con::errorf("Sky::unpackUpdate - %u fog volumes in an update; at most %u.", numFogVolumes,
                     U32(MaxFogVolumes));
         return;
      }
      bool useSkyTextures = mUseSkyTextures, renderBottom = mRenderBottomTexture;
      // Each of these keeps the current setting when its byte cannot be read.
      readByteBool(stream, useSkyTextures);
      readByteBool(stream, renderBottom);
      ColorF solid = mSolidColor;
      stream->read(&solid.red);
      stream->read(&solid.green);
      stream->read(&solid.blue);
      bool windEffect = mWindEffectPrecipitation;
      readByteBool(stream, windEffect);
      const bool noRenderBans = stream->readFlag();
      // Volumes start from the current values, so the ones past the sent count keep their old
      // data.
      FogVolume volumes[MaxFogVolumes];
      bool flags[MaxFogVolumes];
      for (U32 i = 0; i < MaxFogVolumes; i++)
      {
         volumes[i] = mFogVolumes[i];
         flags[i] = mFogStorm[i].flag;
      }
      for (U32 i = 0; i < numFogVolumes; i++)
      {
         stream->read(&volumes[i].visibleDistance);
         stream->read(&volumes[i].minHeight);
         stream->read(&volumes[i].maxHeight);
         stream->read(&volumes[i].color.red);
         stream->read(&volumes[i].color.green);
         stream->read(&volumes[i].color.blue);
         readByteBool(stream, flags[i]);
      }
      InternedString cloudText[MaxCloudLayers];
      F32 heights[MaxCloudLayers], speeds[MaxCloudLayers];
      for (U32 i = 0; i < MaxCloudLayers; i++)
      {
         cloudText[i] = stream->readInternedString();
         heights[i] = mCloudHeightPer[i];
         speeds[i] = mCloudSpeed[i];
         stream->read(&heights[i]);
         stream->read(&speeds[i]);
      }

      // A material list that fails to load here leaves the sky with no cloud layers.
      mMaterialListName = materialList;
      loadMaterialList();
      mFogColor = fogColor;
      mNumFogVolumes = numFogVolumes;
      mUseSkyTextures = useSkyTextures;
      mRenderBottomTexture = renderBottom;
      mSolidColor = solid;
      mWindEffectPrecipitation = windEffect;
      mNoRenderBans = noRenderBans;
      for (U32 i = 0; i < MaxFogVolumes; i++)
      {
         mFogVolumes[i] = volumes[i];
         mFogStorm[i].flag = flags[i];
      }
      for (U32 i = 0; i < MaxCloudLayers; i++)
      {
         mCloudText[i] = cloudText[i];
         mCloudHeightPer[i] = heights[i];
         mCloudSpeed[i] = speeds[i];
      }
      // The set-up uses the wind held before this update.
      clientSetup();
      Point3F wind;
      const bool windRead = stream->read(&wind.x) && stream->read(&wind.y) && stream->read(&wind.z);
      if (windRead) setWindVelocity(wind);
      // mStormFogVolume round-trips through U32; -1 is sent as its all-ones bit pattern and
      // restored by the cast back.
      U32 fogVolume = U32(mStormFogVolume);
      stream->read(&fogVolume);
      mStormFogVolume = S32(fogVolume);

      if (stream->readFlag())
      {
         U32 elapsed = 0;
         stream->read(&mStormFogStart);
         stream->read(&mStormFogDuration);
         stream->read(&mStormFogDirection);
         stream->read(&elapsed);
         stream->read(&mStormFogTarget);
         if (mStormFogDuration != 0.0f)
         {
            const U32 now = Sim::getCurrentTime();
            Con::printf("Server Storm Time: %u", elapsed);
            Con::printf("Get Current Time: %u", now);
            mStormFogOn = true;
            // Backdating the start by the server's elapsed time makes the first update step cover
            // the storm time already spent.
            mStormFogClientStart = now - elapsed;
            Con::printf("READ OFFSET: %g", F32(now - mStormFogClientStart) * MsToUnits);
            for (U32 i = 0; i < mNumFogVolumes; i++)
            {
               FogStorm& s = mFogStorm[i];
               // Flagged volumes jump to the storm's start, and each volume's speed covers the
               // distance to the target in the duration share per volume.
               if (s.flag) mFogVolumes[i].percentage = mStormFogStart;
               s.target = s.flag ? mStormFogTarget : mFogVolumes[i].percentage;
               s.speed = (mStormFogTarget - mFogVolumes[i].percentage) /
                         (mStormFogDuration * 32.0f / F32(mNumFogVolumes));
               s.direction = mStormFogDirection;
               mStormFogLayer = mStormFogDirection == 1 ? 0 : S32(mNumFogVolumes) - 1;
            }
         }
      }
   }

   // The show flag keeps its old value if its byte cannot be read.
   if (stream->readFlag()) readByteBool(stream, mStormCloudsOn);
   if (stream->readFlag())
   {
      readByteBool(stream, mStormFogOn);
      // Turning storm fog off clears the flagged volumes, and the dirty mark makes skyPass hand
      // them to the scene graph.
      if (!mStormFogOn)
      {
         for (U32 i = 0; i < mNumFogVolumes; i++)
            if (mFogStorm[i].flag) mFogVolumes[i].percentage = 0.0f;
         mFogVolumesDirty = true;
      }
   }
   // A new visibility rebuilds the geometry and reapplies fog, since the radius follows the
   // visible distance.
   if (stream->readFlag())
   {
      stream->read(&mVisibleDistance);
      stream->read(&mFogDistance);
      clientSetup();
   }
   if (stream->readFlag())
   {
      stream->read(&mStormCloudState);
      stream->read(&mStormCloudDuration);
      // A zero or negative duration stores the state without starting a storm.
      if (mStormCloudDuration > 0.0f)
      {
         const F32 n = F32(mNumCloudLayers);
         // Example: radius 950, 3 layers and a duration of 10 give a disc speed of 2 * 950 * 4 /
         // 320 = 23.75 and a fade rate of 12 / 320 = 0.0375 per time unit.
         mStormCloudSpeed = 2.0f * mRadius * (n + 1.0f) / (32.0f * mStormCloudDuration);
         if (mNumCloudLayers) mStormCloudFadeRate = n * (n + 1.0f) / (32.0f * mStormCloudDuration);
         startStorm(mStormCloudState);
      }
   }
   if (stream->readFlag())
   {
      // The server's target is where the client's storm fog goes.
      stream->read(&mStormFogStart);
      stream->read(&mStormFogDuration);
      U32 fogVolume = U32(mStormFogVolume);
      stream->read(&fogVolume);
      mStormFogVolume = S32(fogVolume);
      // A zero duration only records the target and volume, and no storm fog starts.
      if (mStormFogDuration != 0.0f) startClientStormFog();
   }
   if (stream->readFlag())
   {
      U32 on = 0;
      stream->read(&on);
      mRealFogOn = S32(on);
      stream->read(&mRealFogMax);
      stream->read(&mRealFogMin);
      stream->read(&mRealFogSpeed);
      // The speeds are set only while real fog is on; turning it off leaves the old speeds in
      // place.
      readRealFog();
   }
   if (stream->readFlag())
   {
      Point3F wind;
      if (stream->read(&wind.x) && stream->read(&wind.y) && stream->read(&wind.z)) setWindVelocity(wind);
   }
}

// ---- geometry and drawing -----------------------------------------------------------

void Sky::buildGeometry()
{
   // The client scene graph's visible distance, times the preference modifier, wins over the
   // stored field when present.
   F32 v = mVisibleDistance;
   if (gClientSceneGraph) v = gClientSceneGraph->getVisibleDistance() * SceneGraph::getVisibleDistanceMod();
   mRadius = 0.95f * v;
   SkyCloudLayer::storm().cloudRadius = mRadius;
   // The box is the cube inscribed in the sphere of radius r.
   const F32 f = mRadius / std::sqrt(3.0f);
   // Example: a visible distance of 1000 gives a radius of 950, a half size of about 548.5 and a
   // horizon height of about 387.8.
   mHalfSize = f;
   mTopRing[0].set(-f, -f, f);
   mTopRing[1].set(f, -f, f);
   mTopRing[2].set(f, f, f);
   mTopRing[3].set(-f, f, f);
   mTopRing[4] = mTopRing[0];
   mBottomRing[0].set(-f, -f, -f);
   mBottomRing[1].set(f, -f, -f);
   mBottomRing[2].set(f, f, -f);
   mBottomRing[3].set(-f, f, -f);
   mBottomRing[4] = mBottomRing[0];
   mTopCentre.set(0.0f, 0.0f, f);
   // The z of (f, 0, f) scaled to length f.
   mHorizonHeight = f / std::sqrt(2.0f);

   // The fog line is the highest top of any counted volume, and never below 0.
   mFogLine = 0.0f;
   for (U32 i = 0; i < mNumFogVolumes; i++)
      mFogLine = std::max(mFogLine, mFogVolumes[i].maxHeight);

   // Half-texel insets keep the clamped edges off the border texels.
   const U32 width = mSkyBoxTextures[0] ? mSkyBoxTextures[0].getWidth() : 512;
   // Example at width 512: the coordinates run from 0.5/512 to 511.5/512, the centres of the edge
   // texels. A zero width falls back to 512.
   const F32 s = F32(width ? width : 512);
   const F32 c = (s - 1.0f) / s, e = 0.5f / s;
   mBoxTexCoords[0].set(e, e);
   mBoxTexCoords[1].set(c + e, e);
   mBoxTexCoords[2].set(e, c + e);
   mBoxTexCoords[3].set(c + e, c + e);
}

void Sky::computeFogBands(F32 z, F32 depth, Bands& bands) const
{
   // Works out where the fog bands sit and how opaque they are for a camera at height z, depth
   // below the fog line. It needs at least one fog volume, since it reads the last one.
   const F32 f = mHalfSize, hh = mHorizonHeight;
   F32 distance[MaxFogVolumes];
   // A volume's distance moves from the global visible distance at percentage 0 to its own
   // distance at percentage 1.
   for (U32 k = 0; k < mNumFogVolumes; k++)
      distance[k] =
          mVisibleDistance + (mFogVolumes[k].visibleDistance - mVisibleDistance) * mFogVolumes[k].percentage;
   const F32 e = distance[mNumFogVolumes - 1];
   F32 h = e;
   // h is the last volume's distance, reduced for the denser fog the camera looks through in the
   // lower volumes. Example: a last volume at 600, a first volume at distance 200 spanning 0 to
   // 50, and the camera at 10 give h = 600 - 40 * 3 = 480.
   for (U32 k = 0; k + 1 < mNumFogVolumes; k++)
   {
      if (!(distance[k] < e) || distance[k] <= 0.0f) continue;
      const F32 m = mFogVolumes[k].maxHeight - std::max(mFogVolumes[k].minHeight, z);
      if (m > 0.0f) h -= m * e / distance[k];
   }

   bands.upper = hh;
   // Continuing the example with f = 548.5 and depth 90: g is about 514, above the horizon height,
   // so the upper band stays at the horizon.
   const F32 g = h > 0.0f ? f * depth / (0.2f * h) : 0.0f;
   if (g < hh) bands.upper = std::max(g, MinBandHeight);

   // Continuing: o = sqrt(480² - 90²), about 471.5, and u is about 104.7, so the lower band sits
   // at 104.7 with a band alpha of about 0.27 and a top alpha of 0.
   if (h > depth)
   {
      const F32 o = std::sqrt(h * h - depth * depth);
      const F32 u = f * depth / o;
      bands.lower = u < hh ? u : hh;
      // Both bands at the horizon means the fog covers the sides entirely, and the top alpha then
      // grows with how far u passes the horizon.
      if (bands.lower == hh && bands.upper == hh)
      {
         const F32 x = (o / depth) * (u - hh);
         bands.alphaTop = x <= f ? x / f : 1.0f;
         bands.alphaBand = 1.0f;
      }
      else
      {
         bands.alphaBand = bands.lower / hh;
         bands.alphaTop = 0.0f;
      }
   }
   else
   {
      // The camera is deeper in fog than it can see through, so both bands go to the horizon and
      // everything is fully fogged.
      bands.alphaBand = bands.alphaTop = 1.0f;
      bands.lower = bands.upper = hh;
   }
   // Scaling by the first volume's percentage lowers the bands as storm fog clears, while the
   // upper band stays at or above 60.
   bands.lower *= mFogVolumes[0].percentage;
   bands.upper *= mFogVolumes[0].percentage;
   if (bands.upper < MinBandHeight) bands.upper = MinBandHeight;
}

Sky::Bands Sky::computeBands(const Point3F& camera) const
{
   Bands bands = {0.0f, 0.0f, MinBandHeight, 0.0f, 0.0f};
   if (mNumFogVolumes)
   {
      // depth is negative when the camera is above the fog line, and the default bands then stand.
      bands.depth = mFogLine - camera.z;
      if (bands.depth > 0.0f) computeFogBands(camera.z, bands.depth, bands);
   }
   // A lower band at or above the horizon collapses both bands onto it, and renderSkyBox then
   // draws the top face only.
   if (bands.lower >= mHorizonHeight) bands.lower = bands.upper = mHorizonHeight;
   return bands;
}

bool Sky::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Only one render image is added per scene state and key, even when the sky is reached again in
   // the same pass.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (!state->isObjectRendered(this)) return false;
   SceneRenderImage* image = new SceneRenderImage;
   image->object = this;
   image->sortType = 0; // the sky: before every other opaque image
   state->insertRenderImage(image);
   return false;
}

void Sky::renderObject(SceneState* state, SceneRenderImage*)
{
   // Switching texture depth or palette mode changes the fog colour bytes, so they are recomputed
   // before drawing.
   if (mSavedForce16 != TextureManager::smForce16BitTexture ||
       mSavedPaletted != TextureManager::smForcePalettedTexture)
      applyVisibility();

   RectI viewport;
   dglGetViewport(viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
   // The whole screen in the fog colour first.
   glEnable(GL_BLEND);
   // Source replaces destination, so this quad overwrites the whole screen in the fog colour, in
   // clip space under identity matrices.
   glBlendFunc(GL_ONE, GL_ZERO);
   glColor3ub(mFogColorBytes[0], mFogColorBytes[1], mFogColorBytes[2]);
   glBegin(GL_POLYGON);
   glVertex3f(-1.0f, -1.0f, 1.0f);
   glVertex3f(-1.0f, 1.0f, 1.0f);
   glVertex3f(1.0f, 1.0f, 1.0f);
   glVertex3f(1.0f, -1.0f, 1.0f);
   glEnd();
   glPopMatrix();

   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   const Point3F& camera = state->getCameraPosition();
   // Centring the box on the camera keeps the sky at the same apparent distance wherever the
   // camera moves.
   glTranslatef(camera.x, camera.y, camera.z);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   // Depth writes stay off so that the sky never hides anything drawn after it.
   glDepthMask(GL_FALSE);

   skyPass(camera);

   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDepthMask(GL_TRUE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   dglSetViewport(viewport);
}

void Sky::skyPass(const Point3F& camera)
{
   if (gClientSceneGraph)
   {
      const F32 v = gClientSceneGraph->getVisibleDistance() * SceneGraph::getVisibleDistanceMod();
      // A change in the visible distance rebuilds the box and every cloud grid at the new radius.
      if (v != mLastVisibleDistance)
      {
         buildGeometry();
         for (U32 i = 0; i < MaxCloudLayers; i++)
            mCloudLayers[i].setPoints();
         mLastVisibleDistance = v;
      }
   }

   const Bands bands = computeBands(camera);
   // When the fog covers the top fully and volumes exist, the sky box is left out.
   if (bands.alphaTop < 1.0f || mNumFogVolumes == 0) renderSkyBox(bands.lower, bands.alphaTop);

   // Clouds and bands are drawn when some sky shows through the top, or when the camera is above
   // every fog volume.
   if (bands.alphaTop < 1.0f || bands.depth < 0.0f)
   {
      if (smCloudsOn && mStormCloudsOn && smSkyOn)
      {
         // The planes pass through the camera. Plane (s, 0, c) passes through (-f, 0, lower) and
         // keeps what lies above the line from the camera to the lower band on the -x face; the
         // other three do the same for the +x, -y and +y faces.
         const F32 theta = std::atan2(bands.lower, mHalfSize);
         const F32 s = std::sin(theta), c = std::cos(theta);
         const PlaneF planes[4] = {PlaneF(s, 0.0f, c, 0.0f), PlaneF(-s, 0.0f, c, 0.0f),
                                   PlaneF(0.0f, s, c, 0.0f), PlaneF(0.0f, -s, c, 0.0f)};
         // Draws no more layers than the preference allows; a negative preference counts as 0.
         const U32 layers = std::min(mNumCloudLayers, U32(std::max(smNumCloudLayers, 0)));
         const U32 now = Sim::getCurrentTime();
         for (U32 i = 0; i < layers; i++)
            mCloudLayers[i].render(mNumCloudLayers, now, i, planes);
      }
      if (!mNoRenderBans)
      {
         glDisable(GL_TEXTURE_2D);
         glEnable(GL_BLEND);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         renderBands(bands.lower, bands.upper, bands.alphaBand, bands.alphaTop);
      }
      glDisable(GL_BLEND);
      glEnable(GL_TEXTURE_2D);
   }

   if (mFogVolumesDirty)
   {
      if (SceneGraph* graph = getSceneGraph()) graph->setFogVolumes(mNumFogVolumes, mFogVolumes);
      mFogVolumesDirty = false;
   }

   // Storm fog advances once per frame here. Real fog swings only while storm fog is on and still
   // running after that step.
   if (mStormFogOn)
   {
      if (mStormFogLayer >= 0 && mStormFogLayer < S32(MaxFogVolumes) &&
          mFogStorm[mStormFogLayer].direction != 0)
         updateStormFog();
      if (mStormFogOn && mRealFogOn) updateRealFog();
   }
}

void Sky::renderSkyBox(F32 lower, F32 alphaTop)
{
   // Without textures, each face that has a texture is still drawn, but in the solid colour.
   const bool untextured = !mUseSkyTextures || !smSkyOn;
   if (untextured)
   {
      glDisable(GL_TEXTURE_2D);
      glColor3ub(mSolidColorBytes[0], mSolidColorBytes[1], mSolidColorBytes[2]);
   }
   const Point2F* t = mBoxTexCoords;
   // Faces 0 to 3 are the sides, 4 is the top and 5 is the bottom, which is drawn only when
   // renderBottomTexture is set.
   const U32 faces = mRenderBottomTexture ? 6 : 5;
   for (U32 face = 0; face < faces; face++)
   {
      const TextureRef& texture = mSkyBoxTextures[face];
      // Faces without a texture are skipped. With the lower band at the horizon, only the top face
      // is drawn, and only if the top is not fully fogged.
      if (!texture || !(lower != mHorizonHeight || (face == 4 && alphaTop < 1.0f))) continue;
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      if (face == 4 || face == 5)
      {
         const Point3F* ring = face == 4 ? mTopRing : mBottomRing;
         // The top ring is walked in reverse so the top face winds the same way as seen from
         // inside.
         const U32 order[4] = {3, 2, 1, 0};
         const U32 corners[4] = {0, 1, 3, 2};
         glBegin(GL_QUADS);
         for (U32 k = 0; k < 4; k++)
         {
            const Point3F& p = ring[face == 4 ? order[k] : k];
            glTexCoord2f(t[corners[k]].x, t[corners[k]].y);
            glVertex3f(p.x, p.y, p.z);
         }
         glEnd();
         continue;
      }

      SGUtil::Winding winding;
      winding.numPoints = 4;
      winding.points[0] = mTopRing[face];
      winding.points[1] = mTopRing[face + 1];
      winding.points[2] = mBottomRing[face + 1];
      winding.points[3] = mBottomRing[face];
      // Only the part at or above the lower band shows.
      if (!mNoRenderBans) SGUtil::clipWindingToPlane(PlaneF(0.0f, 0.0f, 1.0f, -lower), winding);
      // A side clipped to fewer than four points is dropped, since its texture mapping needs a
      // quad.
      if (winding.numPoints < 4) continue;
      const F32 height = std::trunc(std::fabs(mTopRing[face].z) + std::fabs(mBottomRing[face].z));
      // v is the share of the face's height from its top down to the fourth kept point; an
      // unclipped face at f = 548.5 gives 1097 / 1097 = 1.
      const F32 v = height > 0.0f ? (mTopRing[face].z - winding.points[3].z) / height : 0.0f;
      const Point2F coords[4] = {t[0], t[1], Point2F(t[3].x, v), Point2F(t[2].x, v)};
      glBegin(GL_QUADS);
      for (U32 k = 0; k < 4; k++)
      {
         glTexCoord2f(coords[k].x, coords[k].y);
         glVertex3f(winding.points[k].x, winding.points[k].y, winding.points[k].z);
      }
      glEnd();
   }
   if (untextured) glEnable(GL_TEXTURE_2D);
}

void Sky::renderBands(F32 lower, F32 upper, F32 alphaBand, F32 alphaTop)
{
   const F32 f = mHalfSize;
   Point3F rings[2][17];
   const F32 heights[2] = {lower, upper};
   for (U32 ring = 0; ring < 2; ring++)
   {
      // Each ring lies on the sphere of radius f at its band height: a height of 0 gives radius f,
      // and a height of f gives 0.
      const F32 q = heights[ring] / f;
      const F32 p = f * std::sqrt(std::max(1.0f - q * q, 0.0f));
      for (U32 j = 0; j < 17; j++)
      {
         // Sixteen steps make a full turn, so the 17th point repeats the first and closes the
         // ring.
         const F32 a = F32(j) * 0.3926991f;
         rings[ring][j].set(-p * std::cos(a), p * std::sin(a), heights[ring]);
      }
   }
   const U8* c = mFogColorBytes;
   // Band and top alphas are converted to bytes by truncation: 0.27 gives 68.
   const U8 band = U8(S32(alphaBand * 255.0f));
   const U8 top = U8(S32(alphaTop * 255.0f));

   // The strip between the bands fades from opaque fog at the lower ring to the band alpha at the
   // upper ring. It is drawn only when the lower band is below the horizon.
   if (mHorizonHeight > lower)
   {
      glBegin(GL_QUAD_STRIP);
      for (U32 j = 0; j < 17; j++)
      {
         glColor4ub(c[0], c[1], c[2], 255);
         glVertex3f(rings[0][j].x, rings[0][j].y, rings[0][j].z);
         glColor4ub(c[0], c[1], c[2], band);
         glVertex3f(rings[1][j].x, rings[1][j].y, rings[1][j].z);
      }
      glEnd();
   }

   // The cap fans from the top centre, at the top alpha, down to the upper ring at the band alpha.
   glBegin(GL_TRIANGLE_FAN);
   glColor4ub(c[0], c[1], c[2], top);
   glVertex3f(mTopCentre.x, mTopCentre.y, mTopCentre.z);
   glColor4ub(c[0], c[1], c[2], band);
   for (U32 j = 0; j < 17; j++)
      glVertex3f(rings[1][j].x, rings[1][j].y, rings[1][j].z);
   glEnd();

   // The corners between the ring and the box, below the lower band.
   Point3F fan[8];
   // The fan fills the quadrant with negative x and positive y between the lower ring and the
   // square box, one unit below the band, in opaque fog.
   fan[0].set(-f, f, lower - 1.0f);
   fan[1].set(-f, 0.0f, lower - 1.0f);
   for (U32 j = 0; j < 5; j++)
      fan[2 + j] = rings[0][j];
   fan[7].set(0.0f, f, lower - 1.0f);
   glPushMatrix();
   for (U32 quarter = 0; quarter < 4; quarter++)
   {
      // The rotations add up to 0, 90, 270 and 540 degrees, so the four fans cover all four
      // quadrants.
      glRotatef(F32(quarter) * 90.0f, 0.0f, 0.0f, 1.0f);
      glBegin(GL_TRIANGLE_FAN);
      glColor4ub(c[0], c[1], c[2], 255);
      for (const Point3F& p : fan)
         glVertex3f(p.x, p.y, p.z);
      glEnd();
   }
   glPopMatrix();
}

// ---- console ---------------------------------------------------------------------------

ConsoleMethod(Sky, stormClouds, void, 4, 4, "(bool show, float duration)")
{
   // Any non-zero integer shows the storm; zero clears it.
   object->stormClouds(dAtoi(argv[2]) != 0, dAtof(argv[3]));
}

ConsoleMethod(Sky, stormFog, void, 4, 4, "(float percent, float duration)")
{
   // The percentage sets the target strength of the flagged fog volumes, reached over the
   // duration.
   object->stormFog(dAtof(argv[2]), dAtof(argv[3]));
}

ConsoleMethod(Sky, realFog, void, 6, 6, "( bool show, float max, float min, float speed )")
{
   object->realFog(dAtoi(argv[2]) != 0, dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
}

ConsoleMethod(Sky, getWindVelocity, const char*, 2, 2, "()")
{
   // Reports the file-level wind, so the answer is the same whichever Sky the method is called on.
   const Point3F wind = Sky::getWindVelocity();
   char* buffer = Con::getReturnBuffer(100);
   dSprintf(buffer, 100, "%g %g %g", wind.x, wind.y, wind.z);
   return buffer;
}

ConsoleMethod(Sky, setWindVelocity, void, 5, 5, "(float x, float y, float z)")
{
   // Only the server's sky takes the wind; setWindVelocity marks WindMask, which sends the change
   // to the clients.
   if (object->isGhost()) return;
   object->setWindVelocity(Point3F(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4])));
}

ConsoleMethod(Sky, stormCloudsShow, void, 3, 3, "(bool showClouds)")
{
   // Unlike stormClouds, this takes "true" as well as numbers.
   object->stormCloudsShow(textBool(argv[2]));
}

ConsoleMethod(Sky, stormFogShow, void, 3, 3, "(bool show)")
{
   object->stormFogShow(textBool(argv[2]));
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$pref::CloudsOn", "True (the default) draws the Sky's cloud layers (with $pref::SkyOn).");
ConsoleVariableDoc("$pref::NumCloudLayers",
                   "Most cloud layers drawn, of the Sky's own; 0 or less draws none.");
ConsoleVariableDoc(
    "$pref::SkyOn",
    "True (the default) draws the Sky's textures; false draws it untextured and with no clouds.");
