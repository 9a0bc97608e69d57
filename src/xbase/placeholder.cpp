// Placeholder until the engine's sources land.
namespace tessel::xb {
int engine_version() { return 1; }
}
