/*
 * Checks how the mixer turns a stack of effects into light colours. Effects are added to a mixer
 * that holds a group, Render blends the enabled ones by layer, and the tests read the result from
 * the lights of that same group. The last two tests run a render thread beside the application's
 * to check what the mixer's lock covers and what works without it.
 */
#include "client/stream/Mixer.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/stream/ManualEffect.h"
#include "client/stream/ProtocolSerializer.h"

namespace huestream {
namespace {

// Counts its renders and the groups it is told about.
class CountingEffect : public ManualEffect {
 public:
  using ManualEffect::ManualEffect;
  // Replaces the base class's render, so the count shows just whether the mixer called it.
  void Render() override { ++renders; }
  void UpdateGroup(std::shared_ptr<Group> group) override { groups.push_back(group); }
  int renders = 0;
  std::vector<std::shared_ptr<Group>> groups;
};

// The group is shared with the mixer, so a render shows up in group_ without being fetched. Both
// members are initialised before the constructor body hands the one to the other.
class MixerTest : public ::testing::Test {
 protected:
  MixerTest() {
    group_->AddLight("1", 0, 0, 0);
    group_->AddLight("2", 0, 0, 0);
    mixer_.SetGroup(group_);
  }

  std::shared_ptr<ManualEffect> AddEnabled(uint32_t layer, const Color& forLight1) {
    auto effect = std::make_shared<ManualEffect>("layer" + std::to_string(layer), layer);
    effect->SetColor("1", forLight1);
    effect->Enable();
    mixer_.AddEffect(effect);
    return effect;
  }

  // Takes a position in the group, not a light id: index 0 is light "1".
  const Color& ColorOf(size_t index) { return (*group_->GetLights())[index]->GetColor(); }

  std::shared_ptr<Group> group_ = std::make_shared<Group>();
  Mixer mixer_{std::make_shared<AppSettings>()};
};

TEST_F(MixerTest, KeepsEffectsInUnsignedLayerOrderAndAddingOrder) {
  const auto a = std::make_shared<ManualEffect>("a", 5);
  const auto b = std::make_shared<ManualEffect>("b", 1);
  const auto c = std::make_shared<ManualEffect>("c", 5);
  const auto d = std::make_shared<ManualEffect>("d", 0);
  // The conversion wraps to the highest layer. Compared as signed, it would be -1 and sort below
  // the others, and the last step would still show red 0.4 from "c".
  const auto e = std::make_shared<ManualEffect>("e", static_cast<uint32_t>(-1));
  auto list = std::make_shared<EffectList>(EffectList{a, e, b, c, d});
  mixer_.AddEffects(list);
  mixer_.AddEffect(nullptr);
  EXPECT_EQ(e->GetLayer(), 4294967295u);

  // Enabled in turn, each opaque effect on top decides the colour of light 1.
  const std::vector<std::pair<std::shared_ptr<ManualEffect>, double>> order = {
      {d, 0.1}, {b, 0.2}, {a, 0.3}, {c, 0.4}, {e, 0.5}};
  // Earlier effects stay enabled, so each step shows that the new one lies above them. "a" and "c"
  // share layer 5, and "c" wins because it was added later.
  for (const auto& [effect, red] : order) {
    effect->SetColor("1", Color(red, 0, 0, 1));
    effect->Enable();
    mixer_.Render();
    EXPECT_DOUBLE_EQ(ColorOf(0).GetR(), red) << effect->GetName();
  }
}

TEST_F(MixerTest, BlendsEnabledLayersByTheirOpacity) {
  struct Case {
    Color lower;
    Color upper;
    double r, g, b;
  };
  // The upper colour counts by its alpha and the lower one by the rest: blue at 0.5 over opaque
  // red gives red 1 * 0.5 and blue 1 * 0.5. The lowest layer is blended over black in the same
  // way, so 0.8 at alpha 0.5 gives 0.4.
  const Case cases[] = {
      {Color(1, 0, 0, 1), Color(0, 0, 1, 1), 0, 0, 1},   {Color(1, 0, 0, 1), Color(0, 0, 1, 0.5), 0.5, 0, 0.5},
      {Color(1, 0, 0, 1), Color(0, 0, 1, 0), 1, 0, 0},   {Color(0.8, 0.4, 0.2, 0.5), Color(0, 0, 0, 0), 0.4, 0.2, 0.1},
      {Color(2, -1, 0, 1), Color(0, 0, 0, 0), 2, -1, 0},  // not clamped here
  };
  for (const Case& c : cases) {
    // A new mixer for each case keeps the effects of earlier cases out of the blend.
    Mixer mixer{std::make_shared<AppSettings>()};
    mixer.SetGroup(group_);
    for (uint32_t layer : {0u, 1u}) {
      auto effect = std::make_shared<ManualEffect>("e", layer);
      effect->SetColor("1", layer == 0 ? c.lower : c.upper);
      effect->Enable();
      mixer.AddEffect(effect);
    }
    mixer.Render();
    EXPECT_DOUBLE_EQ(ColorOf(0).GetR(), c.r);
    EXPECT_DOUBLE_EQ(ColorOf(0).GetG(), c.g);
    EXPECT_DOUBLE_EQ(ColorOf(0).GetB(), c.b);
    EXPECT_DOUBLE_EQ(ColorOf(0).GetAlpha(), 1.0);
    // Light 2 has no colour in either effect: black.
    EXPECT_DOUBLE_EQ(ColorOf(1).GetR() + ColorOf(1).GetG() + ColorOf(1).GetB(), 0.0);
  }
}

TEST_F(MixerTest, ADisabledEffectChangesNothingUntilEnabled) {
  (*group_->GetLights())[0]->SetColor(Color(0.3, 0.3, 0.3));
  auto effect = std::make_shared<ManualEffect>("e", 0);
  effect->SetColor("1", Color(1, 1, 1, 1));
  mixer_.AddEffect(effect);
  mixer_.Render();
  EXPECT_DOUBLE_EQ(ColorOf(0).GetR(), 0.0);  // every frame starts from black
  effect->Enable();
  mixer_.Render();
  EXPECT_DOUBLE_EQ(ColorOf(0).GetR(), 1.0);
}

TEST_F(MixerTest, FinishedEffectsLeaveAtTheNextRender) {
  const auto effect = AddEnabled(0, Color(1, 0, 0, 1));
  EXPECT_EQ(mixer_.GetEffectByName("layer0"), effect);
  // Finishing just marks the effect; it can still be found by name until Render removes it, and
  // that same render no longer shows its colour.
  effect->Finish();
  EXPECT_EQ(mixer_.GetEffectByName("layer0"), effect);
  mixer_.Render();
  EXPECT_EQ(mixer_.GetEffectByName("layer0"), nullptr);
  EXPECT_DOUBLE_EQ(ColorOf(0).GetR(), 0.0);
}

TEST_F(MixerTest, EffectsLearnTheGroupAndAnEmptyGroupIsIgnored) {
  auto effect = std::make_shared<CountingEffect>("c", 0);
  mixer_.AddEffect(effect);
  auto other = std::make_shared<Group>();
  mixer_.SetGroup(other);
  mixer_.SetGroup(nullptr);
  EXPECT_EQ(mixer_.GetGroup(), other);
  // One call came from adding the effect, as the mixer already had a group, and one from the
  // change to the other group. The null group neither replaced that group nor reached the effect.
  ASSERT_EQ(effect->groups.size(), 2u);
  EXPECT_EQ(effect->groups[0], group_);
  EXPECT_EQ(effect->groups[1], other);

  // A group without lights still renders the enabled effects.
  mixer_.Render();
  EXPECT_EQ(effect->renders, 0);
  effect->Enable();
  mixer_.Render();
  EXPECT_EQ(effect->renders, 1);
}

// The contract that the render thread relies on: the application changes effects and reads light
// colours under the mixer's lock; the render thread mixes under it and builds the frame after.
TEST_F(MixerTest, AnApplicationThreadAndTheRenderThreadShareTheMixerThroughItsLock) {
  auto effect = std::make_shared<ManualEffect>("SetColorManual", 0);
  effect->Enable();
  mixer_.AddEffect(effect);
  auto options = std::make_shared<StreamOptions>(0);
  // The serializer reads the same lights that the mixer writes, through the shared group.
  options->SetGroup(group_);

  std::atomic<bool> done{false};
  std::thread render([&] {
    const ProtocolSerializer serializer(options);
    std::vector<uint8_t> frame;
    while (!done) {
      mixer_.Lock();
      mixer_.Render();
      mixer_.Unlock();
      serializer.Serialize(0, &frame);
      // A header of 16 bytes and 9 bytes for each of the two lights, 34 in all.
      ASSERT_EQ(frame.size(), 16u + 2 * 9);
    }
  });
  // The last round has i = 2000, which is even, so light 1 ends with red 0.
  for (int i = 0; i <= 2000; ++i) {
    mixer_.Lock();
    effect->SetColor("1", Color(i % 2, 0, 0, 1));
    effect->SetColor("2", Color(0, 0, 1, 1));
    // Light 2 is black until a render has used its blue, and has brightness 1 from then on. Any
    // other value would come from a colour read while it was being written.
    const double brightness = ColorOf(1).GetCurrentBrightness();
    mixer_.Unlock();
    ASSERT_TRUE(brightness == 0.0 || brightness == 1.0);
  }
  done = true;
  render.join();
  // The thread may have stopped before mixing the last colours, so one more render brings them to
  // the lights. It needs no lock once the thread is joined.
  mixer_.Render();
  EXPECT_DOUBLE_EQ(ColorOf(0).GetR(), 0.0);
  EXPECT_DOUBLE_EQ(ColorOf(1).GetB(), 1.0);
}

TEST_F(MixerTest, LightsCanBeClonedWhileTheRenderThreadMixes) {
  auto effect = std::make_shared<ManualEffect>("SetColorManual", 0);
  effect->SetColor("1", Color(0.25, 0.5, 1.0, 1.0));
  effect->Enable();
  mixer_.AddEffect(effect);
  std::atomic<bool> done{false};
  std::thread render([&] {
    while (!done) {
      mixer_.Lock();
      mixer_.Render();
      mixer_.Unlock();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // As the connection monitor does with the active bridge: no mixer lock.
    const auto clones = CloneLightList(group_->GetLights());
    const double red = (*clones)[0]->GetColor().GetR();
    // Red is 0 before the first render and 0.25 after it, as the effect is opaque. Another value
    // would mean that cloning saw a half-mixed colour.
    ASSERT_TRUE(red == 0.0 || red == 0.25) << red;
  }
  done = true;
  render.join();
}

}  // namespace
}  // namespace huestream
