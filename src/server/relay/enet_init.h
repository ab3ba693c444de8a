#pragma once
// ENet keeps process-wide state; both the relay and its clients initialise it through here, once.
namespace vt::relay {
bool ensureEnet();
}
