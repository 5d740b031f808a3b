#ifndef SHAPES_TSSHAPEINSTANCE_H
#define SHAPES_TSSHAPEINSTANCE_H

// An instance of a 3-space shape.
class TSShapeInstance
{
public:
   // Start-up settings shared by every instance and their preferences.
   static void init();
   // Releases the shared fog texture.
   static void destroyStatics();
};

#endif
