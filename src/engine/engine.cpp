// The default table of engine entry points: the engine module's exports.
#include "engine/engine.hpp"

namespace tessel::engine {
namespace {

Api make_module_api() {
  Api a{};
#define TESSEL_ENGINE_BIND(name, ret, params) a.name = &::name;
  TESSEL_ENGINE_OPERATIONS(TESSEL_ENGINE_BIND)
#undef TESSEL_ENGINE_BIND
  return a;
}

Api& current() {
  static Api a = make_module_api();
  return a;
}

}  // namespace

const Api& module_api() {
  static const Api a = make_module_api();
  return a;
}

const Api& api() { return current(); }

Api install(const Api& a) {
  Api old = current();
  current() = a;
  return old;
}

}  // namespace tessel::engine
