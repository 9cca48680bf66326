/*
 * Keeps one borrowed pointer to the scripting bridge, null until a bridge is installed.
 */
#include "framework/app/ScriptingBridge.h"

#include <utility>

namespace {

IScriptingBridge* sBridge = nullptr;

}  // namespace

IScriptingBridge* SetScriptingBridge(IScriptingBridge* bridge)
{
    return std::exchange(sBridge, bridge);
}

IScriptingBridge* GetScriptingBridge()
{
    return sBridge;
}
