#pragma once

namespace orvelle {

// Whether the engine draws with the processor alone: no DRM render node to
// reach a graphics processor, or Mesa told to render in software.
bool rendersInSoftware();

}  // namespace orvelle
