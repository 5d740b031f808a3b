/*
 * Builds the shadow volumes of a directional light as chains of planes and merges them into one
 * binary tree. Polygons pushed through the tree split into shadowed pieces and lit pieces, and
 * their lit area is measured. Nodes and polygons come from deques whose elements never move, and
 * are reused through free lists linked by front (nodes) or next (polygons). buildPolyVolume turns
 * a polygon into its side planes plus its own plane, recorded in mShadowVolumes. insertPoly grafts
 * a copy of that chain wherever the polygon reaches an empty slot and records which volumes cover
 * which surfaces. removeLastInterior rolls planes, volumes and grafted subtrees back to the first
 * polygon that carried a surface.
 */
#include "lighting/shadowVolumeBSP.h"

#include "lighting/lightManager.h"

#include <algorithm>
#include <cmath>

ShadowVolumeBSP::ShadowVolumeBSP() = default;

ShadowVolumeBSP::~ShadowVolumeBSP() = default;

PlaneF ShadowVolumeBSP::planeThrough(const Point3F& a, const Point3F& b, const Point3F& c)
{
   // Example: a = (0,1,0), b = (1,0,0), c = (0,0,0) gives (1,0,0) x (0,1,0) = (0,0,1) and d = 0,
   // the plane z = 0.
   Point3F n = mCross(b - c, a - c);
   const F32 len = std::sqrt(mDot(n, n));
   // Coincident or collinear points give a zero normal, and dividing by its length would yield
   // NaN, so the horizontal plane z = c.z is returned instead.
   if (len == 0.0f)
      return PlaneF(0.0f, 0.0f, 1.0f, -c.z);
   n *= 1.0f / len;
   // d = -n·c puts c exactly on the plane; a point's signed distance is then n·p + d with a unit
   // n.
   return PlaneF(n.x, n.y, n.z, -mDot(n, c));
}

ShadowVolumeBSP::SVNode* ShadowVolumeBSP::createNode()
{
   SVNode* node;
   // A free node's front pointer links to the next free node (see recycleNodes), so popping
   // follows front.
   if (mNodeFreeList)
   {
      node = mNodeFreeList;
      mNodeFreeList = node->front;
   }
   else
   {
      // A deque keeps existing elements in place on emplace_back, so node pointers already handed
      // out stay valid.
      mNodePool.emplace_back();
      node = &mNodePool.back();
   }
   // Recycled nodes still hold stale links and volume data, so each field is reset. planeIndex is
   // left for the caller, and every caller here sets it.
   node->front = nullptr;
   node->back = nullptr;
   node->shadowVolume = 0;
   node->surfaceInfo = nullptr;
   return node;
}

ShadowVolumeBSP::SVPoly* ShadowVolumeBSP::createPoly()
{
   SVPoly* poly;
   if (mPolyFreeList)
   {
      poly = mPolyFreeList;
      mPolyFreeList = poly->next;
   }
   else
   {
      mPolyPool.emplace_back();
      poly = &mPolyPool.back();
   }
   // Recycled polygons keep their old winding and list link, so both are cleared along with
   // target, surface and volume. The plane is left for the caller.
   poly->winding.clear();
   poly->target = nullptr;
   poly->surfaceInfo = nullptr;
   poly->next = nullptr;
   poly->shadowVolume = 0;
   return poly;
}

ShadowVolumeBSP::SVPoly* ShadowVolumeBSP::copyPoly(const SVPoly* poly)
{
   // target is not copied, and next comes back null from createPoly, so the copy belongs to no
   // list.
   SVPoly* copy = createPoly();
   copy->winding = poly->winding;
   copy->plane = poly->plane;
   copy->shadowVolume = poly->shadowVolume;
   copy->surfaceInfo = poly->surfaceInfo;
   return copy;
}

void ShadowVolumeBSP::recyclePoly(SVPoly* poly)
{
   // Walks the whole next chain, so passing a list head returns every polygon in it. Pass a
   // polygon whose next is null to return only that one.
   while (poly)
   {
      SVPoly* next = poly->next;
      poly->next = mPolyFreeList;
      mPolyFreeList = poly;
      poly = next;
   }
}

void ShadowVolumeBSP::recycleNodes(SVNode* node)
{
   if (!node)
      return;
   // Children are released first because front is overwritten below with the free-list link.
   recycleNodes(node->front);
   recycleNodes(node->back);
   node->front = mNodeFreeList;
   node->back = nullptr;
   mNodeFreeList = node;
}

U32 ShadowVolumeBSP::addPlane(const PlaneF& plane)
{
   // Indices stay valid while planes are only appended; removeLastInterior truncates back to a
   // recorded index.
   mPlanes.push_back(plane);
   return U32(mPlanes.size() - 1);
}

void ShadowVolumeBSP::addUniqueVolume(SurfaceInfo* info, U32 volume)
{
   if (!info)
      return;
   // Linear search keeps each volume listed once per surface. A null info is ignored.
   if (std::find(info->shadowVolumes.begin(), info->shadowVolumes.end(), volume) ==
       info->shadowVolumes.end())
      info->shadowVolumes.push_back(volume);
}

U32 ShadowVolumeBSP::buildPolyVolume(const LightInfo* light, SVPoly* poly)
{
   // Only vector lights are handled. Other types push no volume and leave poly->shadowVolume
   // untouched.
   if (!light || light->mType != LightInfo::Vector)
      return 0;
   // Serves only as a third point on each side plane, so only its direction matters: the plane
   // through p, q and q + ext contains the edge and the light direction.
   const Point3F ext = light->mDirection * 10.0f;
   // The new volume's index is the count before the push. Its slot is filled with the chain head
   // by the first call to chain.
   const U32 volume = U32(mShadowVolumes.size());
   mShadowVolumes.push_back(nullptr);
   SVNode* last = nullptr;
   // Links the volume's nodes through front, so a point inside the volume passes to the front of
   // every side plane in turn. The last node, the polygon's own plane, keeps a null front.
   auto chain = [&](SVNode* node) {
      node->shadowVolume = volume;
      if (last)
         last->front = node;
      else
         mShadowVolumes[volume] = node;
      last = node;
   };
   const size_t count = poly->winding.size();
   // The side planes face out of the volume when the outline runs clockwise
   // seen from the light, i.e. turns about the polygon's plane normal (which
   // faces away from the light). Outlines wound the other way (a building's
   // surfaces run counter-clockwise about their own face) are walked
   // backwards.
   Point3F turn(0.0f, 0.0f, 0.0f);
   // Newell's sum gives a normal whose direction follows the winding. Example: (0,0,0), (1,0,0),
   // (1,1,0), (0,1,0) gives turn = (0,0,2), twice the area along +z.
   for (size_t i = 0; i < count; ++i)
   {
      const Point3F& p = poly->winding[i];
      const Point3F& q = poly->winding[(i + 1) % count];
      turn.x += (p.y - q.y) * (p.z + q.z);
      turn.y += (p.z - q.z) * (p.x + q.x);
      turn.z += (p.x - q.x) * (p.y + q.y);
   }
   const bool backwards = mDot(turn, Point3F(poly->plane.x, poly->plane.y, poly->plane.z)) < 0.0f;
   for (size_t k = 0; k < count; ++k)
   {
      // Walking backwards, i runs from count - 1 down to 0 and j = i - 1, so each edge is visited
      // reversed.
      const size_t i = backwards ? count - 1 - k : k;
      const size_t j = backwards ? (i + count - 1) % count : (i + 1) % count;
      const Point3F& p = poly->winding[i];
      const Point3F& q = poly->winding[j];
      // A repeated point would give a degenerate side plane, so that edge is skipped.
      if (p == q)
         continue;
      SVNode* node = createNode();
      // The normal is (p - q) x ext, perpendicular to both the edge and the light.
      node->planeIndex = addPlane(planeThrough(q + ext, p, q));
      chain(node);
   }
   // The cap node is added last, so its plane index is the volume's final plane and is returned.
   SVNode* node = createNode();
   node->planeIndex = addPlane(poly->plane);
   chain(node);
   // insertPoly reads this index to pick the chain it grafts.
   poly->shadowVolume = volume;
   return node->planeIndex;
}

S32 ShadowVolumeBSP::polySide(const SVPoly* poly, const PlaneF& plane) const
{
   // Points within SideTolerance of the plane count for neither side, so a polygon lying entirely
   // within it, or an empty winding, is On.
   bool front = false;
   bool back = false;
   for (const Point3F& p : poly->winding)
   {
      const F32 dist = plane.distToPlane(p);
      if (dist >= SideTolerance)
         front = true;
      else if (dist <= -SideTolerance)
         back = true;
   }
   if (front && back)
      return 2; // spanning
   if (front)
      return PlaneF::Front;
   if (back)
      return PlaneF::Back;
   return PlaneF::On;
}

void ShadowVolumeBSP::splitPoly(const SVPoly* poly, const PlaneF& plane, SVPoly** front,
                                SVPoly** back)
{
   SVPoly* f = createPoly();
   SVPoly* b = createPoly();
   for (SVPoly* piece : {f, b})
   {
      piece->plane = poly->plane;
      piece->target = poly->target;
      piece->shadowVolume = poly->shadowVolume;
      piece->surfaceInfo = poly->surfaceInfo;
   }
   const size_t count = poly->winding.size();
   std::vector<S32> sides(count);
   std::vector<F32> dists(count);
   for (size_t i = 0; i < count; ++i)
   {
      dists[i] = plane.distToPlane(poly->winding[i]);
      // Same tolerance as polySide, so vertices classified On there go to both pieces here.
      sides[i] = dists[i] >= SideTolerance ? 1 : (dists[i] <= -SideTolerance ? -1 : 0);
   }
   for (size_t i = 0; i < count; ++i)
   {
      const size_t j = (i + 1) % count;
      const Point3F& p = poly->winding[i];
      // An on-plane vertex belongs to both pieces, and no crossing point is added after it.
      if (sides[i] == 0)
      {
         f->winding.push_back(p);
         b->winding.push_back(p);
         continue;
      }
      (sides[i] > 0 ? f : b)->winding.push_back(p);
      // A crossing is added only between vertices strictly on opposite sides. Vertices on the
      // plane were already shared.
      if (sides[j] == -sides[i])
      {
         // t lies in (0, 1). Example: distances 2 and -1 give t = 2/3, two thirds of the way from
         // p to the next vertex.
         const F32 t = dists[i] / (dists[i] - dists[j]);
         const Point3F cross = p + (poly->winding[j] - p) * t;
         f->winding.push_back(cross);
         b->winding.push_back(cross);
      }
   }
   *front = f;
   *back = b;
}

ShadowVolumeBSP::SVNode* ShadowVolumeBSP::copyChain(U32 volume)
{
   SVNode* head = nullptr;
   SVNode* last = nullptr;
   // Each graft gets fresh nodes, so the chain in mShadowVolumes stays outside the tree and can be
   // reused for later grafts and for clipping in getClippedSurfaceArea.
   for (SVNode* src = mShadowVolumes[volume]; src; src = src->front)
   {
      SVNode* node = createNode();
      node->planeIndex = src->planeIndex;
      node->shadowVolume = src->shadowVolume;
      node->surfaceInfo = src->surfaceInfo;
      if (last)
         last->front = node;
      else
         head = node;
      last = node;
   }
   return head;
}

void ShadowVolumeBSP::insertPoly(SVPoly* poly)
{
   insertPoly(&mRoot, poly);
}

void ShadowVolumeBSP::insertPoly(SVNode** slot, SVPoly* poly)
{
   // Descent is iterative. It recurses only into the front subtree after a split, while the back
   // piece keeps descending here.
   while (true)
   {
      SVNode* node = *slot;
      // Reaching an empty slot means this part lies outside every volume so far, so its own volume
      // is grafted here.
      if (!node)
      {
         *slot = copyChain(poly->shadowVolume);
         // The first polygon carrying a surface marks the rollback point. The head of its chain
         // holds the first plane index and volume index that removeLastInterior truncates to.
         if (poly->surfaceInfo && !mFirstInteriorNode)
            mFirstInteriorNode = mShadowVolumes[poly->shadowVolume];
         // target is the last front-less node the polygon passed on the back side, and its surface
         // is recorded as covered by this volume.
         if (poly->target)
            addUniqueVolume(poly->target->surfaceInfo, poly->shadowVolume);
         recyclePoly(poly);
         return;
      }
      S32 side = polySide(poly, mPlanes[node->planeIndex]);
      if (side == 2)
      {
         SVPoly* front;
         SVPoly* back;
         splitPoly(poly, mPlanes[node->planeIndex], &front, &back);
         recyclePoly(poly);
         // A front piece at a front-less node has passed every plane of that node's volume, so it
         // lies in shadow. The surface records that volume, and the piece is dropped.
         if (node->front)
            insertPoly(&node->front, front);
         else
         {
            if (front->surfaceInfo)
            {
               if (!mFirstInteriorNode)
                  mFirstInteriorNode = mShadowVolumes[front->shadowVolume];
               addUniqueVolume(front->surfaceInfo, node->shadowVolume);
            }
            recyclePoly(front);
         }
         poly = back;
         side = PlaneF::Back;
      }
      // On counts as Front here, so a polygon lying in a plane is treated as on the inner side.
      if (side == PlaneF::Front || side == PlaneF::On)
      {
         if (node->front)
         {
            slot = &node->front;
            continue;
         }
         if (poly->surfaceInfo)
         {
            if (!mFirstInteriorNode)
               mFirstInteriorNode = mShadowVolumes[poly->shadowVolume];
            addUniqueVolume(poly->surfaceInfo, node->shadowVolume);
         }
         recyclePoly(poly);
         return;
      }
      // Back
      if (poly->surfaceInfo && !node->surfaceInfo && !node->back)
      {
         if (!mFirstInteriorNode)
            mFirstInteriorNode = mShadowVolumes[poly->shadowVolume];
         mParentNodes.push_back(node);
      }
      // Only front-less nodes, the cap of a chain, become the target.
      if (!node->front)
         poly->target = node;
      slot = &node->back;
   }
}

bool ShadowVolumeBSP::testPoly(SVPoly* poly)
{
   return testPoly(mRoot, poly);
}

bool ShadowVolumeBSP::testPoly(SVNode* node, SVPoly* poly)
{
   // Returns true as soon as any piece reaches the front of a front-less node, inside a volume.
   // Returns false once every piece falls off the back into an empty slot.
   while (node)
   {
      const S32 side = polySide(poly, mPlanes[node->planeIndex]);
      if (side == PlaneF::Back)
      {
         node = node->back;
         continue;
      }
      if (side == PlaneF::Front || side == PlaneF::On)
      {
         if (!node->front)
         {
            recyclePoly(poly);
            return true;
         }
         node = node->front;
         continue;
      }
      // A spanning polygon at a front-less node is partly inside that volume, so no split is
      // needed.
      if (!node->front)
      {
         recyclePoly(poly);
         return true;
      }
      SVPoly* front;
      SVPoly* back;
      splitPoly(poly, mPlanes[node->planeIndex], &front, &back);
      recyclePoly(poly);
      // Only the front piece is tested recursively; the back piece continues down node->back.
      if (testPoly(node->front, front))
      {
         recyclePoly(back);
         return true;
      }
      poly = back;
      node = node->back;
   }
   recyclePoly(poly);
   return false;
}

void ShadowVolumeBSP::clipToLit(SVNode* node, SVPoly* poly, SVPoly** out)
{
   // Unlike insertPoly and testPoly, On goes to the back here, so a polygon lying in a node's
   // plane is not clipped away by that node.
   while (node)
   {
      const S32 side = polySide(poly, mPlanes[node->planeIndex]);
      if (side == PlaneF::Front)
      {
         if (!node->front)
         {
            recyclePoly(poly); // in shadow
            return;
         }
         node = node->front;
         continue;
      }
      if (side == PlaneF::Back || side == PlaneF::On)
      {
         node = node->back;
         continue;
      }
      SVPoly* front;
      SVPoly* back;
      splitPoly(poly, mPlanes[node->planeIndex], &front, &back);
      recyclePoly(poly);
      if (node->front)
         clipToLit(node->front, front, out);
      else
         recyclePoly(front);
      poly = back;
      node = node->back;
   }
   // A piece that runs off the back of the path is outside every volume and is pushed onto out.
   poly->next = *out;
   *out = poly;
}

F32 ShadowVolumeBSP::getLitArea(const SVPoly* poly)
{
   // Without any volume the whole polygon is lit.
   if (!mRoot)
      return getPolyListArea(poly);
   SVPoly* lit = nullptr;
   // Clipping consumes the polygon it gets, so a copy is clipped and the caller's polygon is
   // untouched.
   SVPoly* copy = copyPoly(poly);
   copy->next = nullptr;
   clipToLit(mRoot, copy, &lit);
   const F32 area = getPolyListArea(lit);
   recyclePoly(lit);
   return area;
}

F32 ShadowVolumeBSP::getClippedSurfaceArea(const SVPoly* poly, const SurfaceInfo* info)
{
   SVPoly* list = copyPoly(poly);
   list->next = nullptr;
   // Each listed volume clips every current lit piece against that volume's own chain rather than
   // the tree. The survivors become the input for the next volume.
   for (U32 volume : info->shadowVolumes)
   {
      // Indices past the current volume count, for example after removeLastInterior truncated, are
      // skipped.
      if (volume >= mShadowVolumes.size())
         continue;
      SVPoly* lit = nullptr;
      while (list)
      {
         SVPoly* next = list->next;
         // Detached before clipping because clipToLit links surviving pieces through next.
         list->next = nullptr;
         clipToLit(mShadowVolumes[volume], list, &lit);
         list = next;
      }
      list = lit;
   }
   const F32 area = getPolyListArea(list);
   recyclePoly(list);
   return area;
}

F32 ShadowVolumeBSP::getPolyListArea(const SVPoly* list)
{
   F32 total = 0.0f;
   for (; list; list = list->next)
   {
      Point3F sum(0.0f, 0.0f, 0.0f);
      const size_t count = list->winding.size();
      // The summed cross products are twice the area vector. Projecting onto the plane normal and
      // halving gives the area, and fabs ignores winding. Example: the unit square in z = 0 gives
      // (0,0,2) and area 1.
      for (size_t i = 0; i < count; ++i)
         sum += mCross(list->winding[i], list->winding[(i + 1) % count]);
      total += 0.5f * std::fabs(mDot(list->plane, sum));
   }
   return total;
}

void ShadowVolumeBSP::removeLastInterior()
{
   // Nothing was added with a surface, or there is no tree, so there is nothing to undo.
   if (!mRoot || !mFirstInteriorNode)
      return;
   // Volumes and planes are only appended, so the first interior volume and the head's plane index
   // split old entries from new ones.
   const U32 firstVolume = mFirstInteriorNode->shadowVolume;
   mPlanes.resize(std::min<size_t>(mPlanes.size(), mFirstInteriorNode->planeIndex));
   // Returns the original chains of every volume at or after the mark before the list is
   // shortened.
   for (size_t v = firstVolume; v < mShadowVolumes.size(); ++v)
      recycleNodes(mShadowVolumes[v]);
   mShadowVolumes.resize(std::min<size_t>(mShadowVolumes.size(), firstVolume));
   // With no recorded parent, and the root itself belonging to the first interior volume, the
   // whole tree was built after the mark and is released.
   if (mParentNodes.empty() && firstVolume == mRoot->shadowVolume)
   {
      recycleNodes(mRoot);
      mRoot = nullptr;
   }
   else
   {
      // Otherwise only the subtrees grafted below each recorded parent are released.
      for (SVNode* node : mParentNodes)
      {
         recycleNodes(node->back);
         node->back = nullptr;
      }
   }
   mParentNodes.clear();
   // Clearing destroys the SurfaceInfo objects the unique_ptrs own.
   mSurfaces.clear();
   mFirstInteriorNode = nullptr;
}
