/*
 * Keeps one process-wide service pointer, null until set; replacing it deletes nothing, so
 * ownership stays outside.
 */
#include "tools/search_hit_service.h"

namespace
{
CSearchHitService *g_service = nullptr;
}

CSearchHitService *SearchHitService()
{
    return g_service;
}

void SetSearchHitService(CSearchHitService *service)
{
    g_service = service;
}

int ValidHitContextMode(int mode)
{
    return mode >= 0 && mode <= 2 ? mode : 0;
}
