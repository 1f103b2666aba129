#include "XTension/ModuleResources.h"

#include <iterator>

namespace {

// The resource directory. Dialog resources join it as the dialogs arrive.
constexpr char kPluginName[] = "Durno";
constexpr xtapi::XTResource kResources[] = {
    {xtapi::FourCC("NAME"), 0, kPluginName, sizeof kPluginName},
};

constexpr xtapi::XTModule kModule{xtapi::kModuleMagic, kResources, static_cast<std::uint32_t>(std::size(kResources))};

std::uint32_t resourceHandle = 0;

}  // namespace

xtapi::XTModuleHandle ModuleHandle() { return &kModule; }

std::uint32_t& ModuleResourceHandle() { return resourceHandle; }
