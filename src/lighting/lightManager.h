#ifndef LIGHTING_LIGHTMANAGER_H
#define LIGHTING_LIGHTMANAGER_H

// The lights of a scene graph.
class LightManager
{
public:
   // Resets the GL lighting (after textures are restored).
   void resetGL();
};

#endif
