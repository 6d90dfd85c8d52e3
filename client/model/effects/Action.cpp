#include "client/model/effects/Action.h"

#include <utility>

namespace huestream {

Action::Action() : Action("", 0) {}

Action::Action(std::string name, uint32_t layer) : Effect(std::move(name), layer) {}

void Action::Render() {}

Color Action::GetColor(const std::shared_ptr<Light>& /*light*/) { return Color(0.0, 0.0, 0.0, 0.0); }

}  // namespace huestream
