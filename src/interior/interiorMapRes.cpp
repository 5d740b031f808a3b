/*
 * Parses a ".map" text into entities with their keys, a de-duplicated material list and convex
 * brushes, then post-processes the brushes. read and readText both run parse, which walks the
 * top-level braces and hands each one to parseEntity. parseEntity collects keys and passes each
 * brush block to parseBrush, which calls parseFace once per plane line. The first face fixes
 * mFormat for the whole file, and the newest format stops the parse. Afterwards a default
 * worldspawn is appended if none closed, and every brush is processed and numbered;
 * applyGeometryScale and normaliseTextureAxes are later one-shot passes guarded by flags.
 */
#include "interior/interiorMapRes.h"

#include <cmath>

#include "collision/convexBrush.h"
#include "console/console.h"
#include "core/stream.h"
#include "core/tokenizer.h"
#include "math/mMath.h"
#include "math/mPlane.h"
#include "platform/platformString.h"

namespace
{
const char* const BadPlanePointsText =
   "This brush was exported improperly with badly formed plane points. Please validate the brushes in your "
   "modelling tool before export.";

// The next token; true also for a last token that ends the text.
bool next(Tokenizer& t, bool crossLines)
{
   const U32 before = t.getCurrentPos();
   if (t.advanceToken(crossLines)) return true;
   return t.getCurrentPos() != before && t.getToken()[0] != '\0';
}

bool is(const Tokenizer& t, const char* text)
{
   // Case-insensitive, so "BrushDef" and "brushdef" both match.
   return dStricmp(t.getToken(), text) == 0;
}

bool readNumber(Tokenizer& t, F32* out)
{
   // The token is converted without checking that it is numeric; only running out of tokens makes
   // this fail.
   if (!next(t, true)) return false;
   *out = dAtof(t.getToken());
   return true;
}

// "( x y z )"; the opening parenthesis is the current token.
bool readPoint(Tokenizer& t, Point3F* p)
{
   // Succeeds only when three numbers are followed by a closing parenthesis; e.g. "( 0 0 64 )"
   // fills x=0, y=0, z=64.
   if (!readNumber(t, &p->x) || !readNumber(t, &p->y) || !readNumber(t, &p->z)) return false;
   return next(t, true) && is(t, ")");
}

// A scale read from the file; 0 would divide by zero.
F32 checkedScale(F32 scale, const char* what, const Tokenizer& t)
{
   // Zero, NaN and infinities all fall back to 1, so the later divisions by the scale stay finite;
   // e.g. a U scale of 0 prints a warning and yields 1.
   if (scale != 0.0f && std::isfinite(scale)) return scale;
   Con::warnf("InteriorMapResource - %s of %g at line %d taken as 1.", what, scale, S32(t.getCurrentLine()) + 1);
   return 1.0f;
}

// Base texture axes by face normal, for the classic form.
const Point3F BaseAxes[6][3] = {
   {Point3F(0, 0, 1), Point3F(1, 0, 0), Point3F(0, -1, 0)},  {Point3F(0, 0, -1), Point3F(1, 0, 0), Point3F(0, -1, 0)},
   {Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, -1)},  {Point3F(-1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, -1)},
   {Point3F(0, 1, 0), Point3F(1, 0, 0), Point3F(0, 0, -1)},  {Point3F(0, -1, 0), Point3F(1, 0, 0), Point3F(0, 0, -1)},
};

const U32 MissingTextureSize = 16;

U32 firstNonZero(const Point3F& v)
{
   // Index of the first non-zero component: x gives 0, y gives 1, and anything else gives 2, even
   // an all-zero vector. It picks the two coordinates the texture rotation mixes.
   return v.x != 0.0f ? 0 : (v.y != 0.0f ? 1 : 2);
}
} // namespace

const char* InteriorMapResource::Entity::getValue(const char* key) const
{
   // Linear search; with duplicate keys the first one wins.
   for (U32 i = 0; i < keys.size(); i++)
      if (dStricmp(keys[i], key) == 0) return values[i];
   return nullptr;
}

InteriorMapResource::InteriorMapResource() {}

InteriorMapResource::~InteriorMapResource()
{
   // The resource owns its entities and brushes and frees them here.
   for (Entity* e : mEntities)
      delete e;
   for (Brush& b : mBrushes)
      delete b.brush;
}

S32 InteriorMapResource::brushTypeOf(const char* className)
{
   static const char* const names[] = {"worldspawn", "detail", "collision", "portal", "trigger"};
   // A name's index is its BrushType value, so this order must match the enum.
   for (S32 i = 0; i < 5; i++)
      if (dStricmp(className, names[i]) == 0) return i;
   return -1;
}

U32 InteriorMapResource::materialIndex(const char* name)
{
   // Case-insensitive match; the first spelling seen is kept. Entries are only ever appended, so
   // an index that has been returned stays valid.
   for (U32 i = 0; i < mMaterials.size(); i++)
      if (dStricmp(mMaterials[i], name) == 0) return i;
   mMaterials.push_back(gStringTable->insert(name));
   return mMaterials.size() - 1;
}

bool InteriorMapResource::read(Stream& stream)
{
   Tokenizer tokens;
   // A tokenizer that fails to open leaves the resource empty, and it still reports success.
   if (tokens.openFile(&stream)) parse(tokens);
   return true;
}

bool InteriorMapResource::readText(const char* text, U32 size)
{
   Tokenizer tokens;
   if (tokens.openBuffer(text, size)) parse(tokens);
   return true;
}

bool InteriorMapResource::parse(Tokenizer& tokens)
{
   while (next(tokens, true))
   {
      // Tokens outside any brace are ignored.
      if (!is(tokens, "{")) continue;
      parseEntity(tokens);
      // The newest format ends the whole parse, so no later entities are read.
      if (mFormat == FormatNewest) break;
      // Skips to the entity's closing brace; when parseEntity already stopped on it, this loop
      // ends at once.
      while (!is(tokens, "}") && next(tokens, true)) {}
   }

   if (mFormat == FormatNewest)
      Con::errorf("The latest Quake 3 format is incompatible with this version of quillex. Please use an older "
                  "format.");
   else if (mWorldSpawn < 0)
   {
      // Without a closed worldspawn an entity with these default keys is appended, so mWorldSpawn
      // is a valid index whenever the format was accepted.
      static const char* const defaults[][2] = {
         {"classname", "worldspawn"},   {"detail_number", "0"},         {"min_pixels", "250"},
         {"geometry_scale", "1.0"},     {"light_geometry_scale", "32.0"}, {"ambient_color", "0 0 0"},
         {"emergency_ambient_color", "0 0 0"}, {"mapversion", "220"},
      };
      Entity* e = new Entity;
      e->className = gStringTable->insert("worldspawn");
      for (const auto& kv : defaults)
      {
         e->keys.push_back(gStringTable->insert(kv[0]));
         e->values.push_back(gStringTable->insert(kv[1]));
      }
      mEntities.push_back(e);
      mWorldSpawn = S32(mEntities.size()) - 1;
   }

   for (Brush& b : mBrushes)
   {
      b.brush->processBrush();
      // Ids follow file order, counting up from mBrushId. Brushes with malformed planes are
      // processed too, and their status then prints their debug text.
      b.brush->mID = mBrushId++;
      if (b.brush->mStatus != ConvexBrush::Good) Con::errorf("%s", b.brush->mDebugInfo);
   }
   return true;
}

void InteriorMapResource::parseEntity(Tokenizer& tokens)
{
   // Parsing only starts on an opening brace; otherwise this reports and returns with the
   // tokenizer left where it was.
   if (!is(tokens, "{"))
   {
      Con::errorf("InteriorMapResource::parseEntity() not at the beginning of an entity - token is %s line %d",
                  tokens.getToken(), S32(tokens.getCurrentLine()));
      return;
   }
   Entity* entity = new Entity;
   entity->className = gStringTable->insert("unknown");
   // The entity is appended before its contents are read, so entityIndex is valid for the brushes
   // recorded inside it, and a truncated entity is still kept.
   mEntities.push_back(entity);
   const U32 entityIndex = mEntities.size() - 1;

   // When tokens run out before the closing brace, the entity is never checked for worldspawn, so
   // parse appends the default one.
   while (next(tokens, true))
   {
      if (is(tokens, "}"))
      {
         if (dStricmp(entity->className, "worldspawn") == 0)
         {
            // With two worldspawns the later one wins, and its geometry_scale replaces any earlier
            // value.
            mWorldSpawn = S32(entityIndex);
            if (const char* scale = entity->getValue("geometry_scale"))
               mGeometryScale = checkedScale(dAtof(scale), "geometry_scale", tokens);
         }
         return;
      }
      if (!is(tokens, "{"))
      {
         // A key and, on the same line, its value.
         InternedString key = gStringTable->insert(tokens.getToken(), true);
         // The value must be on the key's line: next with crossLines false fails at a line end and
         // gives an empty value.
         InternedString value = gStringTable->insert(next(tokens, false) ? tokens.getToken() : "", true);
         entity->keys.push_back(key);
         entity->values.push_back(value);
         // A later classname key overrides an earlier one.
         if (dStricmp(key, "classname") == 0) entity->className = gStringTable->insert(value);
         continue;
      }

      // A brush or patch block.
      if (!next(tokens, true)) break;
      bool patch = false;
      // The first token inside the block names its kind: patchDef2, brushDef, or a bare "(" in the
      // plain form.
      if (is(tokens, "patchDef2"))
         patch = true;
      else if (!is(tokens, "brushDef") && !is(tokens, "("))
         Con::errorf("InteriorMapResource::parseEntity() unknown brush entity - token is %s line %d",
                     tokens.getToken(), S32(tokens.getCurrentLine()));
      // Pushes the kind token back, so the skip loop or parseBrush reads it again.
      tokens.setPushBack();

      const S32 type = brushTypeOf(entity->className);
      if (!patch && type < 0)
         Con::errorf("InteriorMapResource::parseEntity() unknown entity %s with brushes", entity->className);
      // Patches, and brushes of classes without a brush type, are skipped by brace depth. Depth
      // starts at 1 for the brace already read; e.g. "{ patchDef2 { ... } }" reaches 0 on the
      // outer closing brace.
      if (patch || type < 0)
      {
         // Skipped to the block's closing brace.
         S32 depth = 1;
         while (depth > 0 && next(tokens, true))
         {
            if (is(tokens, "{")) depth++;
            else if (is(tokens, "}")) depth--;
         }
      }
      else
      {
         ConvexBrush* brush = new ConvexBrush;
         // The brush is recorded before its faces are read, so a brush whose faces fail is still
         // processed later with the planes it got.
         mBrushes.push_back(Brush{brush, entityIndex, U32(type)});
         parseBrush(tokens, brush);
         // Newest format: the entity is left unclosed, and parse stops too.
         if (mFormat == FormatNewest) return;
      }
      if (!is(tokens, "}"))
      {
         // Skips to the next closing brace; if tokens run out first, the error is reported and the
         // entity ends.
         while (next(tokens, true) && !is(tokens, "}")) {}
         if (!is(tokens, "}"))
         {
            Con::errorf("InteriorMapResource::parseEntity() failure to parse to the end of a subobject");
            Con::errorf("InteriorMapResource::parseEntity() entity is %s token is %s line %d", entity->className,
                        tokens.getToken(), S32(tokens.getCurrentLine()));
            return;
         }
      }
   }
}

void InteriorMapResource::parseBrush(Tokenizer& tokens, ConvexBrush* brush)
{
   // Depth 1 stands for the block's opening brace. Nested braces, such as brushDef's inner block,
   // raise it, so the loop ends on the brace that closes the block; each "(" starts a face.
   S32 depth = 1;
   while (depth > 0 && next(tokens, true))
   {
      if (is(tokens, "{"))
         depth++;
      else if (is(tokens, "}"))
         depth--;
      else if (is(tokens, "("))
      {
         // False means the newest format was detected; the rest of the brush is left unread.
         if (!parseFace(tokens, brush)) return;
      }
   }
}

bool InteriorMapResource::parseFace(Tokenizer& tokens, ConvexBrush* brush)
{
   Point3F p[3];
   for (U32 i = 0; i < 3; i++)
   {
      // Malformed points end the face early with true and add no plane; the brush loop then
      // resumes at the current token.
      if (i > 0 && !(next(tokens, true) && is(tokens, "("))) return true;
      if (!readPoint(tokens, &p[i])) return true;
   }

   // The plane through the points, from the edges leaving the second.
   const Point3F t1 = p[0] - p[1];
   // The normal is (p0 - p1) x (p2 - p1); e.g. p0=(0,0,0), p1=(1,0,0), p2=(1,1,0) gives
   // t1=(-1,0,0), t2=(0,1,0), normal (0,0,-1) and d = -dot(n, p1) = 0.
   const Point3F t2 = p[2] - p[1];
   Point3F normal;
   normal = mCross(t1, t2);
   PlaneF plane(1.0f, 0.0f, 0.0f, 0.0f);
   // Collinear, coincident or non-finite points give a zero or non-finite normal. The brush is
   // then marked malformed, and the placeholder plane x = 0 is still added so that parsing goes
   // on.
   if (normal.lenSquared() == 0.0f || !std::isfinite(normal.lenSquared()))
   {
      brush->mStatus = ConvexBrush::MalformedPlanes;
      brush->mDebugInfo = gStringTable->insert(BadPlanePointsText, true);
   }
   else
   {
      normal.normalize();
      plane = PlaneF(normal.x, normal.y, normal.z, -mDot(normal, p[1]));
   }

   if (!next(tokens, true)) return true;
   // In the newest form another "(" stands where the material name would; seeing that before the
   // format is known sets FormatNewest and stops.
   if (mFormat == FormatUnknown && is(tokens, "("))
   {
      mFormat = FormatNewest;
      return false;
   }
   const U32 material = materialIndex(tokens.getToken());

   if (!next(tokens, true)) return true;
   // The token after the material decides the form once for the whole file: "[" means bracketed
   // axes, anything else the plain offsets.
   if (mFormat == FormatUnknown) mFormat = is(tokens, "[") ? FormatBracket : FormatClassic;
   else if (mFormat == FormatNewest) return false;

   Point3F s, t;
   F32 sOffset = 0.0f, tOffset = 0.0f, rotation = 0.0f, scaleS = 1.0f, scaleT = 1.0f;
   if (mFormat == FormatBracket)
   {
      // [ ux uy uz uoffset ] [ vx vy vz voffset ] rotation uscale vscale
      if (!is(tokens, "[")) return true;
      // The two tokens skipped after the U offset and the one skipped before the rotation are
      // bracket tokens; they are counted but not checked.
      if (!readNumber(tokens, &s.x) || !readNumber(tokens, &s.y) || !readNumber(tokens, &s.z) ||
          !readNumber(tokens, &sOffset) || !next(tokens, true) || !next(tokens, true) ||
          !readNumber(tokens, &t.x) || !readNumber(tokens, &t.y) || !readNumber(tokens, &t.z) ||
          !readNumber(tokens, &tOffset) || !next(tokens, true) || !readNumber(tokens, &rotation) ||
          !readNumber(tokens, &scaleS) || !readNumber(tokens, &scaleT))
         return true;
      scaleS = checkedScale(scaleS, "U scale", tokens);
      scaleT = checkedScale(scaleT, "V scale", tokens);
   }
   else
   {
      // The first plain number is the current token, so it is pushed back for readNumber.
      tokens.setPushBack();
      if (!readNumber(tokens, &sOffset) || !readNumber(tokens, &tOffset) || !readNumber(tokens, &rotation) ||
          !readNumber(tokens, &scaleS) || !readNumber(tokens, &scaleT))
         return true;
      scaleS = checkedScale(scaleS, "X scale", tokens);
      scaleT = checkedScale(scaleT, "Y scale", tokens);

      U32 best = 0;
      F32 bestDot = 0.0f;
      // The row whose normal has the largest positive dot with the face normal wins. Ties keep the
      // earlier row, and a normal with no positive dot keeps row 0.
      for (U32 i = 0; i < 6; i++)
      {
         const F32 dot = mDot(Point3F(plane.x, plane.y, plane.z), BaseAxes[i][0]);
         if (dot > bestDot)
         {
            bestDot = dot;
            best = i;
         }
      }
      s = BaseAxes[best][1];
      t = BaseAxes[best][2];
      // Rotation is in degrees. Both axes are turned within the coordinates sv and tv; e.g. at 90
      // degrees a component pair (a, b) becomes (-b, a).
      const F32 angle = rotation / 180.0f * M_PI_F;
      const F32 sine = std::sin(angle), cosine = std::cos(angle);
      const U32 sv = firstNonZero(s), tv = firstNonZero(t);
      for (Point3F* v : {&s, &t})
      {
         const F32 a = (*v)[sv], b = (*v)[tv];
         (*v)[sv] = cosine * a - sine * b;
         (*v)[tv] = sine * a + cosine * b;
      }
   }
   // Axes are divided by the scales, so a scale of 2 halves how fast the coordinate grows and
   // stretches the texture across twice the distance.
   s *= 1.0f / scaleS;
   t *= 1.0f / scaleT;
   brush->addTexturedPlane(plane, PlaneF(s.x, s.y, s.z, sOffset), PlaneF(t.x, t.y, t.z, tOffset), scaleS, scaleT,
                           material);
   return true;
}

void InteriorMapResource::applyGeometryScale()
{
   if (mScaleApplied) return;
   // A scale of exactly 1 leaves the brushes untouched but still sets the flag.
   if (mGeometryScale != 1.0f)
      for (Brush& b : mBrushes)
         b.brush->setScale(mGeometryScale);
   mScaleApplied = true;
}

void InteriorMapResource::normaliseTextureAxes(const Vector<U32>& widths, const Vector<U32>& heights)
{
   // Unknown and newest formats read no texture axes, so nothing is done and the flag stays unset.
   if (mTexturesNormalised || (mFormat != FormatBracket && mFormat != FormatClassic)) return;
   for (Brush& b : mBrushes)
   {
      ConvexBrush& brush = *b.brush;
      // Only faces that have both a polygon and a texture info are visited.
      const U32 faces = getMin(brush.mFaces.mPolyList.size(), brush.mTexInfos.size());
      for (U32 f = 0; f < faces; f++)
      {
         const U32 material = brush.mFaces.mPolyList[f].material;
         const U32 w = material < widths.size() ? widths[material] : 0;
         const U32 h = material < heights.size() ? heights[material] : 0;
         // Without a size (no image) a texture counts as 16 x 16.
         const F32 width = F32(w && h ? w : MissingTextureSize);
         const F32 height = F32(w && h ? h : MissingTextureSize);
         ConvexBrush::TexInfo& info = brush.mTexInfos[f];
         info.texDiv[0] = width;
         info.texDiv[1] = height;
         PlaneF& s = info.texGens[0];
         PlaneF& t = info.texGens[1];
         // The offsets are divided by the size but not multiplied by the geometry scale; e.g.
         // width 128 and scale 2 turn s.x = 1 into 1/64.
         s.x /= width, s.y /= width, s.z /= width, s.d /= width;
         t.x /= height, t.y /= height, t.z /= height, t.d /= height;
         const F32 g = mGeometryScale;
         s.x *= g, s.y *= g, s.z *= g;
         t.x *= g, t.y *= g, t.z *= g;
      }
   }
   mTexturesNormalised = true;
}

ResourceInstance* constructInteriorMapResource(Stream& stream)
{
   // Parse problems never make the result null; a damaged file gives a partial or empty resource.
   InteriorMapResource* resource = new InteriorMapResource;
   resource->read(stream);
   return resource;
}
