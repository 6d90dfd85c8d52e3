#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "client/config/AppSettings.h"
#include "client/model/Group.h"
#include "client/stream/Effect.h"

namespace huestream {

// Blends the enabled effects, lowest layer first, into one colour per light of its group, once
// per frame.
//
// Threads: only Lock and Unlock take the lock. Whoever calls any other operation while the render
// thread may run holds it: the render callback around Render, the application around adding
// effects and setting their colours.
class IMixer {
 public:
  virtual ~IMixer() = default;
  virtual void AddEffect(std::shared_ptr<Effect> effect) = 0;
  virtual void AddEffects(const EffectListPtr& effects) = 0;
  virtual std::shared_ptr<Group> GetGroup() = 0;
  virtual void Render() = 0;
  virtual void SetGroup(std::shared_ptr<Group> group) = 0;
  virtual std::shared_ptr<Effect> GetEffectByName(const std::string& name) = 0;
  // A recursive lock: the same thread may lock again and unlocks as often.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class Mixer : public IMixer {
 public:
  // Reads once whether lights start each frame from their current colour instead of black.
  explicit Mixer(const std::shared_ptr<AppSettings>& appSettings);

  // Inserts the effect after every effect of a lower or equal layer (layers compare unsigned) and
  // tells it the current group; an empty pointer is ignored.
  void AddEffect(std::shared_ptr<Effect> effect) override;
  void AddEffects(const EffectListPtr& effects) override;
  std::shared_ptr<Group> GetGroup() override;
  // Drops finished effects, renders the enabled ones and mixes every light of the group. The
  // result is not clamped; the frame message does that.
  void Render() override;
  // Replaces the group and tells every effect; an empty pointer is ignored.
  void SetGroup(std::shared_ptr<Group> group) override;
  std::shared_ptr<Effect> GetEffectByName(const std::string& name) override;
  void Lock() override;
  void Unlock() override;

 private:
  EffectListPtr effects_;
  std::shared_ptr<Group> group_;
  bool retainColor_;
  std::recursive_mutex mutex_;
};

}  // namespace huestream
