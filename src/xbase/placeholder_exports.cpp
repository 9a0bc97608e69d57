// Placeholder until the engine's C interface lands.
namespace tessel::xb {
int engine_version();
}
extern "C" __attribute__((visibility("default"))) int tessel_xb_placeholder() { return tessel::xb::engine_version(); }
