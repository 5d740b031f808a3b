#include "gui/shiny/guiVectorFieldCtrl.h"

#include "console/console.h"
#include "platform/platformGL.h"
#include "console/consoleDoc.h"

#include <cmath>

ImplementConsoleClass(GuiVectorFieldCtrl);
ConsoleClassDoc(
    GuiVectorFieldCtrl,
    "A test control for screen distortion effects: it copies what is behind its rectangle and draws it back "
    "through a swirled mesh with a translucent green over it. Its children are not drawn.");

namespace
{
// Turns each texture coordinate about the texture centre by an angle that
// grows with the point's distance from the grid centre (pi / 64 a point).
void swirl(S32 i, S32 j, VectorField* field, F32, F32, Point2F& texCoord)
{
   const F32 dx = F32(i) - F32(field->getColumns()) / 2.0f;
   const F32 dy = F32(j) - F32(field->getRows()) / 2.0f;
   const F32 angle = std::sqrt(dx * dx + dy * dy) * F32(M_PI) / 64.0f;
   const F32 u = texCoord.x - 0.5f;
   const F32 v = texCoord.y - 0.5f;
   const F32 c = std::cos(angle);
   const F32 s = std::sin(angle);
   const F32 turnedU = u * c - v * s;
   // From the turned u, not the old one.
   const F32 turnedV = turnedU * s + v * c;
   texCoord.set(turnedU + 0.5f, turnedV + 0.5f);
}
} // namespace

GuiVectorFieldCtrl::GuiVectorFieldCtrl() : mMesh(nullptr), mBorderColor(1.0f, 0.0f, 0.0f, 1.0f) {}

GuiVectorFieldCtrl::~GuiVectorFieldCtrl()
{
   delete mMesh;
}

bool GuiVectorFieldCtrl::onAdd()
{
   if (!Parent::onAdd()) return false;
   delete mMesh;
   mMesh = new VectorField(16, 21);
   // A missing image leaves the handle empty; the drawing does not use it.
   mTexture = TextureRef("common/TestMap", FileTexture);
   mBackBuffer.rebuild(mBounds);
   mBorderColor.set(1.0f, 0.0f, 0.0f, 1.0f);
   return true;
}

void GuiVectorFieldCtrl::onRemove()
{
   delete mMesh;
   mMesh = nullptr;
   mTexture.release();
   Parent::onRemove();
}

void GuiVectorFieldCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   mBackBuffer.rebuild(mBounds);
   if (mMesh)
   {
      const Point2F& used = mBackBuffer.getTexScale();
      mMesh->reset(used.x, used.y, swirl);
   }
}

void GuiVectorFieldCtrl::onRender(Point2I offset, const RectI&)
{
   glDisable(GL_LIGHTING);
   glEnable(GL_BLEND);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
   glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, &mBorderColor.red);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   if (gGLState.blendMinmaxSupported) glBlendEquationEXT(GL_FUNC_ADD_EXT);
   // A tenth of the colour added to what is already there.
   if (gGLState.blendColorSupported)
   {
      glBlendColorEXT(0.1f, 0.1f, 0.1f, 0.0f);
      glBlendFunc(GL_CONSTANT_COLOR_EXT, GL_ONE);
   }
   glDisable(GL_TEXTURE_2D);
   glColor4ub(0, 128, 0, 255);
   glRecti(offset.x, offset.y, offset.x + mBounds.extent.x, offset.y + mBounds.extent.y);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
}
