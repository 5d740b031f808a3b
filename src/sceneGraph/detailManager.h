#ifndef SCENEGRAPH_DETAILMANAGER_H
#define SCENEGRAPH_DETAILMANAGER_H

// Level-of-detail bookkeeping of the scene; one instance between start-up
// and shutdown.
class DetailManager
{
public:
   DetailManager();
   ~DetailManager();
};

#endif
