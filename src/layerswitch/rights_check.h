#pragma once

namespace layerswitch {

// True when the service manager lets this process open its database for reading, writing
// and executing, which only an administrator may; any failure counts as not elevated.
bool ProcessIsElevated();

}  // namespace layerswitch
