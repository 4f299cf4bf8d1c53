/*
 * Keeps the installed engine, falling back to the Qt singleton, and counts every install.
 */
#include "platform/fonts/FontEngine.h"

#include "platform/fonts/QtFontEngine.h"

namespace rir {

namespace {
FontEngine* g_installed = nullptr;
int g_generation = 0;
}

FontEngine& FontEngine::current()
{
    if (g_installed)
        return *g_installed;
    return QtFontEngine::instance();
}

FontEngine* FontEngine::install(FontEngine* engine)
{
    FontEngine* previous = g_installed;
    g_installed = engine;
    // It is incremented even when nullptr is installed.
    ++g_generation;
    return previous;
}

int FontEngine::generation()
{
    return g_generation;
}

} // namespace rir
