/*
 * Scatters textured, camera-facing plant quads over surfaces within an elliptical ring around the
 * object, on clients only. The server keeps the fields and sends all of them together when
 * ReplicationMask is set. A ghost reads them, loads the picture and, once replication has started,
 * calls placeBillboards. That seeds the generator, finds spots with vertical ray casts, grows the
 * object box and sorts the billboards into a quadtree of FoliageCells whose root is mCells[0].
 * Each frame renderObject culls the tree through FoliageViewVolume and draws every billboard it
 * finds. Sway and brightness pulses read shared cosine and sine tables indexed by phase.
 */
#include "game/fx/fxFoliageReplicator.h"

#include <cmath>

#include "collision/collision.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "math/mMath.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneState.h"
#include "sceneGraph/sgUtil.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(fxFoliageReplicator, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(fxFoliageReplicator,
                "Scatters many flat pictures of grass or plants over the ground in an elliptical ring around "
                "itself, drawn on clients only, that sway, pulse in brightness and fade with distance. The "
                "same seed gives the same layout on every machine.");

namespace
{
// Shared by all replicators and filled once by build; each entry is half a degree further round
// than the one before.
F32 sCos[FoliageTrig::TableSize];
F32 sSin[FoliageTrig::TableSize];
// Set by build, so later calls to cosTable and sinTable return at once.
bool sTrigBuilt = false;

// The placement outline's alpha at the end of its fade: an editing aid drawn
// over the world; as lines it hides next to nothing of what it surrounds.
const F32 PlacementBandOpacity = 0.9f;

// lo + r x (hi - lo), one draw.
F32 randomIn(MRandomLCG& random, F32 lo, F32 hi)
{
   // lo above hi is also accepted and gives a value between them; this takes exactly one draw,
   // which keeps a seeded layout repeatable.
   return lo + random.randF() * (hi - lo);
}

// The phase advanced by rate x elapsed, kept inside the table.
F32 advancePhase(F32 phase, F32 rate, F32 elapsed)
{
   return FoliageTrig::wrapPhase(phase + rate * elapsed);
}

U32 tableIndex(F32 phase)
{
   // Truncates toward zero, so a phase of 3.9 reads entry 3; any index outside the table falls
   // back to 0.
   const U32 i = U32(FoliageTrig::wrapPhase(phase));
   return i < FoliageTrig::TableSize ? i : 0;
}
} // namespace

// ---- shared tables and placement -------------------------------------------------------------

void FoliageTrig::build()
{
   if (sTrigBuilt) return;
   // Accumulated in single precision, step by step.
   const F32 step = F32(M_PI / 360.0);
   F32 angle = 0.0f;
   for (U32 i = 0; i < TableSize; i++)
   {
      sCos[i] = std::cos(angle);
      sSin[i] = std::sin(angle);
      angle = F32(angle + step);
   }
   sTrigBuilt = true;
}

const F32* FoliageTrig::cosTable()
{
   build();
   return sCos;
}

const F32* FoliageTrig::sinTable()
{
   build();
   return sSin;
}

F32 FoliageTrig::wrapPhase(F32 phase)
{
   // The negated test is also true for NaN, so NaN is sent through the same repair path.
   if (!(phase >= 0.0f && phase < F32(TableSize)))
   {
      // A long frame or a tiny period can carry a phase several turns on.
      phase = std::fmod(phase, F32(TableSize));
      // fmod keeps the sign of its first argument: -10 becomes -10 and then 710.
      if (phase < 0.0f) phase += F32(TableSize);
      // fmod of an infinity is NaN; rounding can also land on 720 itself.
      if (!(phase >= 0.0f && phase < F32(TableSize))) phase = 0.0f;
   }
   return phase;
}

bool ReplicatorUtil::findPosition(const ReplicatorPlacement& rules, const MatrixF& transform,
                                  MRandomLCG& random, Container& container, Point3F* point, Point3F* normal)
{
   // Each attempt takes three draws in a fixed order (x radius, y radius, angle), so the same seed
   // repeats the same spots. Example: inner 10 and outer 50 on both axes put the point 10 to 50
   // units out at a random angle.
   const F32 hx = randomIn(random, F32(rules.innerRadiusX), F32(rules.outerRadiusX));
   const F32 hy = randomIn(random, F32(rules.innerRadiusY), F32(rules.outerRadiusY));
   const F32 angle = random.randF() * 6.2831855f;
   Point3F p(hx * std::cos(angle), hy * std::sin(angle), 0.0f);
   // The point goes from the object's frame into the world, so the ring turns and moves with the
   // replicator.
   transform.mulP(p);

   // The ray runs straight down from world z 2000 to -2000; a surface outside that band is never
   // found.
   const Point3F start(p.x, p.y, 2000.0f), end(p.x, p.y, -2000.0f);
   RayInfo hit;
   // A hit with no object counts as a failure, just as a miss does.
   if (!container.castRay(start, end,
                          TypeMasks::StaticObjectType | TypeMasks::TerrainObjectType |
                              TypeMasks::InteriorObjectType | TypeMasks::WaterObjectType,
                          &hit) ||
       !hit.object)
      return false;

   const U32 type = hit.object->getTypeMask();
   if ((type & TypeMasks::TerrainObjectType) && !rules.allowOnTerrain) return false;
   if ((type & TypeMasks::InteriorObjectType) && !rules.allowOnInteriors) return false;
   if ((type & TypeMasks::StaticTSObjectType) && !rules.allowOnStatics) return false;
   if ((type & TypeMasks::WaterObjectType) && !rules.allowOnWater) return false;
   // When the water's surface is not wanted, the ray is cast again without water, and the plant
   // goes on whatever lies below. If nothing lies below, the attempt fails.
   if ((type & TypeMasks::WaterObjectType) && !rules.allowWaterSurface)
   {
      RayInfo below;
      if (!container.castRay(start, end,
                             TypeMasks::StaticObjectType | TypeMasks::TerrainObjectType |
                                 TypeMasks::InteriorObjectType,
                             &below))
         return false;
      hit = below;
   }

   // The normal's z must be at least sin(90 - slope), which equals cos(slope). Example: a slope of
   // 30 needs 0.866 or more, so a 45-degree face (0.707) is rejected; a slope of 90 accepts any
   // normal whose z is 0 or more.
   if (hit.normal.z < std::sin(F32(90 - rules.allowedTerrainSlope) * F32(M_PI) / 180.0f)) return false;
   *point = hit.point;
   *normal = hit.normal;
   return true;
}

void ReplicatorUtil::drawPlacementBands(const MatrixF& transform, const ReplicatorPlacement& rules,
                                        S32 height, const ColorF& colour, U32 offset)
{
   MatrixF m = transform;
   glPushMatrix();
   dglMultMatrix(m);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // An outline that writes no depth (a ring at the bottom and the top and
   // an upright every 15 degrees): the objects inside the area and their
   // selection boxes stay in view wherever and whenever it is drawn.
   glDepthMask(GL_FALSE);
   // The rings sit h below and h above the object's origin, so the band is height units tall.
   const F32 h = F32(U32(height)) * 0.5f;
   const U32 radii[2][2] = {{rules.innerRadiusX, rules.innerRadiusY},
                            {rules.outerRadiusX, rules.outerRadiusY}};
   for (const auto& r : radii)
   {
      // An ellipse with both radii at 0 is skipped, such as the inner ring when the area has no
      // empty middle.
      if (r[0] == 0 && r[1] == 0) continue;
      auto vertexAt = [&](U32 k, F32 z) {
         // There is one vertex per degree. Adding offset to k turns the alpha ramp around the
         // ring, so the bright end sweeps as offset grows.
         const F32 t = -F32(offset + k) * F32(M_PI) / 180.0f;
         // 0.0027777778 is 1/360, so alpha climbs from 0 at k = 0 to almost 0.9 at k = 359,
         // leaving a fading tail.
         glColor4f(colour.red, colour.green, colour.blue, F32(k) * 0.0027777778f * PlacementBandOpacity);
         glVertex3f(std::cos(t) * F32(r[0]), std::sin(t) * F32(r[1]), z);
      };
      for (const F32 z : {-h, h})
      {
         glBegin(GL_LINE_STRIP);
         for (U32 k = 0; k < 360; k++)
            vertexAt(k, z);
         glEnd();
      }
      glBegin(GL_LINES);
      // An upright every 15 degrees gives 24 of them, each with its own alpha from the same ramp.
      for (U32 k = 0; k < 360; k += 15)
      {
         vertexAt(k, -h);
         vertexAt(k, h);
      }
      glEnd();
   }
   // Depth writes and blending are restored for whatever is drawn next.
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glPopMatrix();
}

U32 ReplicatorUtil::checkedCount(const char* owner, const char* field, S32 value, U32 limit)
{
   // Example: -5 becomes 0 and 60000 becomes the limit, each with a warning; a value inside the
   // range passes silently.
   if (value < 0)
   {
      Con::warnf("%s - %s is negative (%d); taken as 0.", owner, field, value);
      return 0;
   }
   if (U32(value) <= limit) return U32(value);
   Con::warnf("%s - %s of %d is more than %u; taken as %u.", owner, field, value, limit, limit);
   return limit;
}

// The counter is one budget shared by every plant in a placement run. Once it is 0 no attempt is
// allowed. The warning is printed exactly once, as the last attempt is taken, and that attempt
// still runs.
bool ReplicatorUtil::spendAttempt(const char* owner, U32* attemptsLeft)
{
   if (*attemptsLeft == 0) return false;
   if (--*attemptsLeft == 0)
      Con::warnf("%s - placement stopped after %u attempts.", owner, U32(MaxAttempts));
   return true;
}

// ---- view volume -----------------------------------------------------------------------------

void FoliageViewVolume::setup(SceneState* state, F32 farDistance)
{
   // The volume is a pyramid from the camera to four corners at farDistance, with a world-aligned
   // box around it.
   cameraPosition = state->getCameraPosition();
   const F64* frustum = state->getBaseZoneState().frustum;
   // The frustum bounds lie on the near plane, and scaling by far/near moves them out to
   // farDistance. Example: near 0.1 and far 300 give k = 3000.
   const F32 k = F32(F64(farDistance) / state->getNearPlane());
   // In camera space y points forward here. The four corners are the combinations of the frustum's
   // x bounds (entries 0 and 1) and z bounds (entries 2 and 3).
   corners[0].set(F32(frustum[0]) * k, farDistance, F32(frustum[3]) * k);
   corners[1].set(F32(frustum[0]) * k, farDistance, F32(frustum[2]) * k);
   corners[2].set(F32(frustum[1]) * k, farDistance, F32(frustum[3]) * k);
   corners[3].set(F32(frustum[1]) * k, farDistance, F32(frustum[2]) * k);
   // The model-view maps world to camera, so its inverse carries the corners into the world.
   MatrixF toWorld = state->getModelview();
   toWorld.fullInverse();
   for (Point3F& corner : corners)
      toWorld.mulP(corner);
   // The box around the camera and the far corners allows a quick reject before the plane tests.
   bounds.min = bounds.max = cameraPosition;
   for (const Point3F& corner : corners)
   {
      bounds.min.setMin(corner);
      bounds.max.setMax(corner);
   }
   // Side planes of the pyramid through the camera and the corner pairs; the far side is bounded
   // only by the box above.
   SGUtil::planesFromCorners(planes, cameraPosition, corners[0], corners[1], corners[2], corners[3]);
}

bool FoliageViewVolume::isBoxVisible(const Box3F& box, const MatrixF& transform) const
{
   // The cheap world-box test comes first; a box that misses it never reaches the planes.
   if (!box.overlaps(bounds)) return false;
   // Only the box's min and max are taken into the object's frame. The centre and half-extents
   // built from them are mapped back, so the plane test works on a box along the object's axes.
   MatrixF inverse = transform;
   inverse.affineInverse();
   Point3F lo = box.min, hi = box.max;
   inverse.mulP(lo);
   inverse.mulP(hi);
   Point3F centre = (lo + hi) * 0.5f;
   Point3F ax(std::fabs(hi.x - lo.x) * 0.5f, 0, 0), ay(0, std::fabs(hi.y - lo.y) * 0.5f, 0),
       az(0, 0, std::fabs(hi.z - lo.z) * 0.5f);
   transform.mulP(centre);
   transform.mulV(ax);
   transform.mulV(ay);
   transform.mulV(az);
   for (const PlaneF& plane : planes)
      if (plane.whichSideOfBox(centre, ax, ay, az) == PlaneF::Back) return false;
   return true;
}

void FoliageViewVolume::collectVisible(FoliageCell* cell, const MatrixF& transform, bool debug)
{
   if (!cell) return;
   // An invisible cell drops its whole subtree at once.
   if (!isBoxVisible(cell->box, transform))
   {
      // The blue above 1 is clamped by GL.
      if (debug) drawCellBox(cell->box, ColorF(0.0f, 0.1f, 8.0f, 0.2f));
      return;
   }
   if (debug) drawCellBox(cell->box, ColorF(0.0f, 0.8f, 0.1f, 0.2f));
   // Leaves hold the billboards. A billboard can be filed in several leaves, so visible may list
   // it more than once; drawBillboard's per-frame check draws it once.
   if (cell->level == 0)
   {
      for (FoliageBillboard* billboard : cell->billboards)
         visible.push_back(billboard);
      return;
   }
   for (FoliageCell* child : cell->children)
      if (child) collectVisible(child, transform, debug);
}

void FoliageViewVolume::drawCellBox(const Box3F& box, const ColorF& colour) const
{
   Point3F corner[8];
   for (U32 n = 0; n < 8; n++)
      corner[n].set((n & 4) ? box.max.x : box.min.x, (n & 2) ? box.max.y : box.min.y,
                    (n & 1) ? boxHeightFactor * box.max.z + (1.0f - boxHeightFactor) * box.min.z : box.min.z);
   // The six faces of the box, each drawn as a closed loop of four corner indices.
   static const U32 loops[6][4] = {{0, 2, 3, 1}, {7, 6, 4, 5}, {0, 1, 5, 4},
                                   {3, 2, 6, 7}, {0, 4, 6, 2}, {3, 7, 5, 1}};
   glColor4f(colour.red, colour.green, colour.blue, colour.alpha);
   for (const auto& loop : loops)
   {
      glBegin(GL_LINE_LOOP);
      for (U32 n : loop)
         glVertex3f(corner[n].x, corner[n].y, corner[n].z);
      glEnd();
   }
}

// ---- object ----------------------------------------------------------------------------------

fxFoliageReplicator::fxFoliageReplicator()
    : mPlacementColour(0.4f, 0.0f, 0.8f, 1.0f), mFoliageFile(gStringTable->insert(""))
{
   // Marked as static, rendered scenery for type-mask queries.
   mTypeMask |=
       TypeMasks::StaticObjectType | TypeMasks::StaticTSObjectType | TypeMasks::StaticRenderedObjectType;
   // ScopeAlways gives every client a ghost, wherever its camera is.
   mNetFlags |= Ghostable | ScopeAlways;
   // Works out the gradients for the default fade regions before any update arrives.
   updateFadeGradients();
}

fxFoliageReplicator::~fxFoliageReplicator()
{
   // Frees the billboards and cells, which this object owns.
   clearBillboards();
}

// Every field here is also in packUpdate and unpackUpdate in the same order, so a new field needs
// all three.
void fxFoliageReplicator::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Debugging");
   addField("UseDebugInfo", TypeBool, Offset(mUseDebugInfo, fxFoliageReplicator), 1, nullptr,
            "Draw the boxes of the culling grid, to check which parts are drawn.");
   addField("DebugBoxHeight", TypeF32, Offset(mDebugBoxHeight, fxFoliageReplicator), 1, nullptr,
            "Height of the culling boxes drawn by UseDebugInfo, as a share of their real height (0 to 1).");
   addField("HideFoliage", TypeBool, Offset(mHideFoliage, fxFoliageReplicator), 1, nullptr,
            "Draw no plants (for editing); the area can still be shown.");
   addField("ShowPlacementArea", TypeBool, Offset(mShowPlacementArea, fxFoliageReplicator), 1, nullptr,
            "Draw the inner and outer rings of the area in the mission editor.");
   addField("PlacementAreaHeight", TypeS32, Offset(mPlacementAreaHeight, fxFoliageReplicator), 1, nullptr,
            "Height in units of the rings drawn by ShowPlacementArea.");
   addField("PlacementColour", TypeColorF, Offset(mPlacementColour, fxFoliageReplicator), 1, nullptr,
            "Colour of the rings drawn by ShowPlacementArea.");
   endGroup("Debugging");
   addGroup("Media");
   addField("Seed", TypeS32, Offset(mSeed, fxFoliageReplicator), 1, nullptr,
            "Seed of the random placement; the same seed gives the same layout.");
   addField("FoliageFile", TypeFilename, Offset(mFoliageFile, fxFoliageReplicator), 1, nullptr,
            "Picture of a plant, drawn standing on the ground; its alpha cuts out the shape.");
   addField("FoliageCount", TypeS32, Offset(mFoliageCount, fxFoliageReplicator), 1, nullptr,
            "Number of plants to place, at most 50000 (more is taken as 50000 with a warning); all "
            "placing stops after 100000 tries in all.");
   addField("FoliageRetries", TypeS32, Offset(mFoliageRetries, fxFoliageReplicator), 1, nullptr,
            "Random spots tried for each plant before it is left out, at most 1000.");
   endGroup("Media");
   addGroup("Area");
   addField("InnerRadiusX", TypeS32, Offset(mInnerRadiusX, fxFoliageReplicator), 1, nullptr,
            "Half-width in units along the object's x axis of the empty middle of the area.");
   addField("InnerRadiusY", TypeS32, Offset(mInnerRadiusY, fxFoliageReplicator), 1, nullptr,
            "Half-width in units along the object's y axis of the empty middle of the area.");
   addField("OuterRadiusX", TypeS32, Offset(mOuterRadiusX, fxFoliageReplicator), 1, nullptr,
            "Half-width in units along the object's x axis of the whole area.");
   addField("OuterRadiusY", TypeS32, Offset(mOuterRadiusY, fxFoliageReplicator), 1, nullptr,
            "Half-width in units along the object's y axis of the whole area.");
   endGroup("Area");
   addGroup("Dimensions");
   addField("MinWidth", TypeF32, Offset(mMinWidth, fxFoliageReplicator), 1, nullptr,
            "Least width of a plant in units.");
   addField("MaxWidth", TypeF32, Offset(mMaxWidth, fxFoliageReplicator), 1, nullptr,
            "Greatest width of a plant in units.");
   addField("MinHeight", TypeF32, Offset(mMinHeight, fxFoliageReplicator), 1, nullptr,
            "Least height of a plant in units.");
   addField("MaxHeight", TypeF32, Offset(mMaxHeight, fxFoliageReplicator), 1, nullptr,
            "Greatest height of a plant in units.");
   addField("FixAspectRatio", TypeBool, Offset(mFixAspectRatio, fxFoliageReplicator), 1, nullptr,
            "Make every plant as wide as it is high, ignoring MinWidth and MaxWidth.");
   addField("FixSizeToMax", TypeBool, Offset(mFixSizeToMax, fxFoliageReplicator), 1, nullptr,
            "Give every plant MaxHeight and MaxWidth instead of a random size.");
   addField("OffsetZ", TypeF32, Offset(mOffsetZ, fxFoliageReplicator), 1, nullptr,
            "Height in units added to each plant's place, negative to sink it into the ground.");
   addField("RandomFlip", TypeBool, Offset(mRandomFlip, fxFoliageReplicator), 1, nullptr,
            "Mirror about half of the plants at random, for variety.");
   endGroup("Dimensions");
   addGroup("Culling", "Which plants are drawn, by distance and by view.");
   addField("UseCulling", TypeBool, Offset(mUseCulling, fxFoliageReplicator), 1, nullptr,
            "Sort the plants into a grid and draw only the cells in view; false draws every plant.");
   addField(
       "CullResolution", TypeS32, Offset(mCullResolution, fxFoliageReplicator), 1, nullptr,
       "Size in units of the culling grid's smallest cells, at least 8 and at most the larger outer radius. "
       "Outside that range no plants are made at all, even with UseCulling off, and a warning is printed; "
       "so an outer radius below 8 never has plants.");
   addField(
       "ViewDistance", TypeF32, Offset(mViewDistance, fxFoliageReplicator), 1, nullptr,
       "Distance in units up to which plants are fully drawn; beyond it they fade out over FadeInRegion.");
   addField("ViewClosest", TypeF32, Offset(mViewClosest, fxFoliageReplicator), 1, nullptr,
            "Distance in units from which plants are fully drawn; nearer ones fade out over FadeOutRegion.");
   addField("FadeInRegion", TypeF32, Offset(mFadeInRegion, fxFoliageReplicator), 1, nullptr,
            "Distance in units beyond ViewDistance over which plants fade out.");
   addField("FadeOutRegion", TypeF32, Offset(mFadeOutRegion, fxFoliageReplicator), 1, nullptr,
            "Distance in units inside ViewClosest over which plants fade out.");
   addField("AlphaCutoff", TypeF32, Offset(mAlphaCutoff, fxFoliageReplicator), 1, nullptr,
            "Alpha, 0 to 1, below which the picture's pixels are not drawn.");
   addField("GroundAlpha", TypeF32, Offset(mGroundAlpha, fxFoliageReplicator), 1, nullptr,
            "Greatest alpha, 0 to 1, of the foot of each plant, to blend it into the ground; 1 for none.");
   endGroup("Culling");
   addGroup("Animation");
   addField("SwayOn", TypeBool, Offset(mSwayOn, fxFoliageReplicator), 1, nullptr,
            "Let the tops of the plants sway.");
   addField("SwaySync", TypeBool, Offset(mSwaySync, fxFoliageReplicator), 1, nullptr,
            "Sway all plants together; false gives each its own rhythm.");
   addField("SwayMagSide", TypeF32, Offset(mSwayMagSide, fxFoliageReplicator), 1, nullptr,
            "How far in units the top of a plant sways sideways.");
   addField("SwayMagFront", TypeF32, Offset(mSwayMagFront, fxFoliageReplicator), 1, nullptr,
            "How far in units the top of a plant sways forward and back.");
   addField("MinSwayTime", TypeF32, Offset(mMinSwayTime, fxFoliageReplicator), 1, nullptr,
            "Shortest time in seconds of one sway back and forth.");
   addField("MaxSwayTime", TypeF32, Offset(mMaxSwayTime, fxFoliageReplicator), 1, nullptr,
            "Longest time in seconds of one sway back and forth.");
   endGroup("Animation");
   addGroup("Lighting");
   addField("LightOn", TypeBool, Offset(mLightOn, fxFoliageReplicator), 1, nullptr,
            "Let the plants' brightness pulse between MinLuminance and MaxLuminance.");
   addField("LightSync", TypeBool, Offset(mLightSync, fxFoliageReplicator), 1, nullptr,
            "Pulse all plants together; false gives each its own phase.");
   addField("MinLuminance", TypeF32, Offset(mMinLuminance, fxFoliageReplicator), 1, nullptr,
            "Darkest brightness of a plant, 0 to 1.");
   addField("MaxLuminance", TypeF32, Offset(mMaxLuminance, fxFoliageReplicator), 1, nullptr,
            "Brightest brightness of a plant, 0 to 1.");
   addField("LightTime", TypeF32, Offset(mLightTime, fxFoliageReplicator), 1, nullptr,
            "Time in seconds of one brightness pulse.");
   endGroup("Lighting");
   addGroup("Restrictions", "Where plants may be placed.");
   addField("AllowOnTerrain", TypeBool, Offset(mAllowOnTerrain, fxFoliageReplicator), 1, nullptr,
            "Allow plants on terrain.");
   addField("AllowOnInteriors", TypeBool, Offset(mAllowOnInteriors, fxFoliageReplicator), 1, nullptr,
            "Allow plants on interiors (buildings).");
   addField("AllowOnStatics", TypeBool, Offset(mAllowOnStatics, fxFoliageReplicator), 1, nullptr,
            "Allow plants on static shapes.");
   addField("AllowOnWater", TypeBool, Offset(mAllowOnWater, fxFoliageReplicator), 1, nullptr,
            "Allow plants where there is water; see AllowWaterSurface.");
   addField("AllowWaterSurface", TypeBool, Offset(mAllowWaterSurface, fxFoliageReplicator), 1, nullptr,
            "Place plants on the water's surface; false places them on the ground under it.");
   addField("AllowedTerrainSlope", TypeS32, Offset(mAllowedTerrainSlope, fxFoliageReplicator), 1, nullptr,
            "Steepest slope in degrees on which a plant may stand, 0 to 90.");
   endGroup("Restrictions");
}

ReplicatorPlacement fxFoliageReplicator::placementRules() const
{
   // Bundles the area and restriction fields for findPosition and drawPlacementBands.
   return {U32(mInnerRadiusX), U32(mInnerRadiusY),  U32(mOuterRadiusX), U32(mOuterRadiusY),
           mAllowOnTerrain,    mAllowOnInteriors,   mAllowOnStatics,    mAllowOnWater,
           mAllowWaterSurface, mAllowedTerrainSlope};
}

void fxFoliageReplicator::updateFadeGradients()
{
   // A zero region gives a gradient of 0 in place of a division by zero; drawBillboard's distance
   // limits cut that side off.
   mFadeInGradient = mFadeInRegion != 0.0f ? 1.0f / mFadeInRegion : 0.0f;
   mFadeOutGradient = mFadeOutRegion != 0.0f ? 1.0f / mFadeOutRegion : 0.0f;
}

void fxFoliageReplicator::loadTexture()
{
   // With no name the texture is released, and placeBillboards makes nothing.
   if (mFoliageFile && mFoliageFile[0])
      mTexture = TextureRef(mFoliageFile, HeldMipTexture, false);
   else
      mTexture = TextureRef();
}

bool fxFoliageReplicator::onAdd()
{
   if (!Parent::onAdd()) return false;
   // The name goes to every client: only one inside the game's tree.
   if (!isGhost())
   {
      // Server only: the name is checked once here, and onStaticModified repeats the check when
      // the field changes.
      mGoodFoliageFile = gStringTable->insert("");
      ResourceManager::keepSentFileName("fxFoliageReplicator::onAdd", mFoliageFile, mGoodFoliageFile);
   }
   // Joins the shared set that StartFoliageReplication walks.
   if (SimSet* set = Sim::getfxFoliageSet()) set->addObject(this);
   // A unit box until placement grows it to cover the billboards.
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   resetWorldBox();
   // placeBillboards and culling read the render transform, so it must be set before any
   // placement.
   setRenderTransform(mObjectToWorld);
   addToScene();
   mAddedToScene = true;
   if (isGhost())
   {
      loadTexture();
      // In the mission editor, placement is marked as started, so the next unpackUpdate places
      // billboards without StartFoliageReplication.
      if (gMissionEditing) mReplicationStarted = true;
   }
   return true;
}

void fxFoliageReplicator::onRemove()
{
   if (SimSet* set = Sim::getfxFoliageSet()) set->removeObject(this);
   removeFromScene();
   mAddedToScene = false;
   if (isGhost())
   {
      clearBillboards();
      // Releases the picture along with the billboards and cells on the client.
      mTexture = TextureRef();
   }
   Parent::onRemove();
}

void fxFoliageReplicator::inspectPostApply()
{
   Parent::inspectPostApply();
   // Any inspector change resends every field, and clients that have started rebuild their whole
   // layout.
   setMaskBits(ReplicationMask);
}

void fxFoliageReplicator::beginReplication()
{
   // The flag lets later updates rebuild; only a ghost places billboards, because the server draws
   // nothing.
   mReplicationStarted = true;
   if (isGhost()) placeBillboards();
}

// ---- placement -------------------------------------------------------------------------------

void fxFoliageReplicator::clearBillboards()
{
   // Cells only point at billboards, so each billboard is deleted once, through mBillboards.
   mPotentialCells = 0;
   mBillboardsAcquired = 0;
   for (FoliageBillboard* billboard : mBillboards)
      delete billboard;
   for (FoliageCell* cell : mCells)
      delete cell;
   mBillboards.clear();
   mCells.clear();
   // visible holds pointers to the deleted billboards and must be emptied with them.
   mViewVolume.visible.clear();
}

void fxFoliageReplicator::placeBillboards()
{
   // Without a texture there is nothing to show; earlier billboards go too.
   if (!mFoliageFile || !mFoliageFile[0])
   {
      clearBillboards();
      return;
   }
   // Unlike the missing-file case, this returns before clearing, so earlier billboards stay.
   if (!mAllowOnTerrain && !mAllowOnInteriors && !mAllowOnStatics && !mAllowOnWater)
   {
      Con::warnf("fxFoliageReplicator - Could not place Foliage, All alloweds are off!");
      return;
   }
   clearBillboards();
   if (!mUseCulling) Con::printf("fxFoliageReplicator - Culling has been disabled!");

   // Radii and resolution are whole units read unsigned; D in double so
   // twice a huge radius does not wrap.
   const U32 maxRadius = getMax(U32(mOuterRadiusX), U32(mOuterRadiusY));
   const F64 dimension = 2.0 * F64(maxRadius);
   const U32 resolution = U32(mCullResolution);
   // A negative S32 becomes huge as U32 and fails the upper bound. Example: an outer radius of 100
   // allows a resolution of 8 to 100.
   if (resolution < 8 || resolution > maxRadius)
   {
      Con::warnf("fxFoliageReplicator - Could create Foliage, invalid Culling Resolution!");
      Con::warnf("fxFoliageReplicator - Culling Resolution *must* be >=8 or <= %0.2f!", F64(maxRadius));
      return;
   }
   const U32 startTime = Platform::getRealMilliseconds();

   // Levels = ceil(log2(D / resolution)), capped at MaxTreeLevels. Example: outer radius 100 and
   // resolution 10 give D = 200 and log2(20) = 4.32, so 5 levels.
   mTreeLevels = U32(getMin(std::ceil(std::log2(dimension / F64(resolution))), F64(MaxTreeLevels)));
   mTreeLimitWarned = false;
   mPotentialCells = 0;
   // The sum of 4^i for i from 0 to the levels, used only in the report: 5 levels give 1 + 4 + 16
   // + 64 + 256 + 1024 = 1365.
   for (U32 i = 0; i <= mTreeLevels; i++)
      mPotentialCells += U32(std::ceil(std::pow(4.0, F64(i))));

   // The generator is reseeded on every rebuild, and all draws follow in a fixed order (spots,
   // sizes, flips, phases). The same seed, fields and world therefore give the same layout.
   mRandom.setSeed(mSeed);
   FoliageTrig::build();

   const U32 count = ReplicatorUtil::checkedCount("fxFoliageReplicator", "FoliageCount", mFoliageCount,
                                                  ReplicatorUtil::MaxItems);
   const U32 retries = ReplicatorUtil::checkedCount("fxFoliageReplicator", "FoliageRetries", mFoliageRetries,
                                                    ReplicatorUtil::MaxRetries);
   // 100000 attempts in all, shared by every plant in this run.
   U32 attemptsLeft = ReplicatorUtil::MaxAttempts;
   // The list grows in small steps otherwise: reserved, a large count is
   // not copied over and over.
   mBillboards.reserve(count);
   const ReplicatorPlacement rules = placementRules();
   const MatrixF& transform = getRenderTransform();
   MatrixF toObject = transform;
   toObject.affineInverse();
   Box3F running(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
   // Stops when enough plants have been tried or the shared budget is spent.
   for (U32 n = 0; n < count && attemptsLeft; n++)
   {
      Point3F point, normal;
      bool found = false;
      // Up to retries spots per plant; each spot costs one attempt from the budget.
      for (U32 attempt = 0;
           attempt < retries && !found && ReplicatorUtil::spendAttempt("fxFoliageReplicator", &attemptsLeft);
           attempt++)
         found = ReplicatorUtil::findPosition(rules, transform, mRandom, gClientContainer, &point, &normal);
      if (!found)
      {
         Con::warnf("fxFoliageReplicator - Could not find satisfactory position for Foliage!");
         // n still advances, so this plant is left out and the total comes up short.
         continue;
      }

      FoliageBillboard* billboard = new FoliageBillboard;
      // The offset is added after the surface is found and before the box is built, so the box
      // follows it.
      point.z += mOffsetZ;
      billboard->transform.identity();
      billboard->transform.setPosition(point);
      if (mFixSizeToMax)
      {
         billboard->height = mMaxHeight;
         billboard->width = mFixAspectRatio ? mMaxHeight : mMaxWidth;
      }
      else
      {
         billboard->height = randomIn(mRandom, mMinHeight, mMaxHeight);
         billboard->width = mFixAspectRatio ? billboard->height : randomIn(mRandom, mMinWidth, mMaxWidth);
      }
      // A draw is taken only with RandomFlip on; about half of the values reach 500.
      billboard->flipped = mRandomFlip ? mRandom.randF() * 1000.0f >= 500.0f : false;
      const F32 side = mSwayOn ? mSwayMagSide : 0.0f;
      const F32 front = mSwayOn ? mSwayMagFront : 0.0f;
      const F32 w = billboard->width;
      // In x the box is the width plus the side sway, in y one unit plus the front sway, and in z
      // it runs from the foot up by the height. These boxes decide which cells hold the billboard.
      billboard->box.min.set(point.x - w / 2 - side, point.y - 0.5f - front, point.z);
      billboard->box.max.set(point.x + w / 2 + side, point.y + 0.5f + front, point.z + billboard->height);

      // Grown in the object's own frame, so a turned replicator's world
      // box (the root cell) still holds every billboard.
      Box3F local = billboard->box;
      // The world box goes into the object's frame as a box that contains it there.
      toObject.mul(local);
      running.min.setMin(local.min);
      running.max.setMax(local.max);
      mBillboards.push_back(billboard);
   }

   if (mLightOn)
      for (FoliageBillboard* billboard : mBillboards)
      {
         // With sync on, every pass sets the same shared phase and rate. 719/LightTime is entries
         // per second: a LightTime of 2 gives 359.5, one full pulse in 2 s.
         if (mLightSync)
         {
            mGlobalLightPhase = 0.0f;
            mGlobalLightRate = 719.0f / mLightTime;
         }
         else
         {
            // Without sync, each billboard gets its own random starting phase and the same rate.
            billboard->lightPhase = mRandom.randF() * 719.0f;
            billboard->lightRate = 719.0f / mLightTime;
         }
      }
   if (mSwayOn)
      for (FoliageBillboard* billboard : mBillboards)
      {
         if (mSwaySync)
         {
            mGlobalSwayPhase = 0.0f;
            // Each pass draws a new rate, so the last billboard's draw sets the shared rate, and
            // the generator advances once per billboard either way.
            mGlobalSwayRate = 719.0f / randomIn(mRandom, mMinSwayTime, mMaxSwayTime);
         }
         else
         {
            billboard->swayPhase = mRandom.randF() * 719.0f;
            billboard->swayRate = 719.0f / randomIn(mRandom, mMinSwayTime, mMaxSwayTime);
         }
      }

   // The grown box replaces the unit box. setWorldTransform recomputes the world box, which the
   // root cell then takes as its own.
   mObjectBox = running;
   setWorldTransform(mObjectToWorld);

   // The root is always mCells[0], which is where renderObject starts culling.
   FoliageCell* root = new FoliageCell;
   root->level = mTreeLevels;
   root->box = getWorldBox();
   mCells.push_back(root);
   buildCells(root, mBillboards);

   // Used leaves out the root; Objs counts cell entries, so a billboard in several leaves counts
   // more than once.
   Con::printf("fxFoliageReplicator - Lev: %d  PotNodes: %d  Used: %d  Objs: %d  Time: %0.4fs.",
               S32(mTreeLevels), S32(mPotentialCells), S32(mCells.size()) - 1, S32(mBillboardsAcquired),
               F32(Platform::getRealMilliseconds() - startTime) * 0.001f);
   // 56 and 124 bytes are fixed per-cell and per-billboard estimates.
   Con::printf("fxFoliageReplicator - Approx. %0.2fMb allocated.",
               (F64(mCells.size() - 1) * 56.0 + F64(mBillboards.size()) * 124.0) / 1048576.0);
   // Resets the clock, so the first frame's elapsed time does not include the placement run.
   mLastRenderTime = Platform::getVirtualTimeMs();
}

// Splits only in x and y; z keeps the full height. Quadrant 0 is low x, high y; 1 high x, high y;
// 2 low x, low y; 3 high x, low y.
Box3F fxFoliageReplicator::quadrantBox(const Box3F& box, U32 quadrant)
{
   const Point3F c = box.getCenter();
   Box3F q = box;
   switch (quadrant)
   {
   case 0:
      q.max.x = c.x;
      q.min.y = c.y;
      break;
   case 1:
      q.min.x = c.x;
      q.min.y = c.y;
      break;
   case 2:
      q.max.x = c.x;
      q.max.y = c.y;
      break;
   case 3:
      q.min.x = c.x;
      q.max.y = c.y;
      break;
   default:
      break;
   }
   return q;
}

void fxFoliageReplicator::buildCells(FoliageCell* cell, const Vector<FoliageBillboard*>& candidates)
{
   for (U32 q = 0; q < 4; q++)
      buildQuadrant(cell, candidates, q);
}

void fxFoliageReplicator::buildQuadrant(FoliageCell* parent, const Vector<FoliageBillboard*>& candidates,
                                        U32 quadrant)
{
   const Box3F box = quadrantBox(parent->box, quadrant);
   Vector<FoliageBillboard*> inside;
   inside.reserve(candidates.size());
   // A billboard that straddles a quadrant edge goes into each quadrant it overlaps.
   for (FoliageBillboard* billboard : candidates)
      if (billboard->box.overlaps(box)) inside.push_back(billboard);
   // An empty quadrant makes no cell and leaves the child null.
   if (inside.empty()) return;

   FoliageCell* cell = new FoliageCell;
   // Each step down lowers the level by one, and level 0 marks a leaf.
   cell->level = parent->level - 1;
   cell->box = box;
   mCells.push_back(cell);
   parent->children[quadrant] = cell;
   // Large or many billboards would be filed in ever more leaves: past the
   // bounds the cell keeps them whole, culled more coarsely.
   const bool bounded = mCells.size() < MaxCells && mBillboardsAcquired + inside.size() <= MaxCellEntries;
   if (cell->level != 0 && bounded)
      buildCells(cell, inside);
   else
   {
      if (cell->level != 0 && !mTreeLimitWarned)
      {
         Con::warnf("fxFoliageReplicator - more than %d cells or %d cell entries; the rest are not divided.",
                    S32(MaxCells), S32(MaxCellEntries));
         mTreeLimitWarned = true;
      }
      // The level is forced to 0, so collectVisible treats this cell as a leaf holding everything
      // inside it.
      cell->level = 0;
      cell->billboards = inside;
      // Counts cell entries, so a billboard filed in several leaves counts once for each.
      mBillboardsAcquired += inside.size();
   }
}

// ---- network ---------------------------------------------------------------------------------

void fxFoliageReplicator::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Only on the server, after the object is added, and only for FoliageFile, matched without
   // regard to case.
   if (!slotName || dStricmp(slotName, "FoliageFile") || !isProperlyAdded() || isGhost()) return;
   ResourceManager::keepSentFileName("fxFoliageReplicator::FoliageFile", mFoliageFile, mGoodFoliageFile);
}

U32 fxFoliageReplicator::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // One block with every field; unpackUpdate must read in the same order and with the same
   // widths. Flags and U8 bytes are used for different booleans.
   if (stream->writeFlag(mask & ReplicationMask))
   {
      stream->writeTransform(mObjectToWorld);
      stream->writeFlag(mUseDebugInfo);
      stream->write(mDebugBoxHeight);
      stream->write(mSeed);
      stream->write(mFoliageCount);
      stream->write(mFoliageRetries);
      stream->writeString(mFoliageFile);
      stream->write(mInnerRadiusX);
      stream->write(mInnerRadiusY);
      stream->write(mOuterRadiusX);
      stream->write(mOuterRadiusY);
      stream->write(mMinWidth);
      stream->write(mMaxWidth);
      stream->write(mMinHeight);
      stream->write(mMaxHeight);
      stream->write(U8(mFixAspectRatio));
      stream->write(U8(mFixSizeToMax));
      stream->write(mOffsetZ);
      stream->write(U8(mRandomFlip));
      stream->write(U8(mUseCulling));
      stream->write(mCullResolution);
      stream->write(mViewDistance);
      stream->write(mViewClosest);
      stream->write(mFadeInRegion);
      stream->write(mFadeOutRegion);
      stream->write(mAlphaCutoff);
      stream->write(mGroundAlpha);
      stream->writeFlag(mSwayOn);
      stream->writeFlag(mSwaySync);
      stream->write(mSwayMagSide);
      stream->write(mSwayMagFront);
      stream->write(mMinSwayTime);
      stream->write(mMaxSwayTime);
      stream->writeFlag(mLightOn);
      stream->writeFlag(mLightSync);
      stream->write(mMinLuminance);
      stream->write(mMaxLuminance);
      stream->write(mLightTime);
      stream->writeFlag(mAllowOnTerrain);
      stream->writeFlag(mAllowOnInteriors);
      stream->writeFlag(mAllowOnStatics);
      stream->writeFlag(mAllowOnWater);
      stream->writeFlag(mAllowWaterSurface);
      stream->write(mAllowedTerrainSlope);
      stream->writeFlag(mHideFoliage);
      stream->writeFlag(mShowPlacementArea);
      stream->write(mPlacementAreaHeight);
      stream->writeColorF(mPlacementColour);
   }
   return retMask;
}

void fxFoliageReplicator::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (!stream->readFlag()) return;

   // A failed read leaves the boolean at its previous value.
   auto readByte = [stream](bool& value)
   {
      U8 byte = 0;
      if (stream->read(&byte)) value = byte != 0;
   };
   MatrixF transform;
   stream->readTransform(&transform);
   mUseDebugInfo = stream->readFlag();
   stream->read(&mDebugBoxHeight);
   stream->read(&mSeed);
   stream->read(&mFoliageCount);
   stream->read(&mFoliageRetries);
   // readString fills this 256-character buffer.
   char name[256];
   stream->readString(name);
   // The server names the texture: it must stay inside the resource tree.
   if (name[0] && !ResourceManager::isSafeFileName(name))
   {
      Con::errorf("fxFoliageReplicator::unpackUpdate - unsafe foliage file '%s' refused.", name);
      name[0] = 0;
   }
   // A refused or empty name becomes "", so loadTexture releases the picture and placeBillboards
   // clears the layout.
   mFoliageFile = gStringTable->insert(name);
   stream->read(&mInnerRadiusX);
   stream->read(&mInnerRadiusY);
   stream->read(&mOuterRadiusX);
   stream->read(&mOuterRadiusY);
   stream->read(&mMinWidth);
   stream->read(&mMaxWidth);
   stream->read(&mMinHeight);
   stream->read(&mMaxHeight);
   readByte(mFixAspectRatio);
   readByte(mFixSizeToMax);
   stream->read(&mOffsetZ);
   readByte(mRandomFlip);
   readByte(mUseCulling);
   stream->read(&mCullResolution);
   stream->read(&mViewDistance);
   stream->read(&mViewClosest);
   stream->read(&mFadeInRegion);
   stream->read(&mFadeOutRegion);
   stream->read(&mAlphaCutoff);
   stream->read(&mGroundAlpha);
   mSwayOn = stream->readFlag();
   mSwaySync = stream->readFlag();
   stream->read(&mSwayMagSide);
   stream->read(&mSwayMagFront);
   stream->read(&mMinSwayTime);
   stream->read(&mMaxSwayTime);
   mLightOn = stream->readFlag();
   mLightSync = stream->readFlag();
   stream->read(&mMinLuminance);
   stream->read(&mMaxLuminance);
   stream->read(&mLightTime);
   mAllowOnTerrain = stream->readFlag();
   mAllowOnInteriors = stream->readFlag();
   mAllowOnStatics = stream->readFlag();
   mAllowOnWater = stream->readFlag();
   mAllowWaterSurface = stream->readFlag();
   stream->read(&mAllowedTerrainSlope);
   mHideFoliage = stream->readFlag();
   mShowPlacementArea = stream->readFlag();
   stream->read(&mPlacementAreaHeight);
   stream->readColorF(&mPlacementColour);

   // The order matters: gradients, then the transforms, then the texture, all before
   // placeBillboards, which reads the render transform.
   updateFadeGradients();
   setWorldTransform(transform);
   // The ring follows the object when it is moved after it was added.
   setRenderTransform(transform);
   loadTexture();
   // The debug box height reaches the view volume here, because drawCellBox uses it.
   mViewVolume.boxHeightFactor = mDebugBoxHeight;
   // The layout is rebuilt from the new fields only once replication has started.
   if (mReplicationStarted) placeBillboards();
}

// ---- drawing ---------------------------------------------------------------------------------

bool fxFoliageReplicator::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // At most one render image per scene state and key, even if the object is reached more than
   // once.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      // The whole set is sorted as one translucent image, by the object's position.
      image->translucent = true;
      image->sortType = SceneRenderImage::SortByPoint;
      image->poly[0] = getTransformPosition();
      state->insertRenderImage(image);
   }
   return false;
}

void fxFoliageReplicator::renderObject(SceneState* state, SceneRenderImage*)
{
   const U32 now = Platform::getVirtualTimeMs();
   // The unsigned difference, read as signed, also works across a counter wrap. Example: now 1500
   // and last 1000 give 0.5 s.
   const F32 elapsed = F32(S32(now - mLastRenderTime)) * 0.001f;
   mLastRenderTime = now;

   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   RectI viewport;
   dglGetViewport(viewport);
   // The projection is pushed here and popped at the end, and the saved viewport is restored there
   // too.
   state->setupBaseProjection();

   if (gMissionEditing && mShowPlacementArea)
   {
      ReplicatorUtil::drawPlacementBands(getTransform(), placementRules(), mPlacementAreaHeight,
                                         mPlacementColour, mBandOffset);
      // The offset moves one degree per millisecond, so the ramp goes round in 0.36 s. Adding 360
      // before the last modulo keeps a negative remainder in 0 to 359.
      mBandOffset = U32(S64(F64(mBandOffset) + F64(elapsed) * 1000.0) % 360 + 360) % 360;
   }

   if (!mHideFoliage && !mBillboards.empty())
   {
      const F32* cosines = FoliageTrig::cosTable();
      const F32* sines = FoliageTrig::sinTable();
      // Example: min 0.4 and max 1.0 give a mid of 0.7 and an amplitude of 0.3, so the cosine
      // swings brightness between 0.4 and 1.0.
      const F32 mid = (mMinLuminance + mMaxLuminance) * 0.5f;
      const F32 amplitude = mMaxLuminance - mid;
      F32 luminance = 1.0f, swayX = 0.0f, swayY = 0.0f;
      // Synced values are worked out once per frame and passed to every billboard. Their phases
      // move only while foliage is drawn, so hidden foliage pauses.
      if (mSwayOn && mSwaySync)
      {
         const U32 i = tableIndex(mGlobalSwayPhase);
         swayX = cosines[i] * mSwayMagSide;
         swayY = sines[i] * mSwayMagFront;
         mGlobalSwayPhase = advancePhase(mGlobalSwayPhase, mGlobalSwayRate, elapsed);
      }
      if (mLightOn && mLightSync)
      {
         luminance = mid + amplitude * cosines[tableIndex(mGlobalLightPhase)];
         mGlobalLightPhase = advancePhase(mGlobalLightPhase, mGlobalLightRate, elapsed);
      }

      const Vector<FoliageBillboard*>* list = &mBillboards;
      if (mUseCulling)
      {
         mViewVolume.visible.clear();
         // Culling reaches to the end of the outer fade, but never past the far plane.
         const F32 farDistance = getMin(mViewDistance + mFadeInRegion, F32(state->getFarPlane()));
         mViewVolume.setup(state, farDistance);
         if (mUseDebugInfo)
         {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         }
         // An empty tree passes null, and nothing is collected.
         mViewVolume.collectVisible(mCells.empty() ? nullptr : mCells[0], getRenderTransform(),
                                    mUseDebugInfo);
         if (mUseDebugInfo) glDisable(GL_BLEND);
         list = &mViewVolume.visible;
      }
      // A new frame number resets drawBillboard's per-frame check.
      mFrame++;

      if (!list->empty())
      {
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, mTexture.getGLName());
         glEnable(GL_BLEND);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         glEnable(GL_ALPHA_TEST);
         // Fragments whose alpha is not above the cutoff are discarded.
         glAlphaFunc(GL_GREATER, mAlphaCutoff);
         glEnable(GL_CULL_FACE);
         // The quads run clockwise on screen (top edge left to right, then
         // the bottom edge back), so that winding faces the camera.
         glFrontFace(GL_CW);
         MatrixF view;
         // Each billboard loads its own matrix, so the view is saved here and reloaded after the
         // loop.
         dglGetModelview(view);
         for (FoliageBillboard* billboard : *list)
            drawBillboard(billboard, state, view, elapsed, luminance, swayX, swayY);
         dglLoadMatrix(view);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
         glFrontFace(GL_CCW); // other renderers cull with the default winding
         glDisable(GL_CULL_FACE);
         glDisable(GL_ALPHA_TEST);
         glDisable(GL_BLEND);
         glDisable(GL_TEXTURE_2D);
      }
   }

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dglSetViewport(viewport);
}

void fxFoliageReplicator::drawBillboard(FoliageBillboard* billboard, SceneState* state, const MatrixF& view,
                                        F32 elapsed, F32 luminance, F32 swayX, F32 swayY)
{
   // Skips a billboard already drawn this frame through another leaf.
   if (billboard->lastDrawnFrame == mFrame) return;
   billboard->lastDrawnFrame = mFrame;

   const F32* cosines = FoliageTrig::cosTable();
   const F32* sines = FoliageTrig::sinTable();
   // The per-billboard phase advances only when the billboard is drawn, so a billboard out of view
   // resumes from where it stopped.
   if (mSwayOn && !mSwaySync)
   {
      const U32 i = tableIndex(billboard->swayPhase);
      swayX = cosines[i] * mSwayMagSide;
      swayY = sines[i] * mSwayMagFront;
      billboard->swayPhase = advancePhase(billboard->swayPhase, billboard->swayRate, elapsed);
   }
   if (mLightOn && !mLightSync)
   {
      const F32 mid = (mMinLuminance + mMaxLuminance) * 0.5f;
      luminance = mid + (mMaxLuminance - mid) * cosines[tableIndex(billboard->lightPhase)];
      billboard->lightPhase = advancePhase(billboard->lightPhase, billboard->lightRate, elapsed);
   }

   const Point3F foot = billboard->transform.getPosition();
   const Point3F& camera = state->getCameraPosition();
   const F32 d = (foot - camera).len();
   if (d > state->getVisibleDistance()) return;
   const F32 fog = state->getHazeAndFog(d, foot.z - camera.z);
   // A billboard fully hidden by fog is skipped.
   if (1.0f - fog < 0.0001f) return;
   // Example: ViewClosest 10, FadeOutRegion 5, ViewDistance 100 and FadeInRegion 20 draw from 5 to
   // 120 units. At 110 alpha is 1 - 10/20 = 0.5; at 7 it is 1 - 3/5 = 0.4.
   if (d < mViewClosest - mFadeOutRegion || d > mViewDistance + mFadeInRegion) return;

   // A zero fade region has no gradient: the limits above already cut
   // that side off, so the inside is fully opaque.
   F32 alpha = 1.0f;
   if (d < mViewClosest)
      alpha = 1.0f - (mViewClosest - d) * mFadeOutGradient;
   else if (d > mViewDistance)
      alpha = 1.0f - (d - mViewDistance) * mFadeInGradient;
   // Fog limits alpha as well, so a distant plant never shows more than the fog lets through.
   alpha = getMin(alpha, 1.0f - fog);

   // The camera's model-view moved to the foot (the billboard's transform
   // has no rotation), as a multiply and read-back of the GL stack would
   // give it, built here without a read-back per billboard. Only the turn
   // about the vertical faces the camera: the first two columns become the
   // screen's axes, the third and the translation are kept. Column-major
   // for GL; view is row-major.
   const F32* v = view;
   GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0};
   for (U32 row = 0; row < 4; row++)
   {
      const F32* r = &v[4 * row];
      m[8 + row] = r[2];
      // Row 3 fills m[11] and m[15]; for an affine view that row is (0, 0, 0, 1), giving 0 and 1.
      m[12 + row] = r[0] * foot.x + r[1] * foot.y + r[2] * foot.z + r[3];
   }
   glLoadMatrixf(m);

   // A flipped billboard swaps u, mirroring the picture.
   const F32 u0 = billboard->flipped ? 1.0f : 0.0f;
   const F32 u1 = 1.0f - u0;
   const F32 w = billboard->width, h = billboard->height;
   glBegin(GL_QUADS);
   glColor4f(luminance, luminance, luminance, alpha);
   glTexCoord2f(u0, 0);
   // Only the top edge is moved by sway. The bottom stays at the foot, so the plant bends instead
   // of sliding.
   glVertex3f(swayX - w / 2, swayY, h);
   glTexCoord2f(u1, 0);
   glVertex3f(swayX + w / 2, swayY, h);
   // The foot's alpha is capped at GroundAlpha, and GL blends it up the quad toward the top's
   // alpha.
   if (mGroundAlpha < 1.0f) glColor4f(luminance, luminance, luminance, getMin(alpha, mGroundAlpha));
   glTexCoord2f(u1, 1);
   glVertex3f(w / 2, 0, 0);
   glTexCoord2f(u0, 1);
   glVertex3f(-w / 2, 0, 0);
   glEnd();
}

// ---- console ---------------------------------------------------------------------------------

ConsoleFunction(StartFoliageReplication, void, 1, 1, "StartFoliageReplication()")
{
   // Starts placement on every client copy in the shared set; server objects are skipped because
   // they draw nothing.
   SimSet* set = Sim::getfxFoliageSet();
   if (!set)
   {
      Con::warnf("fxFoliageReplicator - Cannot locate the 'fxFoliageSet', this is bad!");
      return;
   }
   for (SimSetIterator it(set); *it; ++it)
   {
      fxFoliageReplicator* replicator = dynamic_cast<fxFoliageReplicator*>(*it);
      if (replicator && replicator->isGhost()) replicator->beginReplication();
   }
   Con::printf("fxFoliageReplicator - Client Foliage Replication Startup is complete.");
}
